// The loader thread of a root in background mode: the first load reads the foreground sections on
// the caller's thread while the loader reads "Lists" and "Users" through a clone of the transport.
//
// The first load closes the background gates before the loader exists and keeps the load
// semaphore; the loader opens each gate right after its section's load and gives the semaphore
// back. The loader holds a counted reference to the root, its own copy of the root's link (with
// the shared context and the user session) and the locks it was started under, from its creation
// to its last step: a root released or a project closed meanwhile is neither freed under it nor
// left with a waiter parked until the time-out. The loader's failure is kept by the root and
// answered by the getters of its sections until a later Load succeeds.
#include <memory>

#include "connection/server_link_calls.h"
#include "connection/user_session.h"
#include "customization/customization.h"
#include "customization/section_read_context.h"
#include "customization/users_section.h"
#include "kx/com/activation.h"
#include "kx/com/combstr.h"
#include "kx/thread.h"
#include "KxAPIOLELib_fwd.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/make_error.h"
#include "runtime/errors/set_error_info.h"
#include "runtime/log/log_record.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"

namespace {


}  // namespace

struct CCustomization::LoaderStart {
  CComPtr<CCustomization> root;
  CRemApiLinkXPtr link;
  CCustomizationLoadLocks::Hold locks;
  HANDLE thread = nullptr;  // this loader's own handle, set before it runs
};

HRESULT CCustomization::LoadFirstInBackground() {
  CLoadSemaphoreHold load(loadLocks_);
  HRESULT hr = load.Wait();
  if (FAILED(hr)) return hr;
  hr = CheckNotReleased();
  if (FAILED(hr)) return hr;
  // Closed here, before the loader exists: a caller right after this load cannot get "Lists" or
  // "Users" before the loader read them.
  loadLocks_.LockBackgroundSections(true);
  if (!StartLoader()) {
    // This load goes on as in synchronous mode: every section, the user not asked for alone.
    loadLocks_.LockBackgroundSections(false);
    loadLocks_.SetGroupsRead();
    const HRESULT released = load.Release();
    hr = LoadOnCallersThread();
    return SUCCEEDED(hr) && FAILED(released) ? released : hr;
  }
  load.Keep();  // the loader gives it back
  // Whatever ends this read, the loader has no groups to wait for after it.
  struct GroupsRead {
    CCustomizationLoadLocks& locks;
    ~GroupsRead() { locks.SetGroupsRead(); }
  } groupsRead{loadLocks_};

  SectionReadContext context;
  CBstr request;
  CRemApiLinkXPtr link;
  {
    RootLock guard(lock_);
    for (const auto& entry : foregroundMap_) context.names.insert(entry.first);
    context.resetWorkflow = true;
    link = Link();
  }
  ConsultCache(context, cacheConsulted_);
  {
    RootLock guard(lock_);
    CKxUserSession* session = link.UserSession();
    context.loggedInUserRequested =
        !context.Has(u"Users") && !(session && KnownLoggedInUser(session->UserName()));
    request = BuildRequestOf(foregroundMap_, context.loggedInUserRequested);
  }
  // Not under the critical section: the loader reads its sections meanwhile.
  CComBSTR answer;
  Global::ServerCalls(link).GetProjectCustomizationData(KxComBstr(request), &answer);
  context.fromServer = true;
  return ParseCustomizationRecord(CBstr(static_cast<BSTR>(answer), true), context);
}

bool CCustomization::StartLoader() {
  auto start = std::make_unique<LoaderStart>();
  start->root = this;
  start->link = CurrentLink();
  start->locks = loadLocks_.CurrentHold();
  CKxUserSession* session = start->link.UserSession();
  DWORD error = ERROR_INVALID_HANDLE;
  HANDLE thread = nullptr;
  if (session) {
    thread = CreateThread(nullptr, 0, &CCustomization::LoaderThreadProc, start.get(), CREATE_SUSPENDED, nullptr);
    if (!thread) error = GetLastError();
  }
  if (!thread) {
    CLogRecord log("CCustomization::Load", true, true, false, this, g_pLogMQ);
    log.AddMsg(u"The customization loader thread could not be started: every section loads on the caller's thread.");
    log.AddError(HRESULT_FROM_WIN32(error), CBstr());
    return false;
  }
  // In the session's slot before it runs: a disconnection never misses a started loader.
  session->CloseLoaderThread();
  session->SetLoaderThread(thread);
  start->thread = thread;
  static_cast<void>(start.release());
  ResumeThread(thread);
  return true;
}

DWORD CCustomization::LoaderThreadProc(void* argument) {
  std::unique_ptr<LoaderStart> start(static_cast<LoaderStart*>(argument));
  const HRESULT apartment = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  start->root->RunLoader(*start);
  // The session's handle is closed once: by whoever takes it, the disconnection or this; a newer
  // loader's handle, put in the slot meanwhile, is not this thread's to close.
  if (CKxUserSession* session = start->link.UserSession()) session->CloseLoaderThread(start->thread);
  start.reset();
  if (SUCCEEDED(apartment)) CoUninitialize();
  return 0;
}

void CCustomization::RunLoader(LoaderStart& start) {
  const HRESULT hr = KxMethod(this, "CCustomization::LoaderThreadProc", [&]() -> HRESULT {
    HRESULT result = CheckNotReleased();
    if (FAILED(result)) return result;
    // One caller at a time per transport: this thread's calls go through a clone of its own.
    CComPtr<IKxServerApi> clone;
    KxRaising<IKxServerApi>(start.link.operator->()).Clone(&clone);
    if (!clone) return Global::MakeError(E_POINTER, u"The transport gave no clone.", GUID_NULL, GUID_NULL);
    SectionReadContext context;
    context.loaderLocks = &start.locks;
    {
      RootLock guard(lock_);
      for (const auto& entry : backgroundMap_) context.names.insert(entry.first);
    }
    ConsultCache(context, loaderCacheConsulted_);
    CBstr request;
    {
      RootLock guard(lock_);
      request = BuildRequestOf(backgroundMap_, false);
    }
    CComBSTR answer;
    KxRaising<IKxServerApi>(clone.p).GetProjectCustomizationData(KxComBstr(request), &answer);
    context.fromServer = true;
    context.background = true;
    return ParseCustomizationRecord(CBstr(static_cast<BSTR>(answer), true), context);
  });
  // A failed section was kept by the read; a failure before it (clone, server call) is kept here,
  // before the gates open.
  if (FAILED(hr)) {
    const CBstr text = TakeErrorDescription();
    RootLock guard(lock_);
    if (SUCCEEDED(loaderFailure_)) KeepLoaderFailure(hr, text);
  }
  start.locks.OpenGates();
  static_cast<void>(start.locks.ReleaseLoadSemaphore());
}

HRESULT CCustomization::ReadBackgroundSection(const CFRec& record, const SectionReadContext& context,
                                              const WCHAR* name) {
  // The gate opens right after the load, also when the load throws.
  struct OpenGate {
    const CCustomizationLoadLocks::Hold* locks;
    const WCHAR* name;
    ~OpenGate() {
      if (locks) locks->OpenGate(name);
    }
  } gate{context.Has(name) ? context.loaderLocks : nullptr, name};
  const HRESULT hr = ReadSection(record, context, name);
  if (FAILED(hr)) KeepLoaderFailure(hr, TakeErrorDescription());
  return hr;
}

void CCustomization::KeepLoaderFailure(HRESULT hr, const CBstr& text) {
  RootLock guard(lock_);
  loaderFailure_ = hr;
  loaderFailureText_ = text;
}

HRESULT CCustomization::LoaderFailure() {
  RootLock guard(lock_);
  if (SUCCEEDED(loaderFailure_)) return S_OK;
  return Global::MakeError(loaderFailure_, loaderFailureText_, GUID_NULL, GUID_NULL);
}

HRESULT CCustomization::WaitBackgroundGates() {
  for (const WCHAR* name : {u"Lists", u"Users"}) {
    HRESULT hr = loadLocks_.WaitSection(name);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CCustomization::ReadLoggedInUser(const CFRec& record) {
  if (!record.IsAttribute(u"Users")) return S_OK;
  const WCHAR* text = record.GetValue(u"Users");
  CComPtr<CCustomizationUser> user;
  HRESULT hr = CCustomizationUsers::LoadUserFromText(text ? text : u"", Link(), ProjectKey(), user);
  if (FAILED(hr)) return hr;
  CKxUserSession* session = Link().UserSession();
  if (!session) return Global::MakeKxError(KxOLE_DBNOTCONNECTED, GUID_NULL, GUID_NULL);
  const CBstr userName = session->UserName();
  for (auto& [name, known] : loggedInUsers_) {
    if (lstrcmpiW(name.GetString(), userName.GetString()) == 0) {
      known = user;
      return S_OK;
    }
  }
  loggedInUsers_.emplace_back(userName, CComPtr<ICustomizationUser>(user));
  return S_OK;
}
