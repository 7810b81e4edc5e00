#include "customization/load_locks.h"

#include <utility>

#include "KxAPIOLELib_fwd.h"
#include "kx/sync.h"
#include "runtime/errors/make_error.h"

namespace {

constexpr UINT kCreateFailedText = 675;   // "CreateSemaphore failed."
constexpr UINT kReleaseFailedText = 678;  // "ReleaseSemaphore failed."
constexpr UINT kTimeoutText = 679;        // "Asynchronous customization loading: ... timeout occurred."

HRESULT TimeoutError() { return Global::MakeKxError(KxOLE_GENERROR, kTimeoutText, GUID_NULL, GUID_NULL); }
HRESULT ReleaseError() { return Global::MakeKxError(KxOLE_GENERROR, kReleaseFailedText, GUID_NULL, GUID_NULL); }

}  // namespace

CCustomizationLoadLocks::Handles::~Handles() {
  if (loadSemaphore) CloseHandle(loadSemaphore);
  if (groupsRead) CloseHandle(groupsRead);
  for (auto& [name, mutex] : sectionMutexes) CloseHandle(mutex);
}

HRESULT CCustomizationLoadLocks::Create(CustomizationLoadMode mode, DWORD timeout,
                                        const std::vector<CBstr>& mutexSections) {
  auto made = std::make_shared<Handles>();
  made->mode = mode;
  made->timeout = timeout;
  made->loadSemaphore = CreateSemaphoreW(nullptr, 1, 1, nullptr);
  made->groupsRead = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  bool complete = made->loadSemaphore && made->groupsRead;
  for (const CBstr& section : mutexSections) {
    if (!complete) break;
    HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
    if (!mutex) complete = false;
    else made->sectionMutexes.emplace(section, mutex);
  }
  if (!complete) {
    Drop();
    return Global::MakeKxError(KxOLE_GENERROR, kCreateFailedText, GUID_NULL, GUID_NULL);
  }
  std::lock_guard<std::mutex> lock(guard_);
  handles_ = std::move(made);
  return S_OK;
}

void CCustomizationLoadLocks::Drop() {
  std::shared_ptr<Handles> dropped;
  std::lock_guard<std::mutex> lock(guard_);
  dropped.swap(handles_);
}

std::shared_ptr<CCustomizationLoadLocks::Handles> CCustomizationLoadLocks::Current() const {
  std::lock_guard<std::mutex> lock(guard_);
  return handles_;
}

HANDLE CCustomizationLoadLocks::MutexOf(const Handles& handles, const WCHAR* section) {
  auto found = handles.sectionMutexes.find(CBstr(section ? section : u""));
  return found == handles.sectionMutexes.end() ? nullptr : found->second;
}

CustomizationLoadMode CCustomizationLoadLocks::Mode() const {
  auto handles = Current();
  return handles ? handles->mode : CustomizationLoadMode::kSynchronous;
}

bool CCustomizationLoadLocks::HasSectionMutex(const WCHAR* section) const {
  auto handles = Current();
  return handles && MutexOf(*handles, section);
}

HRESULT CCustomizationLoadLocks::WaitSection(const WCHAR* section) {
  auto handles = Current();
  HANDLE mutex = handles ? MutexOf(*handles, section) : nullptr;
  if (!mutex) return S_FALSE;
  const DWORD waited = WaitForSingleObject(mutex, handles->timeout);
  if (waited == WAIT_TIMEOUT) return TimeoutError();
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) return TimeoutError();
  return S_OK;
}

HRESULT CCustomizationLoadLocks::ReleaseSectionMutex(const WCHAR* section) {
  auto handles = Current();
  HANDLE mutex = handles ? MutexOf(*handles, section) : nullptr;
  if (!mutex) return S_FALSE;
  return ReleaseMutex(mutex) ? S_OK : ReleaseError();
}

HRESULT CCustomizationLoadLocks::WaitLoadSemaphore() {
  auto handles = Current();
  return handles ? WaitLoadSemaphoreFor(handles->timeout) : S_FALSE;
}

HRESULT CCustomizationLoadLocks::WaitLoadSemaphoreFor(DWORD milliseconds) {
  auto handles = Current();
  if (!handles || handles->mode == CustomizationLoadMode::kSynchronous || !handles->loadSemaphore) return S_FALSE;
  return WaitForSingleObject(handles->loadSemaphore, milliseconds) == WAIT_OBJECT_0 ? S_OK : TimeoutError();
}

HRESULT CCustomizationLoadLocks::ReleaseLoadSemaphore() {
  auto handles = Current();
  if (!handles || handles->mode == CustomizationLoadMode::kSynchronous || !handles->loadSemaphore) return S_FALSE;
  return ReleaseSemaphore(handles->loadSemaphore, 1, nullptr) ? S_OK : ReleaseError();
}

void CCustomizationLoadLocks::SetGroupsRead() {
  auto handles = Current();
  if (handles && handles->groupsRead) SetEvent(handles->groupsRead);
}

bool CCustomizationLoadLocks::WaitGroupsRead() {
  auto handles = Current();
  if (!handles || !handles->groupsRead) return false;
  return WaitForSingleObject(handles->groupsRead, handles->timeout) == WAIT_OBJECT_0;
}
