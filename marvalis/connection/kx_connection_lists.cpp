// The connection's state refresh and what it lists of the server: domains, projects, the project
// descriptors, the login metadata.
#include "connection/kx_connection.h"
#include "connection/login_info.h"
#include "connection/project_descriptor.h"
#include "connection/server_link_calls.h"
#include "connection/user_session.h"
#include "kx/com/combstr.h"
#include "kx/com/comvariant.h"
#include "runtime/com/method_boundary.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/errors/gen_exception.h"
#include "runtime/records/cfrec.h"

namespace {

// The domain of templates, which no domain list shows.
constexpr const WCHAR* kTemplatesDomain = u"TEMPLATES";

struct ServerState {
  bool connected = false;
  bool loggedIn = false;
  bool projectConnected = false;
};

// What the server says of the session. Made through the transport directly: the link's session
// check would refuse exactly the states this asks about, and the switch that skips it is shared by
// every call of the link's other users.
ServerState AskServerState(IKxServerApi4* transport, bool loggedIn) {
  ServerState state;
  if (!transport) return state;
  CComBSTR request(u""), reply;
  if (loggedIn) {
    CComBSTR function(u"CheckConnectionState");
    if (FAILED(transport->GenericFRecCall(function, request, &reply))) return state;
    CFRec record(CBstr(static_cast<BSTR>(reply), true));
    static_cast<void>(record.ReadRecord());
    state.connected = record.GetBoolValue(u"CONNECTED") != VARIANT_FALSE;
    state.loggedIn = state.connected && record.GetBoolValue(u"LOGGEDIN") != VARIANT_FALSE;
    state.projectConnected = state.loggedIn && record.GetBoolValue(u"PROJECTCONNECTED") != VARIANT_FALSE;
  } else {
    state.connected = SUCCEEDED(transport->PingToServer(request, &reply));
  }
  return state;
}

}  // namespace

// The server calls run without the connection lock (a refresh must not wait for a long call of
// another thread); the state they found is applied under it.
HRESULT CKxConnection::RefreshConnectionState() {
  return KxMethod(this, "RefreshConnectionState", [&]() -> HRESULT {
    CComPtr<IKxServerApi4> transport;
    bool loggedIn = false;
    {
      ObjectLock lock(this);
      if (!connected_) return S_OK;
      transport = link_.ServerApiForOneCall();
      loggedIn = link_.LoginInfo() != nullptr;
    }
    const ServerState state = AskServerState(transport, loggedIn);

    ObjectLock lock(this);
    connected_ = state.connected ? VARIANT_TRUE : VARIANT_FALSE;
    // Whatever ends the session here leaves the project map first, so the project is not kept
    // counted for this connection.
    if (!state.projectConnected) {
      if (link_.UserSession()) {
        try {
          link_.DisconnectProject(false);
        } catch (...) {
          // Without a server call only the missing-session error can come; nothing to undo.
        }
        ForgetProject();
      }
      link_.ReleaseFactoryCache();
    }
    if (!state.loggedIn) link_.ReleaseLoginInfo();
    return S_OK;
  });
}

HRESULT CKxConnection::BuildStringList(const CBstr& reply, const CBstr& excluded, IList** list) {
  CBstrList excludedNames;
  if (!excluded.IsEmpty()) static_cast<void>(excluded.Split(&excludedNames, u','));
  CComPtr<IList> made;
  HRESULT hr = Global::CreatePlainList(&made);
  if (FAILED(hr)) return hr;
  CFRec record(reply);
  static_cast<void>(record.ReadRecord());
  for (int i = 0; i < record.GetNumberOfAttributes(); ++i) {
    const WCHAR* value = record.GetValuePos(i);
    if (CBstrList::Find(excludedNames, value ? value : u"") != excludedNames.end()) continue;
    CComVariant item(value ? value : u"");
    hr = made->Add(item);
    if (FAILED(hr)) return hr;
  }
  *list = made.Detach();
  return S_OK;
}

HRESULT CKxConnection::BuildProjectDescriptorList(const CBstr& text, IList** list) {
  CComPtr<IList> made;
  HRESULT hr = Global::CreatePlainList(&made);
  if (FAILED(hr)) return hr;
  CFRec record(text);
  int read = 0;
  while ((read = record.ReadRecord()) == 1) {
    CComPtr<IProjectDescriptor2> descriptor;
    hr = CProjectDescriptor::Create(record.GetValue(u"PROJECT_UID"), record.GetValue(u"DOMAIN_NAME"),
                                    record.GetValue(u"PROJECT_NAME"), record.GetValue(u"PROJECT_TYPE"),
                                    record.GetBoolValue(u"IS_TEMPLATE"), record.GetBoolValue(u"PR_IS_UNICODE"),
                                    record.GetBoolValue(u"CAN_LOGIN"), &descriptor);
    if (FAILED(hr)) return hr;
    CComPtr<IDispatch> dispatch;
    hr = descriptor->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&dispatch));
    if (FAILED(hr)) return hr;
    CComVariant item(dispatch.get());
    hr = made->Add(item);
    if (FAILED(hr)) return hr;
  }
  if (read < 0) throw CGenException(KxOLE_GENERROR, u"The list of projects sent by the server cannot be read.");
  *list = made.Detach();
  return S_OK;
}

HRESULT CKxConnection::get_ProjectsList(IList** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return KxMethod(this, "get_ProjectsList", [&]() -> HRESULT {
    ObjectLock lock(this);
    CComBSTR domain(domainName_.GetString());
    return get_ProjectsListEx(domain, pVal);
  });
}

HRESULT CKxConnection::get_ProjectsListEx(BSTR DomainName, IList** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return KxMethod(this, "get_ProjectsListEx", [&]() -> HRESULT {
    ObjectLock lock(this);
    CheckState(false);
    CComBSTR reply;
    link_.GetProjectList(DomainName, &reply);
    return BuildStringList(CBstr(static_cast<BSTR>(reply), true), CBstr(), pVal);
  });
}

HRESULT CKxConnection::get_DomainsList(IList** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return KxMethod(this, "get_DomainsList", [&]() -> HRESULT {
    ObjectLock lock(this);
    CheckState(false);
    CComBSTR reply;
    Global::DirectServerCalls(link_).GetDomainList(&reply);
    return BuildStringList(CBstr(static_cast<BSTR>(reply), true), kTemplatesDomain, pVal);
  });
}

HRESULT CKxConnection::get_VisibleDomains(IList** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return KxMethod(this, "get_VisibleDomains", [&]() -> HRESULT {
    ObjectLock lock(this);
    CheckState(false);
    CComBSTR reply;
    Global::DirectServerCalls(link_).GetVisibleDomains(&reply);
    return BuildStringList(CBstr(static_cast<BSTR>(reply), true), kTemplatesDomain, pVal);
  });
}

HRESULT CKxConnection::get_VisibleProjects(BSTR DomainName, IList** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return KxMethod(this, "get_VisibleProjects", [&]() -> HRESULT {
    ObjectLock lock(this);
    CheckState(false);
    CComBSTR reply;
    link_.GetVisibleProjects(DomainName, &reply);
    return BuildStringList(CBstr(static_cast<BSTR>(reply), true), CBstr(), pVal);
  });
}

// No state check, and no lock held across the call: a client may ask before it logs in. A list that cannot be built is
// a failure, never a success with no list.
HRESULT CKxConnection::GetAllVisibleProjectDescriptors(IList** ProjectsList) {
  if (ProjectsList) *ProjectsList = nullptr;
  return KxMethod(this, "GetAllVisibleProjectDescriptors", [&]() -> HRESULT {
    CComPtr<IKxServerApi4> transport;
    {
      // Only to take the transport: a new initialisation may replace it meanwhile.
      ObjectLock lock(this);
      transport = link_.ServerApiForOneCall();
    }
    if (!transport) return E_POINTER;
    CComBSTR reply;
    KxRaising<IKxServerApi4>(transport.get()).GetAllVisibleProjectDescriptors(&reply);
    if (!ProjectsList) return S_OK;
    return BuildProjectDescriptorList(CBstr(static_cast<BSTR>(reply), true), ProjectsList);
  });
}

// Read under the lock although it needs no state: InitConnection writes it on another thread.
HRESULT CKxConnection::get_LoginMetadata(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  ObjectLock lock(this);
  *pVal = loginMetadata_.AllocSysString();
  return *pVal ? S_OK : E_OUTOFMEMORY;
}
