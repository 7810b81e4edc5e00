// The connection's project connection: connect (with its events, the project's descriptor,
// extensions, customization and version-control view paths), the combined login and connect,
// reconnect, and the disconnections.
#include <memory>

#include "connection/common_settings.h"
#include "connection/event_refusal.h"
#include "connection/kx_connection.h"
#include "connection/login_info.h"
#include "connection/project_data.h"
#include "connection/project_descriptor.h"
#include "connection/server_link_calls.h"
#include "connection/tarn_token_holder.h"
#include "connection/temporary_ids.h"
#include "connection/user_session.h"
#include "kx/com/combstr.h"
#include "kx/text.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/error_text.h"
#include "runtime/errors/gen_exception.h"
#include "runtime/errors/make_error.h"
#include "runtime/errors/module_strings.h"
#include "runtime/protect/protected_string.h"
#include "runtime/records/cfrec.h"

namespace {

// Resource text ids of the messages raised when reconnecting is not allowed and when Connect is
// called without a login.
constexpr UINT kReconnectRefusedText = 221;
constexpr UINT kLoginRequiredText = 450;

[[noreturn]] void RaiseReconnectRefused() {
  throw CGenException(KxAPI_FAILED_TO_RECONNECT, CBstrFromResourceId(kReconnectRefusedText).GetString());
}

// A project name of exactly two names joined by one dot names its domain first.
bool SplitDomainAndProject(const CBstr& name, CBstr& domain, CBstr& project) {
  // "SALES.Web" gives the domain "SALES" and the project "Web"; "Web" and "a.b.c" give false. On
  // false both outputs keep their values, and ConnectProject relies on that for its preset domain.
  const int dot = name.Find(u'.');
  if (dot < 0 || name.Find(u'.', dot + 1) >= 0) return false;
  domain = name.Left(dot);
  project = name.Mid(dot + 1);
  return true;
}

// The "View" of the "ClearCase" settings of one kind; empty when there is none.
HRESULT ReadVcsView(const CRemApiLinkXPtr& link, const CBstr& userName, const RefPtr<CSettingsCache>& cache,
                    CBstr& view) {
  // The cache passed in decides which settings are read; LoadVcsSettings calls this once with the
  // user's categories and once with the common ones.
  CComPtr<ISettings2> settings;
  HRESULT hr = CKxCommonSettings::Create(link, userName, cache, &settings);
  if (FAILED(hr)) return hr;
  CComBSTR category(u"ClearCase"), name(u"View");
  hr = settings->Open(category);
  if (FAILED(hr)) return hr;
  BSTR value = nullptr;
  hr = settings->get_Value(name, &value);
  if (FAILED(hr)) return hr;
  view = CBstr(value, false);
  // The view is already set at this point, but a failing Close still makes the whole read fail.
  return settings->Close();
}

// A view folder ends in exactly one "\".
CBstr ViewFolder(const CBstr& view) {
  // An unset view stays empty; adding the separator would turn it into the root folder "\".
  if (view.IsEmpty()) return view;
  CBstr folder = view;
  // One trailing backslash is taken off before one is added, so "M:\main" and "M:\main\" both
  // become "M:\main\".
  if (folder[folder.GetLength() - 1] == u'\\') folder = folder.Left(folder.GetLength() - 1);
  folder += u"\\";
  return folder;
}

// A session alone does not count as an open project: its project key has to be filled as well.
bool ProjectOpen(const CRemApiLinkXPtr& link) {
  CKxUserSession* session = link.UserSession();
  return session && !session->ProjectKey().IsEmpty();
}

}  // namespace

// Needs an existing login. The checks and the vetoable event come first, then the old project is
// closed, then the server connects the new one and its reply fills the connection. Steps that fail
// after the server call return their error without disconnecting again.
HRESULT CKxConnection::Connect(BSTR DomainName, BSTR ProjectName) {
  return KxMethod(this, "Connect", [&]() -> HRESULT {
    ObjectLock lock(this);
    CheckState(false);
    CLoginInfo* info = link_.LoginInfo();
    if (!info) throw CGenException(KxOLE_NOT_LOGGED_IN, CBstrFromResourceId(kLoginRequiredText).GetString());
    domainName_ = CBstr(DomainName, true);
    // An empty domain means "DEFAULT", but a domain written in the project name replaces this
    // value further down.
    if (domainName_.IsEmpty()) domainName_ = u"DEFAULT";
    // Tested before the event is fired, so handlers are not asked about a connection that is
    // refused anyway.
    if (!allowReconnect_) RaiseReconnectRefused();
    // The event reports the name and credential of the kept login, since this method receives
    // neither as an argument.
    CComBSTR user(info->UserName().GetString()), password(info->Credential().GetString());
    // A handler that answers VARIANT_FALSE stops the connect here, while the project opened
    // earlier is still open.
    if (Fire_OnConnectingProject(ProjectName, user, password) == VARIANT_FALSE) Global::RaiseEventRefusal();
    if (ProjectOpen(link_)) {
      // This disconnection fires its own events and can itself be refused; the new project is then
      // not connected.
      const HRESULT hr = DoDisconnect(true);
      if (FAILED(hr)) return hr;
    }
    // Emptied only now: the disconnection above posts what the open project's user changed.
    ClearSettingsCaches();

    CBstr project(ProjectName, true);
    CBstr domain, name;
    // A domain in the name wins over the DomainName argument: "DEFAULT" with "SALES.Web" connects
    // Web in SALES.
    if (SplitDomainAndProject(project, domain, name)) {
      domainName_ = domain;
      project = name;
    }
    CFRec warnings;
    CBstr reply;
    HRESULT hr = link_.ConnectProject(domainName_, project, warnings, reply, false);
    if (FAILED(hr)) return hr;

    if (externalAuthentication_) {
      // The connection owns the holder and the session receives a plain pointer to it, so the
      // holder has to outlive the session's use of it. ForgetProject keeps to that order.
      tokenHolder_ = std::make_unique<CTarnTokenHolder>(link_, this);
      if (CKxUserSession* session = link_.UserSession()) session->SetTokenSource(tokenHolder_.get());
    }
    CFRec record(reply);
    static_cast<void>(record.ReadRecord());
    extensionsAll_ = record.GetValue(u"GetExtensionsAll");
    extensionsEnabled_ = record.GetValue(u"GetExtensionsEnabled");
    // The login info is fetched from the link again after the server call; the pointer taken at
    // the start is not reused.
    if (CLoginInfo* current = link_.LoginInfo()) {
      current->SetNestingFlag(clientTypeSet_ ? 1 : 0);
      current->ClientType() = clientType_;
    }
    hr = SetConnectedProjectDescriptor(CBstr(record.GetValue(u"GetConnectedProjectDescriptor")));
    if (FAILED(hr)) return hr;
    link_.LoadExtensions();
    CComPtr<IDispatch> customization;
    // The object is dropped at the end of the call. Asking for it here makes a project whose
    // customization cannot be obtained fail in Connect and not at a later property call.
    hr = get_Customization(&customization);
    if (FAILED(hr)) return hr;
    // A failure to read the view paths is ignored, so the project connects without them.
    static_cast<void>(LoadVcsSettings(reply));
    // Fired once the descriptor, extensions and customization are in place, so handlers can use
    // them. It comes before the warning test, so it has been fired even when a warning makes the
    // call fail.
    Fire_OnConnectProject();
    ApplyMonitorConfiguration(record);

    // A warning of the server turns the connection into a failure the caller sees; the project
    // stays connected.
    if (warnings.ReadRecord() == 1 && warnings.GetNumberOfAttributes() > 0) {
      // The first attribute's name is the numeric code and its value the message: a name "1205"
      // raises code 1205 with the text stored under it.
      const LONG code = _wtol(warnings.GetAttributeName(0));
      throw CGenException(code, warnings.GetValuePos(0));
    }
    return S_OK;
  });
}

// Combines a login with Connect. An existing login is ended first, and a failing logout stops the
// call. The connecting event is fired here with the caller's user and password, before that
// logout, and Connect fires it again with the data of the new login, so a handler has to cope with
// two calls.
HRESULT CKxConnection::ConnectProject(BSTR ProjectName, BSTR UserName, BSTR Password) {
  return KxMethod(this, "ConnectProject", [&]() -> HRESULT {
    ObjectLock lock(this);
    CheckState(false);
    // The password is unprotected in a copy; the event and the login both receive this clear form,
    // and the caller's text stays unchanged.
    CBstr clear(Password, true);
    if (Global::UnprotectIfProtected(clear) != 0)
      throw CGenException(KxOLE_GENERROR, u"The protected password cannot be read.");
    if (!allowReconnect_) RaiseReconnectRefused();
    CComBSTR password(clear.GetString());
    if (Fire_OnConnectingProject(ProjectName, UserName, password) == VARIANT_FALSE) Global::RaiseEventRefusal();
    HRESULT hr = S_OK;
    if (link_.LoginInfo()) {
      hr = Logout();
      if (FAILED(hr)) return hr;
    }
    hr = Login(UserName, password);
    if (FAILED(hr)) return hr;
    CBstr project(ProjectName, true);
    // The domain starts as the one kept in the connection, which is how ConnectProjectEx passes
    // its argument on. A split name such as "SALES.Web" replaces it, and Connect turns an empty
    // one into "DEFAULT".
    CBstr domain = domainName_, name;
    if (SplitDomainAndProject(project, domain, name)) project = name;
    CComBSTR domainText(domain.GetString()), projectText(project.GetString());
    return Connect(domainText, projectText);
  });
}

HRESULT CKxConnection::ConnectProjectEx(BSTR DomainName, BSTR ProjectName, BSTR UserName, BSTR Password) {
  return KxMethod(this, "ConnectProjectEx", [&]() -> HRESULT {
    ObjectLock lock(this);
    // The domain travels to ConnectProject through this member, so the lock is held across both
    // steps to keep another caller from changing it in between.
    domainName_ = CBstr(DomainName, true);
    if (domainName_.IsEmpty()) domainName_ = u"DEFAULT";
    return ConnectProject(ProjectName, UserName, Password);
  });
}

HRESULT CKxConnection::DisconnectProject() {
  return KxMethod(this, "DisconnectProject", [&]() -> HRESULT {
    ObjectLock lock(this);
    const HRESULT hr = DoDisconnect(true);
    // Ends the login as well, unlike Disconnect, which leaves it for a further Connect. If the
    // disconnection fails, the logout is not tried.
    return FAILED(hr) ? hr : Logout();
  });
}

HRESULT CKxConnection::Disconnect() {
  return KxMethod(this, "Disconnect", [&]() -> HRESULT { return DoDisconnect(true); });
}

// Without a user session this is a success with no events. Otherwise handlers may refuse first,
// then the user's settings are flushed, then the link disconnects and the project's state is
// dropped. A refusal by event or by allowReconnect_ comes before anything has been changed.
HRESULT CKxConnection::DoDisconnect(bool callServer) {
  return KxMethod(this, "DoDisconnect", [&]() -> HRESULT {
    ObjectLock lock(this);
    CheckState(false);
    if (!link_.UserSession()) return S_OK;
    if (Fire_OnDisconnectingProject() == VARIANT_FALSE) Global::RaiseEventRefusal();
    if (!allowReconnect_) RaiseReconnectRefused();
    // A refused flush does not keep the user in the project: the loss is logged there.
    static_cast<void>(FlushUserSettings(callServer));
    try {
      link_.DisconnectProject(callServer);
    } catch (...) {
      // The project map no longer counts this connection: the session goes with it, or a later
      // disconnection would uncount it a second time.
      ForgetProject();
      throw;
    }
    ForgetProject();
    // Handlers run after the session has been released, so they see the connection without a
    // project. When the link's disconnect raises an error, this event is not fired.
    Fire_OnDisconnectProject();
    Global::ResetTemporaryItemIds();
    return S_OK;
  });
}

void CKxConnection::ForgetProject() {
  // Released before the token holder, because the session may still hold the plain pointer that
  // Connect gave it.
  link_.ReleaseUserSession();
  tokenHolder_.reset();
  // The policy status and the template manager describe the project they were loaded for: the
  // next project makes its own.
  policyStatus_.Release();
  templateManager_.Release();
  connectedProject_.Release();
}

// Closes the project without events, a settings flush or a server call, and swallows what the
// link's disconnect raises. It also drops the login info, the factory cache and the settings
// caches, so unsaved user settings are discarded.
void CKxConnection::EndProjectQuietly() {
  if (link_.UserSession()) {
    try {
      link_.DisconnectProject(false);
    } catch (...) {
      // Only the missing-session error can come without a server call; nothing is left to undo.
    }
  }
  ForgetProject();
  link_.ReleaseLoginInfo();
  link_.ReleaseFactoryCache();
  ClearSettingsCaches();
}

// Logs in again with the given password and reopens the same project. It fires no project events
// itself and does not repeat Connect's descriptor, extension and customization steps.
HRESULT CKxConnection::Reconnect(BSTR Password) {
  return KxMethod(this, "Reconnect", [&]() -> HRESULT {
    CComBSTR user, domain, project;
    // The names are copied before the logout below, since the session and login they describe may
    // be gone afterwards.
    HRESULT hr = get_UserName(&user);
    if (SUCCEEDED(hr)) hr = get_DomainName(&domain);
    if (SUCCEEDED(hr)) hr = get_ProjectName(&project);
    if (FAILED(hr)) return hr;
    static_cast<void>(DisconnectLocally());
    hr = Login(user, Password);
    if (FAILED(hr)) return hr;

    ObjectLock lock(this);
    CFRec warnings;
    CBstr reply;
    // The last argument is true here and false in Connect; it is what marks this call to the link
    // as a reconnection.
    hr = link_.ConnectProject(CBstr(static_cast<BSTR>(domain), true), CBstr(static_cast<BSTR>(project), true), warnings, reply, true);
    if (FAILED(hr)) return hr;
    CFRec record(reply);
    static_cast<void>(record.ReadRecord());
    ApplyMonitorConfiguration(record);
    // The login is a new one, so the nesting flag and client type have to be set on it again, as
    // Connect does.
    if (CLoginInfo* info = link_.LoginInfo()) {
      info->SetNestingFlag(clientTypeSet_ ? 1 : 0);
      info->ClientType() = clientType_;
    }
    return S_OK;
  });
}

// Reports S_OK whatever the link's logout returns or raises, so Reconnect can go on to the new
// login even when the old one cannot be ended properly.
HRESULT CKxConnection::DisconnectLocally() {
  return KxMethod(this, "DisconnectLocally", [&]() -> HRESULT {
    try {
      static_cast<void>(link_.Logout());
    } catch (...) {
    }
    return S_OK;
  });
}

HRESULT CKxConnection::get_ProjectConnected(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  return KxMethod(this, "get_ProjectConnected", [&]() -> HRESULT {
    ObjectLock lock(this);
    CheckState(false);
    *pVal = ProjectOpen(link_) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

HRESULT CKxConnection::get_ProjectName(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return KxMethod(this, "get_ProjectName", [&]() -> HRESULT {
    ObjectLock lock(this);
    CheckState(false);
    CKxUserSession* session = link_.UserSession();
    if (!session) return S_OK;
    const CBstr& key = session->ProjectKey();
    *pVal = key.Mid(key.ReverseFind(u'@') + 1).AllocSysString();
    return *pVal ? S_OK : E_OUTOFMEMORY;
  });
}

HRESULT CKxConnection::get_ConnectedProjectDescriptor(IProjectDescriptor** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return KxMethod(this, "get_ConnectedProjectDescriptor", [&]() -> HRESULT {
    ObjectLock lock(this);
    // Tests the stored descriptor and not the session, so the error also appears when the connect
    // reply carried no descriptor record.
    if (!connectedProject_)
      throw CGenException(KxOLE_DBNOTCONNECTED, Global::KxErrorText(KxOLE_DBNOTCONNECTED).GetString());
    return connectedProject_->QueryInterface(KxIidOf<IProjectDescriptor>(), reinterpret_cast<void**>(pVal));
  });
}

HRESULT CKxConnection::SetConnectedProjectDescriptor(const CBstr& text) {
  CFRec record(text);
  // A reply without a descriptor record is not an error; the member is left as it was.
  if (record.ReadRecord() != 1) return S_OK;
  CComPtr<IProjectDescriptor2> descriptor;
  const HRESULT hr = CProjectDescriptor::Create(
      record.GetValue(u"PROJECT_UID"), record.GetValue(u"DOMAIN_NAME"), record.GetValue(u"PROJECT_NAME"),
      record.GetValue(u"PROJECT_TYPE"), record.GetBoolValue(u"IS_TEMPLATE"), record.GetBoolValue(u"PR_IS_UNICODE"),
      VARIANT_TRUE, &descriptor);
  if (FAILED(hr)) return hr;
  // Replaced after the new descriptor has been created, so a failing creation leaves the member
  // untouched.
  connectedProject_ = descriptor;
  return S_OK;
}

HRESULT CKxConnection::LoadVcsSettings(const CBstr& reply) {
  HRESULT hr = LoadSettingsFromReply(reply);
  if (FAILED(hr)) return hr;
  // Open puts an empty, complete category into a cache that lacks it, and a complete category is
  // never asked of the server: the caches are loaded first, so the project's settings are read
  // also when the connect reply did not carry them.
  hr = EnsureSettingsLoaded();
  if (FAILED(hr)) return hr;
  CLoginInfo* info = link_.LoginInfo();
  CBstr userView, commonView;
  // Without login info the user name is empty, as it is in the common read below; the cache
  // argument still separates the two.
  hr = ReadVcsView(link_, info ? info->UserName() : CBstr(), UserCategories(), userView);
  if (FAILED(hr)) return hr;
  hr = ReadVcsView(link_, CBstr(), CommonCategories(), commonView);
  if (FAILED(hr)) return hr;
  // Both views have been read before either is stored, so a failed read leaves both paths of the
  // session unchanged.
  CKxUserSession* session = link_.UserSession();
  if (!session) return Global::MakeKxError(KxOLE_DBNOTCONNECTED, CLSID_KxConnection, IID_IKxConnection);
  session->UserViewPath() = ViewFolder(userView);
  session->CommonViewPath() = ViewFolder(commonView);
  return S_OK;
}

HRESULT CKxConnection::get_Customization(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return KxMethod(this, "get_Customization", [&]() -> HRESULT {
    ObjectLock lock(this);
    CheckState(true);
    ProjectDataRef data;
    HRESULT hr = CProjectData::FindForLink(link_, data);
    if (FAILED(hr)) return hr;
    CComPtr<IProjectCustomization> root;
    hr = data->GetCustomization(link_, &root);
    if (FAILED(hr)) return hr;
    // The root is the project's, shared with other connections: this connection's object answers
    // for its own logged-in user.
    return root->GetDispatchForLink(link_, pVal);
  });
}

HRESULT CKxConnection::CustomizationRoot(CComPtr<ICustomization>& customization) {
  // Cleared first, so a caller that gets a failure also gets a null pointer and not an object from
  // an earlier call.
  customization.Release();
  CComPtr<IDispatch> root;
  const HRESULT hr = get_Customization(&root);
  if (FAILED(hr)) return hr;
  // A null root and a root without the interface end alike, as E_NOINTERFACE, so on S_OK callers
  // may use the pointer without a test.
  customization = root ? root.try_as<ICustomization>() : nullptr;
  return customization ? S_OK : E_NOINTERFACE;
}
