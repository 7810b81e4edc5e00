// Loading the customization root: its load mode, section maps and locks, the request of
// "GetProjectCustomizationData", and the reading of a received record into the sections in their
// fixed order. A load first reads the sections' cache files (once per cache-consulted flag), so
// that its request carries their digests; every section text of a server answer is written to its
// cache file. A later Load, and the first load of a root in synchronous mode, read every section
// on the caller's thread; the first load of a root in background mode leaves "Lists" and "Users"
// to the loader thread (customization_loader.cpp).
#include <string_view>

#include "connection/server_link_calls.h"
#include "customization/customization.h"
#include "customization/load_timeout.h"
#include "customization/section_names.h"
#include "customization/section_read_context.h"
#include "customization_workflow.h"
#include "kx/com/combstr.h"
#include "kx/errorinfo.h"
#include "KxAPIOLELib_fwd.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/make_error.h"
#include "runtime/errors/set_error_info.h"
#include "runtime/log/log_record.h"
#include "runtime/records/cfrec.h"

namespace {

typedef CustomizationSectionId Id;

CComBSTR ToBstr(const CBstr& text) {
  return CComBSTR(std::u16string_view(text.GetString(), static_cast<size_t>(text.GetLength())));
}

}  // namespace

// ---- Load mode, maps and locks ----

HRESULT CCustomization::PrepareLoading() {
  const DWORD timeout = Global::CustomizationLoadTimeout();
  const CustomizationLoadMode mode = Global::DecideLoadMode(Link());
  auto digestOf = [this](const WCHAR* name) -> CCustomizationPartDigest* {
    Id id;
    CCustomizationSection* section = Global::SectionIdOfName(name, id) ? Section(id) : nullptr;
    return section ? section->DigestHolder(name) : nullptr;
  };
  foregroundMap_.clear();
  backgroundMap_.clear();
  for (const WCHAR* name : Global::kForegroundSectionNames) foregroundMap_.emplace_back(CBstr(name), digestOf(name));
  SectionMap& rest = mode == CustomizationLoadMode::kSynchronous ? foregroundMap_ : backgroundMap_;
  for (const WCHAR* name : Global::kBackgroundSectionNames) rest.emplace_back(CBstr(name), digestOf(name));
  std::vector<CBstr> mutexSections;
  for (const auto& entry : backgroundMap_) mutexSections.push_back(entry.first);
  return loadLocks_.Create(mode, timeout, mutexSections);
}

void CCustomization::DropLoadingState() {
  foregroundMap_.clear();
  backgroundMap_.clear();
  loadLocks_.Drop();
}

HRESULT CCustomization::WaitSection(const WCHAR* sectionName) { return loadLocks_.WaitSection(sectionName); }

HRESULT CCustomization::ReleaseSectionMutex(const WCHAR* sectionName) {
  return loadLocks_.ReleaseSectionMutex(sectionName);
}

HRESULT CCustomization::WaitLoadSemaphore() { return loadLocks_.WaitLoadSemaphore(); }

HRESULT CCustomization::ReleaseLoadSemaphore() { return loadLocks_.ReleaseLoadSemaphore(); }

void CCustomization::LockBackgroundSections(bool take) { loadLocks_.LockBackgroundSections(take); }

// ---- The loads ----

CBstr CCustomization::BuildRequestOf(const SectionMap& map, bool askLoggedInUser) const {
  CFRec request;
  for (const auto& [name, digest] : map) {
    request.AddItem(name, digest ? digest->GetDigest() : CBstr(CCustomizationPartDigest::kNoData));
  }
  if (askLoggedInUser) request.AddItem(u"Users", u"LOAD_LOGGED_IN_USER");
  return request.GetRecordString();
}

CBstr CCustomization::BuildRequest() const {
  CFRec request;
  for (const SectionMap* map : {&foregroundMap_, &backgroundMap_}) {
    for (const auto& [name, digest] : *map) {
      request.AddItem(name, digest ? digest->GetDigest() : CBstr(CCustomizationPartDigest::kNoData));
    }
  }
  return request.GetRecordString();
}

void CCustomization::MakeReadContext(SectionReadContext& context, bool resetWorkflow) const {
  context.names.clear();
  for (const SectionMap* map : {&foregroundMap_, &backgroundMap_}) {
    for (const auto& entry : *map) context.names.insert(entry.first);
  }
  context.resetWorkflow = resetWorkflow;
}

HRESULT CCustomization::LoadOnCallersThread() {
  // The semaphore before the critical section: the lock order of the loading.
  CLoadSemaphoreHold load(loadLocks_);
  HRESULT hr = load.Wait();
  if (FAILED(hr)) return hr;
  RootLock guard(lock_);
  hr = CheckNotReleased();
  if (FAILED(hr)) return hr;
  SectionReadContext context;
  MakeReadContext(context, true);
  ConsultCache(context, cacheConsulted_);
  CComBSTR answer;
  Global::ServerCalls(Link()).GetProjectCustomizationData(ToBstr(BuildRequest()), &answer);
  context.fromServer = true;
  hr = ParseCustomizationRecord(CBstr(static_cast<BSTR>(answer), true), context);
  if (SUCCEEDED(hr)) KeepLoaderFailure(S_OK, CBstr());
  guard.Unlock();
  const HRESULT released = load.Release();
  return SUCCEEDED(hr) && FAILED(released) ? released : hr;
}

void CCustomization::ConsultCache(SectionReadContext& context, bool& consulted) {
  std::vector<CBstr> names;
  {
    RootLock guard(lock_);
    if (consulted) return;
    consulted = true;
    for (const SectionMap* map : {&foregroundMap_, &backgroundMap_}) {
      for (const auto& entry : *map) {
        if (context.Has(entry.first)) names.push_back(entry.first);
      }
    }
  }
  // Read as a record that did not come from the server, the loader's gates left closed.
  SectionReadContext cached = context;
  cached.fromServer = false;
  cached.background = false;
  cached.loggedInUserRequested = false;
  const HRESULT hr = ParseCustomizationRecord(ReadCachedSections(names), cached);
  if (SUCCEEDED(hr)) return;
  // The server's answer still brings what the cache could not give: only the log hears of it.
  CLogRecord log("CCustomization::ReadCachedSections", true, true, false, this, g_pLogMQ);
  log.AddMsg(u"The cached customization sections could not be read.");
  log.AddError(hr, TakeErrorDescription());
}

HRESULT CCustomization::LoadFirst() {
  return KxMethod(this, "CCustomization::Load", [&]() -> HRESULT {
    return loadLocks_.Mode() == CustomizationLoadMode::kBackground ? LoadFirstInBackground() : LoadOnCallersThread();
  });
}

HRESULT CCustomization::Load() {
  return KxMethod(this, "Load", [&]() -> HRESULT { return LoadOnCallersThread(); });
}

// ---- Reading a record ----

HRESULT CCustomization::ResetWorkflowFlags() {
  IUnknown* object = sections_[static_cast<int>(Id::kWorkflow)].object;
  CComPtr<ICustomizationWorkflow> workflow;
  // A workflow section without its flags has nothing to put back.
  if (!object || FAILED(object->QueryInterface(KxIidOf<ICustomizationWorkflow>(), reinterpret_cast<void**>(&workflow))) ||
      !workflow) {
    return S_OK;
  }
  const WCHAR* name = CustomizationSectionRowOf(Id::kWorkflow).sectionName;
  for (auto put : {&ICustomizationWorkflow::put_ProjectScriptsUpdated, &ICustomizationWorkflow::put_TemplateScriptsUpdated}) {
    CSectionHold hold(loadLocks_, name);
    HRESULT hr = hold.Wait();
    if (FAILED(hr)) return hr;
    hr = (workflow->*put)(VARIANT_FALSE);
    if (FAILED(hr)) return hr;
    hr = hold.Release();
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CCustomization::ReadSection(const CFRec& record, const SectionReadContext& context, const WCHAR* name) {
  if (!context.Has(name) || !record.IsAttribute(name)) return S_OK;
  const WCHAR* text = record.GetValue(name);
  if (!text || !*text) return S_OK;
  Id id;
  if (!Global::SectionIdOfName(name, id)) return S_OK;
  CCustomizationSection* section = Section(id);
  if (!section) return MissingSection(id);
  const CBstr sectionText(text);
  const HRESULT hr = section->LoadSection(sectionText);
  if (SUCCEEDED(hr)) WriteSectionCache(context, name, sectionText);
  return hr;
}

void CCustomization::ParsePermissions(const CBstr& text) {
  CCustomizationSection* permissions = Section(Id::kPermissions);
  if (!permissions) return;
  const HRESULT hr = permissions->LoadSection(text);
  if (SUCCEEDED(hr)) return;
  // The read goes on without the permissions: the failure is only written to the log.
  CLogRecord log("CCustomization::ParseCustomizationRecord", true, true, false, this, g_pLogMQ);
  log.AddMsg(u"The permissions section could not read the customization record.");
  log.AddError(hr, TakeErrorDescription());
}

HRESULT CCustomization::ParseCustomizationRecord(const CBstr& text, SectionReadContext& context) {
  if (released_) return Global::MakeKxError(KxOLE_E_INITIALIZE, GUID_NULL, GUID_NULL);
  RootLock guard(lock_);
  if (context.resetWorkflow) {
    HRESULT hr = ResetWorkflowFlags();
    if (FAILED(hr)) return hr;
  }
  if (text.IsEmpty()) return S_OK;
  CFRec record(text);
  const int read = record.ReadRecord();
  if (read == 0) return S_OK;
  if (read < 0) {
    return Global::MakeKxError(KxOLE_INVALID_PARAM, u"The customization record is not readable.", GUID_NULL, GUID_NULL);
  }
  const bool backgroundMode = loadLocks_.Mode() == CustomizationLoadMode::kBackground;
  bool fieldsSeen = false;
  HRESULT kept = S_OK;  // the first failed section of a background read
  for (const WCHAR* name : Global::kSectionReadOrder) {
    if (lstrcmpiW(name, u"Fields") == 0 && record.IsAttribute(name)) fieldsSeen = true;
    if (lstrcmpiW(name, u"TransitionsRules") == 0 || lstrcmpiW(name, u"Tables") == 0) {
      // The permissions read these two items themselves, from the whole record, at the end.
      if (context.Has(name) && record.IsAttribute(name)) {
        fieldsSeen = true;
        const WCHAR* item = record.GetValue(name);
        WriteSectionCache(context, name, CBstr(item ? item : u""));
      }
      continue;
    }
    const bool users = lstrcmpiW(name, u"Users") == 0;
    if (users && context.loggedInUserRequested) {
      HRESULT hr = ReadLoggedInUser(record);
      if (FAILED(hr)) return hr;
      continue;
    }
    if (users && backgroundMode && context.Has(name)) {
      // The users are read after the groups. The wait leaves the critical section: the caller's
      // thread needs it to read the groups. On the caller's thread they were read just now.
      guard.Unlock();
      static_cast<void>(context.loaderLocks ? context.loaderLocks->WaitGroupsRead() : loadLocks_.WaitGroupsRead());
      guard.Lock();
      if (released_) return Global::MakeKxError(KxOLE_E_INITIALIZE, GUID_NULL, GUID_NULL);
    }
    HRESULT hr = context.background ? ReadBackgroundSection(record, context, name) : ReadSection(record, context, name);
    if (FAILED(hr)) {
      if (!context.background) return hr;
      if (SUCCEEDED(kept)) kept = hr;
    }
    if (lstrcmpiW(name, u"Groups") == 0 && backgroundMode && context.Has(name)) loadLocks_.SetGroupsRead();
  }
  version_ = record.GetValue(u"VERSION");
  if (fieldsSeen) ParsePermissions(text);
  return kept;
}
