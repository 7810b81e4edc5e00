/*
 * Wraps a server link in two small COM objects. CreateLinkServices makes the first, whose
 * UserSession makes the second over the same link; both look the session up afresh when a call
 * needs it, so a disconnect shows at the next call. The methods that hand out a value reject a
 * null pointer and clear the output before any step that can fail, so a caller never reads a stale
 * value after an error.
 */
#include "connection/link_services.h"

#include "KxAPIOLELib_fwd.h"
#include "connection/bypass_guard.h"
#include "connection/project_data.h"
#include "connection/remapi_context.h"
#include "connection/server_link.h"
#include "connection/server_link_calls.h"
#include "connection/user_session.h"
#include "kx/com/coclass.h"
#include "kx/com/comptr.h"
#include "kx/com/object.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/make_error.h"

namespace {

HRESULT NotConnected() { return Global::MakeKxError(KxOLE_DBNOTCONNECTED, GUID_NULL, GUID_NULL); }

// VARIANT_TRUE is -1, so a bool stored directly would give 1 and fail a comparison with
// VARIANT_TRUE.
VARIANT_BOOL AsVariantBool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// The session is read from the link at every call, so the object never outlives what it reads:
// once the connection released the session, it answers "Project is not connected.".
class CUserSessionAccess : public _IKxUserSessionAccess,
                           public CComObjectRootEx<CComMultiThreadModel>,
                           public CComCoClass<CUserSessionAccess> {
  KX_COCLASS(CUserSessionAccess, UserSessionAccess)

  HRESULT GroupMask(BSTR* mask) override {
    return KxHelperMethod([&]() -> HRESULT {
      if (!mask) return E_POINTER;
      *mask = nullptr;
      CKxUserSession* session = link_.UserSession();
      if (!session) return NotConnected();
      *mask = session->Group().AllocSysString();
      return S_OK;
    });
  }
  HRESULT PrivilegedFlag(VARIANT_BOOL* set) override {
    return Flag(set, [](CKxUserSession& session) { return session.FieldCheckBypass(); });
  }
  HRESULT NestingFlag(VARIANT_BOOL* set) override {
    return Flag(set, [](CKxUserSession& session) { return session.NestingFlag(); });
  }

  void Init(const CRemApiLinkXPtr& link) { link_ = link; }
  CRemApiLinkXPtr link_;

 private:
  // Shared body of the two flag getters: read runs only once a session is found, so it can take a
  // reference, and without one the flag stays VARIANT_FALSE beside the error.
  template <class Read>
  HRESULT Flag(VARIANT_BOOL* set, Read read) {
    return KxHelperMethod([&]() -> HRESULT {
      if (!set) return E_POINTER;
      *set = VARIANT_FALSE;
      CKxUserSession* session = link_.UserSession();
      if (!session) return NotConnected();
      *set = AsVariantBool(read(*session));
      return S_OK;
    });
  }
};

class CLinkServices : public _IKxServerLinkServices,
                      public CComObjectRootEx<CComMultiThreadModel>,
                      public CComCoClass<CLinkServices> {
  KX_COCLASS(CLinkServices, LinkServices)

  HRESULT UserSession(_IKxUserSessionAccess** session) override {
    return KxHelperMethod([&]() -> HRESULT {
      if (!session) return E_POINTER;
      *session = nullptr;
      // Having no session is an answer here, not an error: the caller gets S_OK with a null object
      // and must test the pointer.
      if (!link_.UserSession()) return S_OK;
      return KxCreate<CUserSessionAccess>(session, link_);
    });
  }

  HRESULT ProjectProperties(IProjectProperties** properties) override {
    return KxHelperMethod([&]() -> HRESULT {
      if (!properties) return E_POINTER;
      *properties = nullptr;
      ProjectDataRef data;
      HRESULT hr = CProjectData::FindForLink(link_, data);
      if (FAILED(hr)) return hr;
      // Holds the IDispatch reference only for the length of the call; the caller's own reference
      // comes from the QueryInterface below.
      CComPtr<IDispatch> object;
      hr = data->get_ProjectProperties(&object);
      if (FAILED(hr)) return hr;
      if (!object) return E_POINTER;
      return object->QueryInterface(KxIidOf<IProjectProperties>(), reinterpret_cast<void**>(properties));
    });
  }

  HRESULT ProjectParameter(BSTR name, BSTR* value) override {
    return KxHelperMethod([&]() -> HRESULT {
      if (!value) return E_POINTER;
      *value = nullptr;
      CKxUserSession* session = link_.UserSession();
      if (!session) return NotConnected();
      CBstr text;
      // The lookup's result is not passed on, so a name that is not found still ends in S_OK; only
      // a missing session is reported as an error.
      session->TryGetParameterValue(CBstr(name, true), text);
      *value = text.AllocSysString();
      return S_OK;
    });
  }

  HRESULT ServerApi(IUnknown** api) override {
    return KxHelperMethod([&]() -> HRESULT {
      if (!api) return E_POINTER;
      *api = nullptr;
      // Calling the operator by name yields the transport pointer itself, to which the caller's
      // reference is then added.
      IUnknown* transport = link_.operator->();
      transport->AddRef();
      *api = transport;
      return S_OK;
    });
  }

  // The internal-operation flag: the context's stored flag, or the calling thread's state. The
  // setter changes only the thread's state (raised while the value differs from the stored flag),
  // so a raise made for one put is never seen by another thread of the connection, and putting
  // back the value read before restores what the thread had.
  HRESULT ContextFlag(LONG* value) override {
    if (!value) return E_POINTER;
    *value = 0;
    // Without a context there is no stored flag to combine with, so the answer is S_FALSE and 0,
    // even if the thread's state is raised.
    CRemApiContext* context = link_.Context();
    if (!context) return S_FALSE;
    *value = context->Flag() != 0 || Global::InternalOperationRaisedOnThread() ? 1 : 0;
    return S_OK;
  }

  HRESULT SetContextFlag(LONG value) override {
    CRemApiContext* context = link_.Context();
    if (!context) return S_FALSE;
    // With a stored flag of 0, putting 1 raises the thread's state and ContextFlag then reads 1 on
    // this thread; putting 0 lowers it again.
    Global::SetInternalOperationOnThread(value != 0 && context->Flag() == 0);
    return S_OK;
  }

  void Init(const CRemApiLinkXPtr& link) { link_ = link; }
  CRemApiLinkXPtr link_;
};

}  // namespace

namespace Global {

HRESULT CreateLinkServices(const CRemApiLinkXPtr& link, _IKxServerLinkServices** services) {
  return KxCreate<CLinkServices>(services, link);
}

}  // namespace Global
