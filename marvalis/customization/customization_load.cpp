// Loading the customization root: its load mode, section maps and locks, the request of
// "GetProjectCustomizationData", and the reading of a received record into the sections in their
// fixed order. Every load runs on the caller's thread: the background loader and the cache files
// are not built, so a root in background mode asks for the background sections in the same
// request and gives the load semaphore back itself once the answer is read.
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
#include "runtime/log/log_record.h"
#include "runtime/records/cfrec.h"

namespace {

typedef CustomizationSectionId Id;

CComBSTR ToBstr(const CBstr& text) {
  return CComBSTR(std::u16string_view(text.GetString(), static_cast<size_t>(text.GetLength())));
}

// The description of the calling thread's error information, taken out of it.
CBstr TakeErrorDescription() {
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || !info) return CBstr();
  BSTR text = nullptr;
  info->GetDescription(&text);
  info->Release();
  return CBstr(text, false);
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

// ---- The loads ----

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
  CComBSTR answer;
  Global::ServerCalls(Link()).GetProjectCustomizationData(ToBstr(BuildRequest()), &answer);
  hr = ParseCustomizationRecord(CBstr(static_cast<BSTR>(answer), true), context);
  guard.Unlock();
  const HRESULT released = load.Release();
  return SUCCEEDED(hr) && FAILED(released) ? released : hr;
}

HRESULT CCustomization::LoadFirst() {
  return KxMethod(this, "CCustomization::Load", [&]() -> HRESULT { return LoadOnCallersThread(); });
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
  return section->LoadSection(CBstr(text));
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
  const bool background = loadLocks_.Mode() == CustomizationLoadMode::kBackground;
  bool fieldsSeen = false;
  for (const WCHAR* name : Global::kSectionReadOrder) {
    if (lstrcmpiW(name, u"Fields") == 0 && record.IsAttribute(name)) fieldsSeen = true;
    if (lstrcmpiW(name, u"TransitionsRules") == 0 || lstrcmpiW(name, u"Tables") == 0) {
      // The permissions read these two items themselves, from the whole record, at the end.
      if (context.Has(name) && record.IsAttribute(name)) fieldsSeen = true;
      continue;
    }
    const bool users = lstrcmpiW(name, u"Users") == 0;
    // The users are read after the groups; on the caller's thread the groups were read just now.
    if (users && background && context.Has(name)) static_cast<void>(loadLocks_.WaitGroupsRead());
    HRESULT hr = ReadSection(record, context, name);
    if (FAILED(hr)) return hr;
    if (lstrcmpiW(name, u"Groups") == 0 && background && context.Has(name)) loadLocks_.SetGroupsRead();
  }
  version_ = record.GetValue(u"VERSION");
  if (fieldsSeen) ParsePermissions(text);
  return S_OK;
}
