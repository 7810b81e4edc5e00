// The server link's members that bind to and leave the connected project: the factory binding,
// the project disconnection and the project data lookup through a link.
#include <exception>

#include "KxAPIOLELib_fwd.h"
#include "connection/factory_binding.h"
#include "connection/project_data.h"
#include "connection/project_extensions.h"
#include "connection/project_map_steps.h"
#include "connection/remapi_context.h"
#include "connection/server_link.h"
#include "connection/server_link_calls.h"
#include "connection/user_session.h"
#include "kx/com/comptr.h"
#include "kx/errorinfo.h"
#include "kx/handle.h"
#include "kx/sync.h"
#include "runtime/constants/project_map.h"
#include "runtime/errors/make_error.h"
#include "runtime/log/log_record.h"

namespace {

// A debug record of the link, named by its text, with the link as its object.
void LinkRecord(const char* text, const CRemApiLinkXPtr* link) {
  CLogRecord record(text, true, true, false, link, g_pLogMQ);
}

HRESULT NotConnected() { return Global::MakeKxError(KxOLE_DBNOTCONNECTED, GUID_NULL, GUID_NULL); }

// The longest a project disconnection waits for the project's customization loader thread.
constexpr DWORD kLoaderWaitMs = 20000;

}  // namespace

HRESULT CProjectData::FindForLink(const CRemApiLinkXPtr& link, ProjectDataRef& out) {
  CKxUserSession* session = link.UserSession();
  if (!session) return NotConnected();
  return FindByKey(session->ProjectKey(), out);
}

HRESULT CRemApiLinkXPtr::SetProjectData(IDispatch* factory) const {
  LinkRecord("CRemApiLinkXPtr::SetProjectData start", this);
  if (!factory) return E_POINTER;
  CComPtr<IKxFactoryLinkBinding> binding;
  if (FAILED(factory->QueryInterface(&binding)) || !binding) {
    return Global::MakeError(E_NOINTERFACE, u"The factory cannot be bound to the server link.", GUID_NULL, GUID_NULL);
  }
  HRESULT result;
  {
    KxSectionLock lock(ProjectMap_CS);
    LinkRecord("CRemApiLinkXPtr::SetProjectData ProjectMap_CS.Lock()", this);
    CKxUserSession* session = UserSession();
    ProjectDataRef data;
    if (!session) {
      LinkRecord("CRemApiLinkXPtr::SetProjectData UserSession() == NULL", this);
      result = NotConnected();
    } else if (FAILED(CProjectData::FindByKey(session->ProjectKey(), data))) {
      LinkRecord("CRemApiLinkXPtr::SetProjectData hr = MakeKxError(KxOLE_DBNOTCONNECTED)", this);
      result = NotConnected();
    } else {
      LinkRecord("CRemApiLinkXPtr::SetProjectData iter != ProjectMap.end()", this);
      LinkRecord("CRemApiLinkXPtr::SetProjectData pFactory->InitializeFactoryEx(pData) start", this);
      result = binding->BindToLink(*this);
      LinkRecord("CRemApiLinkXPtr::SetProjectData pFactory->InitializeFactoryEx(pData) end", this);
    }
  }
  LinkRecord("CRemApiLinkXPtr::SetProjectData ProjectMap_CS.Unlock()", this);
  return result;
}

void CRemApiLinkXPtr::DisconnectProject(bool callServer) {
  // The loader thread may still be reading the project: wait for it (before any lock, since it
  // takes the project's locks itself). The handle is taken from the session first, so the
  // loader's own clean-up, finding none, never closes it a second time.
  if (CKxUserSession* session = UserSession()) {
    if (HANDLE loader = session->TakeLoaderThread()) {
      WaitForSingleObject(loader, kLoaderWaitMs);
      CloseHandle(loader);
    }
  }

  std::exception_ptr serverFailure;
  if (callServer) {
    try {
      Global::DirectServerCalls(*this).DisconnectProject();
    } catch (...) {
      serverFailure = std::current_exception();
    }
  }

  bool noSession = false;
  {
    KxSectionLock lock(ProjectMap_CS);
    CKxUserSession* session = UserSession();
    if (!session) {
      noSession = true;
    } else if (!session->LeftProjectMap()) {
      // Uncounted once per session: a second disconnection (after a state refresh found the
      // server gone) must not take another connection's count.
      Global::LeaveProjectMap(session->ProjectKey(), context_ ? context_->Serial() : 0);
      session->SetLeftProjectMap();
    }
    ReleaseFactoryCache();
  }
  if (context_ && context_->Extensions()) context_->Extensions()->Clear();
  if (extensionServiceProvider_) {
    IUnknown* provider = extensionServiceProvider_;
    extensionServiceProvider_ = nullptr;
    provider->Release();
  }

  if (serverFailure) std::rethrow_exception(serverFailure);
  if (noSession) RaiseNotConnected();
}
