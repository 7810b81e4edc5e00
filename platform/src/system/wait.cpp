#include <algorithm>
#include <array>
#include <condition_variable>
#include <memory>
#include <span>

#include "kernel_object.h"
#include "kx/sync.h"
#include "kx/thread.h"
#include "last_error.h"
#include "wait_deadline.h"

using namespace kx::sys;

namespace {

// The wait's own condition, listed with its objects once it first blocks and taken off at the
// end; made and destroyed with the dispatcher lock held.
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
      waiter_ = std::make_shared<Waiter>();
      for (const auto& object : objects_) object->AddWaiter(waiter_);
      ListWaiter(waiter_.get());
    }
    return waiter_->condition;
  }

 private:
  std::span<const std::shared_ptr<WaitableObject>> objects_;
  std::shared_ptr<Waiter> waiter_;  // shared with the objects' lists: a waker may hold it past the wait
};

}  // namespace

DWORD WaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD milliseconds, BOOL) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  // On the stack: a wait, often one that finds an object signalled at once, allocates nothing
  // until it blocks.
  std::array<std::shared_ptr<WaitableObject>, MAXIMUM_WAIT_OBJECTS> held;
  const std::span<const std::shared_ptr<WaitableObject>> objects(held.data(), count);
  for (DWORD i = 0; i < count; ++i) {
    held[i] = LookupHandleAs<WaitableObject>(handles[i]);
    if (!held[i]) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
  }
  if (wait_all) {
    // One object twice cannot be consumed twice at once.
    std::array<const WaitableObject*, MAXIMUM_WAIT_OBJECTS> sorted;
    for (DWORD i = 0; i < count; ++i) sorted[i] = held[i].get();
    std::sort(sorted.begin(), sorted.begin() + count);
    if (std::adjacent_find(sorted.begin(), sorted.begin() + count) != sorted.begin() + count) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return WAIT_FAILED;
    }
  }
  const DWORD me = GetCurrentThreadId();
  std::unique_lock lock(DispatcherMutex());
  WaitDeadline deadline(milliseconds);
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
    if (milliseconds == 0 || deadline.Expired()) return WAIT_TIMEOUT;
    deadline.Block(lock, blocked.List());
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
