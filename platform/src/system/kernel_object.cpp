#include "kernel_object.h"

#include <pthread.h>

#include <cstdint>
#include <vector>

#include "kx/handle.h"
#include "last_error.h"
#include "thread_object.h"

namespace kx::sys {
namespace {

// Handle values are never reused, so a stale handle can never reach a newer object. A handle is
// 0x1000 + 4 * serial, serials rising; its object sits in the slot serial mod the slot count (a
// power of two, kept at most half full). Inserting and closing then allocate nothing once the
// slots have grown to the number of open handles, and a look-up reads one slot. A serial whose
// slot is taken by an older open handle is skipped: values stay unique and rising, not dense.
struct HandleTable {
  struct Slot {
    uint64_t serial = 0;
    std::shared_ptr<KernelObject> object;  // empty: the slot is free
  };
  std::mutex mutex;
  std::vector<Slot> slots;
  size_t open = 0;
  uint64_t next = 0;  // the serial of the next handle

  static constexpr uintptr_t kFirstValue = 0x1000;
  static constexpr size_t kFirstSlots = 64;

  Slot* Find(HANDLE handle) {
    const uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    if (value < kFirstValue || (value - kFirstValue) % 4 != 0 || slots.empty()) return nullptr;
    const uint64_t serial = (value - kFirstValue) / 4;
    Slot& slot = slots[serial & (slots.size() - 1)];
    return slot.object && slot.serial == serial ? &slot : nullptr;
  }
  // Doubles the slots; open handles keep their serials, which stay apart modulo twice the count.
  void Grow() {
    std::vector<Slot> grown(slots.empty() ? kFirstSlots : 2 * slots.size());
    for (Slot& slot : slots)
      if (slot.object) grown[slot.serial & (grown.size() - 1)] = std::move(slot);
    slots.swap(grown);
  }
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
struct BlockedWaits {
  std::mutex mutex;
  std::vector<Waiter*> waiters;
};

BlockedWaits& Waiters() {
  static auto* list = new BlockedWaits;
  return *list;
}

}  // namespace

void WaiterList::Add(const std::shared_ptr<Waiter>& waiter) {
  if (count_ < kInline) inline_[count_++] = waiter;
  else more_.push_back(waiter);
}

void WaiterList::Remove(const Waiter* waiter) {
  for (size_t i = 0; i < Size(); ++i) {
    if (At(i).get() != waiter) continue;
    // The last one takes its place.
    std::shared_ptr<Waiter>& place = i < count_ ? inline_[i] : more_[i - count_];
    if (!more_.empty()) {
      place = std::move(more_.back());
      more_.pop_back();
    } else {
      place = std::move(inline_[--count_]);
      inline_[count_].reset();
    }
    return;
  }
}

void WakeWaiters(const WaiterList& waiters) {
  for (size_t i = 0; i < waiters.Size(); ++i) waiters.At(i)->condition.notify_one();
}

namespace {

// The thread's kept condition hangs off a thread-specific key rather than a C++ thread_local with
// a destructor: the first use of such a thread_local registers its clean-up with the dynamic
// loader under the loader's lock, and it is first used inside a wait, with the dispatcher lock
// held. A library being unloaded (under the loader's lock) that wakes and joins one of its threads
// at that moment would deadlock with it. The key's clean-up runs at thread exit without the loader.
struct WaiterKey {
  pthread_key_t key{};
  bool made = false;
  WaiterKey() {
    made = pthread_key_create(&key, [](void* kept) { delete static_cast<std::shared_ptr<Waiter>*>(kept); }) == 0;
  }
};

const WaiterKey& TheWaiterKey() {
  static const WaiterKey key;
  return key;
}

}  // namespace

std::shared_ptr<Waiter> ThisThreadWaiter() {
  // Without a key (the process has used them all) every blocked wait gets a condition of its own.
  const WaiterKey& key = TheWaiterKey();
  if (!key.made) return std::make_shared<Waiter>();
  if (auto* kept = static_cast<std::shared_ptr<Waiter>*>(pthread_getspecific(key.key))) return *kept;
  // Also right for a wait made while the thread's keys are cleaned up at its exit: the condition
  // is kept for the next round of clean-up.
  auto waiter = std::make_shared<Waiter>();
  auto* kept = new std::shared_ptr<Waiter>(waiter);
  if (pthread_setspecific(key.key, kept) != 0) delete kept;
  return waiter;
}

void ListWaiter(Waiter* waiter) {
  BlockedWaits& list = Waiters();
  std::lock_guard lock(list.mutex);
  list.waiters.push_back(waiter);
}

void UnlistWaiter(Waiter* waiter) {
  BlockedWaits& list = Waiters();
  std::lock_guard lock(list.mutex);
  std::erase(list.waiters, waiter);
}

void WakeAllWaiters() {
  DispatcherCondition().notify_all();
  BlockedWaits& list = Waiters();
  std::lock_guard lock(list.mutex);
  for (Waiter* waiter : list.waiters) waiter->condition.notify_one();
}

HANDLE InsertHandle(std::shared_ptr<KernelObject> object) {
  HandleTable& table = Table();
  std::lock_guard lock(table.mutex);
  if (2 * (table.open + 1) > table.slots.size()) table.Grow();
  const size_t mask = table.slots.size() - 1;
  while (table.slots[table.next & mask].object) ++table.next;
  HandleTable::Slot& slot = table.slots[table.next & mask];
  slot.serial = table.next++;
  slot.object = std::move(object);
  // A null object takes no slot: its handle finds nothing, as a closed one.
  if (slot.object) ++table.open;
  return reinterpret_cast<HANDLE>(HandleTable::kFirstValue + 4 * static_cast<uintptr_t>(slot.serial));
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
  if (handle == kCurrentThreadPseudo) return CurrentThreadObject();
  HandleTable& table = Table();
  std::lock_guard lock(table.mutex);
  HandleTable::Slot* slot = table.Find(handle);
  return slot ? slot->object : nullptr;
}

bool LookupWaitables(const HANDLE* handles, DWORD count, std::shared_ptr<WaitableObject>* objects) {
  HandleTable& table = Table();
  std::unique_lock lock(table.mutex, std::defer_lock);
  for (DWORD i = 0; i < count; ++i) {
    std::shared_ptr<KernelObject> object;
    if (handles[i] == kCurrentThreadPseudo) {
      object = CurrentThreadObject();
    } else {
      if (!lock.owns_lock()) lock.lock();
      if (HandleTable::Slot* slot = table.Find(handles[i])) object = slot->object;
    }
    WaitableObject* waitable = object ? object->AsWaitable() : nullptr;
    if (!waitable) return false;
    objects[i] = std::shared_ptr<WaitableObject>(std::move(object), waitable);
  }
  return true;
}

std::shared_ptr<KernelObject> RemoveHandle(HANDLE handle) {
  HandleTable& table = Table();
  std::shared_ptr<KernelObject> object;
  {
    std::lock_guard lock(table.mutex);
    HandleTable::Slot* slot = table.Find(handle);
    if (!slot) return nullptr;
    object = std::move(slot->object);
    slot->object.reset();
    --table.open;
  }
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
