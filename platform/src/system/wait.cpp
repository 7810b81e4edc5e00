#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <new>
#include <optional>
#include <span>

#include "kernel_object.h"
#include "kx/sync.h"
#include "kx/thread.h"
#include "last_error.h"
#include "wait_deadline.h"

using namespace kx::sys;

namespace {

// The thread's condition, listed with the wait's objects once it first blocks and taken off at
// the end; made and destroyed with the dispatcher lock held.
class BlockedWait {
 public:
  explicit BlockedWait(std::span<const std::shared_ptr<WaitableObject>> objects) : objects_(objects) {}
  ~BlockedWait() {
    if (!waiter_) return;
    for (const auto& object : objects_) object->RemoveWaiter(waiter_.get());
    UnlistWaiter(waiter_.get());
  }
  BlockedWait(const BlockedWait&) = delete;
  BlockedWait& operator=(const BlockedWait&) = delete;

  // The condition to sleep on, listed at the first call.
  std::condition_variable& List() {
    if (!waiter_) {
      waiter_ = ThisThreadWaiter();
      for (const auto& object : objects_) object->AddWaiter(waiter_);
      ListWaiter(waiter_.get());
    }
    return waiter_->condition;
  }

 private:
  std::span<const std::shared_ptr<WaitableObject>> objects_;
  // Shared with the objects' lists: a waker may hold it past the wait, and wake a later wait of
  // the thread for nothing, which re-checks its objects as after any wake-up.
  std::shared_ptr<Waiter> waiter_;
};

// The wait's objects, on the stack: a wait, often one that finds an object signalled at once,
// allocates nothing until it blocks. Only the places in use are made and destroyed.
class HeldObjects {
 public:
  explicit HeldObjects(DWORD count) : count_(count) { std::uninitialized_value_construct_n(Data(), count_); }
  ~HeldObjects() { std::destroy_n(Data(), count_); }
  HeldObjects(const HeldObjects&) = delete;
  HeldObjects& operator=(const HeldObjects&) = delete;

  std::shared_ptr<WaitableObject>* Data() { return std::launder(reinterpret_cast<std::shared_ptr<WaitableObject>*>(storage_)); }

 private:
  alignas(std::shared_ptr<WaitableObject>) std::byte storage_[MAXIMUM_WAIT_OBJECTS * sizeof(std::shared_ptr<WaitableObject>)];
  const DWORD count_;
};

}  // namespace

DWORD WaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD milliseconds, BOOL) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  HeldObjects held(count);
  const std::span<const std::shared_ptr<WaitableObject>> objects(held.Data(), count);
  if (!LookupWaitables(handles, count, held.Data())) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  if (wait_all) {
    // One object twice cannot be consumed twice at once.
    std::array<const WaitableObject*, MAXIMUM_WAIT_OBJECTS> sorted;
    for (DWORD i = 0; i < count; ++i) sorted[i] = objects[i].get();
    std::sort(sorted.begin(), sorted.begin() + count);
    if (std::adjacent_find(sorted.begin(), sorted.begin() + count) != sorted.begin() + count) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return WAIT_FAILED;
    }
  }
  const DWORD me = GetCurrentThreadId();
  std::unique_lock lock(DispatcherMutex());
  // The deadline is counted from the first check, made under the same hold of the lock; a wait
  // that finds its objects signalled, or does not wait at all, reads no clock.
  std::optional<WaitDeadline> deadline;
  BlockedWait blocked(objects);
  for (;;) {
    if (wait_all) {
      if (std::all_of(objects.begin(), objects.end(), [&](auto& o) { return o->IsSignalled(me); })) {
        for (auto& object : objects) object->Consume(me);
        return WAIT_OBJECT_0;
      }
    } else {
      for (DWORD i = 0; i < count; ++i) {
        if (objects[i]->IsSignalled(me)) {
          objects[i]->Consume(me);
          return WAIT_OBJECT_0 + i;
        }
      }
    }
    if (milliseconds == 0) return WAIT_TIMEOUT;
    if (!deadline) deadline.emplace(milliseconds);
    if (deadline->Expired()) return WAIT_TIMEOUT;
    deadline->Block(lock, blocked.List());
  }
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD milliseconds) {
  return WaitForMultipleObjectsEx(count, handles, wait_all, milliseconds, FALSE);
}

DWORD WaitForSingleObjectEx(HANDLE handle, DWORD milliseconds, BOOL alertable) {
  return WaitForMultipleObjectsEx(1, &handle, FALSE, milliseconds, alertable);
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return WaitForMultipleObjectsEx(1, &handle, FALSE, milliseconds, FALSE);
}
