#include "kernel_object.h"

#include <unordered_map>

#include "kx/handle.h"
#include "last_error.h"
#include "thread_object.h"

namespace kx::sys {
namespace {

// Handle values are never reused, so a stale handle can never reach a newer object.
struct HandleTable {
  std::mutex mutex;
  std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
  uintptr_t next = 0x1000;
};

HandleTable& Table() {
  static auto* table = new HandleTable;  // outlives every static destructor that may close handles
  return *table;
}

const HANDLE kCurrentProcessPseudo = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
const HANDLE kCurrentThreadPseudo = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

}  // namespace

std::mutex& DispatcherMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

std::condition_variable& DispatcherCondition() {
  static auto* condition = new std::condition_variable;
  return *condition;
}

namespace {

// The blocked waits for objects. Its own lock, taken after the dispatcher lock when both are
// held, lets WakeAllWaiters run with or without the dispatcher lock.
struct WaiterList {
  std::mutex mutex;
  std::vector<Waiter*> waiters;
};

WaiterList& Waiters() {
  static auto* list = new WaiterList;
  return *list;
}

}  // namespace

void WaitableObject::RemoveWaiter(const Waiter* waiter) {
  std::erase_if(waiters_, [&](const std::shared_ptr<Waiter>& listed) { return listed.get() == waiter; });
}

void WakeWaiters(const std::vector<std::shared_ptr<Waiter>>& waiters) {
  for (const auto& waiter : waiters) waiter->condition.notify_one();
}

void ListWaiter(Waiter* waiter) {
  WaiterList& list = Waiters();
  std::lock_guard lock(list.mutex);
  list.waiters.push_back(waiter);
}

void UnlistWaiter(Waiter* waiter) {
  WaiterList& list = Waiters();
  std::lock_guard lock(list.mutex);
  std::erase(list.waiters, waiter);
}

void WakeAllWaiters() {
  DispatcherCondition().notify_all();
  WaiterList& list = Waiters();
  std::lock_guard lock(list.mutex);
  for (Waiter* waiter : list.waiters) waiter->condition.notify_one();
}

HANDLE InsertHandle(std::shared_ptr<KernelObject> object) {
  HandleTable& table = Table();
  std::lock_guard lock(table.mutex);
  uintptr_t value = table.next;
  table.next += 4;
  table.objects.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
  if (handle == kCurrentThreadPseudo) return CurrentThreadObject();
  HandleTable& table = Table();
  std::lock_guard lock(table.mutex);
  auto found = table.objects.find(reinterpret_cast<uintptr_t>(handle));
  return found == table.objects.end() ? nullptr : found->second;
}

std::shared_ptr<KernelObject> RemoveHandle(HANDLE handle) {
  HandleTable& table = Table();
  std::lock_guard lock(table.mutex);
  auto found = table.objects.find(reinterpret_cast<uintptr_t>(handle));
  if (found == table.objects.end()) return nullptr;
  auto object = std::move(found->second);
  table.objects.erase(found);
  return object;
}

}  // namespace kx::sys

BOOL CloseHandle(HANDLE handle) {
  if (handle == kx::sys::kCurrentProcessPseudo || handle == kx::sys::kCurrentThreadPseudo) return TRUE;
  // The object itself may outlive the handle (a running thread, a wait in progress).
  if (!kx::sys::RemoveHandle(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, HANDLE* target, DWORD /*access*/,
                     BOOL /*inherit*/, DWORD options) {
  if (target) *target = nullptr;
  std::shared_ptr<kx::sys::KernelObject> object;
  if (sourceProcess == kx::sys::kCurrentProcessPseudo && source != kx::sys::kCurrentProcessPseudo)
    object = kx::sys::LookupHandle(source);
  if (options & DUPLICATE_CLOSE_SOURCE) CloseHandle(source);
  if (sourceProcess != kx::sys::kCurrentProcessPseudo || targetProcess != kx::sys::kCurrentProcessPseudo ||
      !object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!target) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *target = kx::sys::InsertHandle(std::move(object));
  return TRUE;
}

HANDLE GetCurrentProcess() { return kx::sys::kCurrentProcessPseudo; }
HANDLE GetCurrentThread() { return kx::sys::kCurrentThreadPseudo; }
