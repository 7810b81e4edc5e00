/*
 * Builds one set of kernel handles per Create and shares it through a shared_ptr, so that waiting,
 * signalling and dropping can overlap. The lock methods copy that pointer under guard_ and then
 * work on the copy with guard_ free, which lets a long wait go on while another thread calls Drop
 * or Create. Before a Create, and after a Drop, there is no set and the waits answer S_FALSE or
 * false at once. A Hold is the same copy kept for longer, so its owner signals the set it started
 * with even when handles_ has moved on.
 */
#include "customization/load_locks.h"

#include <utility>

#include "KxAPIOLELib_fwd.h"
#include "kx/sync.h"
#include "runtime/errors/make_error.h"

namespace {

constexpr UINT kLockCreateFailedText = 675;   // "CreateSemaphore failed."
constexpr UINT kReleaseFailedText = 678;  // "ReleaseSemaphore failed."
constexpr UINT kTimeoutText = 679;        // "Asynchronous customization loading: ... timeout occurred."

HRESULT TimeoutError() { return Global::MakeKxError(KxOLE_GENERROR, kTimeoutText, GUID_NULL, GUID_NULL); }
HRESULT ReleaseError() { return Global::MakeKxError(KxOLE_GENERROR, kReleaseFailedText, GUID_NULL, GUID_NULL); }

}  // namespace

CCustomizationLoadLocksHandles::~CCustomizationLoadLocksHandles() {
  // The null tests cover a set that Create gave up on half-way; a gate enters the map only once
  // its handle is known to be valid.
  if (loadSemaphore) CloseHandle(loadSemaphore);
  if (groupsRead) CloseHandle(groupsRead);
  for (auto& [name, gate] : sectionGates) CloseHandle(gate);
}

HANDLE CCustomizationLoadLocksHandles::GateOf(const WCHAR* section) const {
  auto found = sectionGates.find(CBstr(section ? section : u""));
  return found == sectionGates.end() ? nullptr : found->second;
}

HRESULT CCustomizationLoadLocks::Create(CustomizationLoadMode mode, DWORD timeout,
                                        const std::vector<CBstr>& mutexSections) {
  auto made = std::make_shared<Handles>();
  made->mode = mode;
  made->timeout = timeout;
  made->loadSemaphore = CreateSemaphoreW(nullptr, 1, 1, nullptr);
  // Manual reset and unset at first: after SetEvent it stays signalled, so later waits return at
  // once.
  made->groupsRead = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  bool complete = made->loadSemaphore && made->groupsRead;
  for (const CBstr& section : mutexSections) {
    if (!complete) break;
    // Starts signalled, so waits on the section pass until LockBackgroundSections(true) resets it.
    HANDLE gate = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    if (!gate) complete = false;
    else made->sectionGates.emplace(section, gate);
  }
  if (!complete) {
    // A failed Create also removes the set that was there before; the handles made so far close
    // when made goes out of scope.
    Drop();
    return Global::MakeKxError(KxOLE_GENERROR, kLockCreateFailedText, GUID_NULL, GUID_NULL);
  }
  std::lock_guard<std::mutex> lock(guard_);
  handles_ = std::move(made);
  return S_OK;
}

void CCustomizationLoadLocks::Drop() {
  // Declared before the lock and so destroyed after it: if this was the last reference, the
  // handles are closed with guard_ already released.
  std::shared_ptr<Handles> dropped;
  std::lock_guard<std::mutex> lock(guard_);
  dropped.swap(handles_);
}

std::shared_ptr<CCustomizationLoadLocks::Handles> CCustomizationLoadLocks::Current() const {
  std::lock_guard<std::mutex> lock(guard_);
  return handles_;
}

CustomizationLoadMode CCustomizationLoadLocks::Mode() const {
  auto handles = Current();
  return handles ? handles->mode : CustomizationLoadMode::kSynchronous;
}

bool CCustomizationLoadLocks::HasSectionMutex(const WCHAR* section) const {
  auto handles = Current();
  return handles && handles->GateOf(section);
}

HRESULT CCustomizationLoadLocks::WaitSection(const WCHAR* section) {
  auto handles = Current();
  HANDLE gate = handles ? handles->GateOf(section) : nullptr;
  if (!gate) return S_FALSE;
  return WaitForSingleObject(gate, handles->timeout) == WAIT_OBJECT_0 ? S_OK : TimeoutError();
}

HRESULT CCustomizationLoadLocks::ReleaseSectionMutex(const WCHAR* section) {
  auto handles = Current();
  return handles && handles->GateOf(section) ? S_OK : S_FALSE;
}

void CCustomizationLoadLocks::LockBackgroundSections(bool take) {
  auto handles = Current();
  if (!handles) return;
  for (auto& [name, gate] : handles->sectionGates) static_cast<void>(take ? ResetEvent(gate) : SetEvent(gate));
}

HRESULT CCustomizationLoadLocks::WaitLoadSemaphore() {
  auto handles = Current();
  return handles ? WaitLoadSemaphoreFor(handles->timeout) : S_FALSE;
}

HRESULT CCustomizationLoadLocks::WaitLoadSemaphoreFor(DWORD milliseconds) {
  auto handles = Current();
  // The mode is tested as well as the handle, since Create makes the semaphore in synchronous mode
  // too.
  if (!handles || handles->mode == CustomizationLoadMode::kSynchronous || !handles->loadSemaphore) return S_FALSE;
  return WaitForSingleObject(handles->loadSemaphore, milliseconds) == WAIT_OBJECT_0 ? S_OK : TimeoutError();
}

HRESULT CCustomizationLoadLocks::ReleaseLoadSemaphore() {
  Hold hold = CurrentHold();
  return hold.ReleaseLoadSemaphore();
}

void CCustomizationLoadLocks::SetGroupsRead() {
  auto handles = Current();
  if (handles && handles->groupsRead) SetEvent(handles->groupsRead);
}

bool CCustomizationLoadLocks::WaitGroupsRead() { return CurrentHold().WaitGroupsRead(); }

CCustomizationLoadLocks::Hold CCustomizationLoadLocks::CurrentHold() const {
  Hold hold;
  hold.handles_ = Current();
  return hold;
}

void CCustomizationLoadLocks::Hold::OpenGate(const WCHAR* section) const {
  if (HANDLE gate = handles_ ? handles_->GateOf(section) : nullptr) SetEvent(gate);
}

void CCustomizationLoadLocks::Hold::OpenGates() const {
  if (!handles_) return;
  for (auto& [name, gate] : handles_->sectionGates) SetEvent(gate);
}

HRESULT CCustomizationLoadLocks::Hold::ReleaseLoadSemaphore() const {
  if (!handles_ || handles_->mode == CustomizationLoadMode::kSynchronous || !handles_->loadSemaphore) return S_FALSE;
  // The semaphore's maximum is 1, so giving it back while its count is still 1 fails and ends in
  // ReleaseError.
  return ReleaseSemaphore(handles_->loadSemaphore, 1, nullptr) ? S_OK : ReleaseError();
}

bool CCustomizationLoadLocks::Hold::WaitGroupsRead() const {
  if (!handles_ || !handles_->groupsRead) return false;
  return WaitForSingleObject(handles_->groupsRead, handles_->timeout) == WAIT_OBJECT_0;
}
