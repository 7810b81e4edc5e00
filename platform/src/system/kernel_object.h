// Kernel objects and the process handle table. Every waitable object keeps its state under the
// one dispatcher lock. A thread blocked in a wait for objects sleeps on a condition of its own,
// listed with each object it waits for: a change of one object's state wakes only that object's
// waiters. Other changes (the test clock, a thread's start or stop) wake every waiter, on the
// dispatcher condition and on every listed waiter's own; waiters re-check their own conditions.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "kx/types.h"

namespace kx::sys {

class KernelObject {
 public:
  virtual ~KernelObject() = default;
};

// One blocked wait for objects: the condition it sleeps on.
struct Waiter {
  std::condition_variable condition;
};

class WaitableObject : public KernelObject {
 public:
  // All are called with the dispatcher lock held.
  virtual bool IsSignalled(DWORD thread_id) const = 0;
  virtual void Consume(DWORD thread_id) {}
  void AddWaiter(const std::shared_ptr<Waiter>& waiter) { waiters_.push_back(waiter); }
  void RemoveWaiter(const Waiter* waiter);
  // The waits on this object, taken after changing its state and woken (WakeWaiters) once the
  // dispatcher lock is released, so that they need not wait for it.
  std::vector<std::shared_ptr<Waiter>> Waiters() const { return waiters_; }

 private:
  std::vector<std::shared_ptr<Waiter>> waiters_;
};

void WakeWaiters(const std::vector<std::shared_ptr<Waiter>>& waiters);

// Lists a blocked wait for WakeAllWaiters, and takes it off; with the dispatcher lock held.
void ListWaiter(Waiter* waiter);
void UnlistWaiter(Waiter* waiter);

std::mutex& DispatcherMutex();
std::condition_variable& DispatcherCondition();
// Wakes every waiter; call after changing a state that is not one object's own (with or
// without the lock held).
void WakeAllWaiters();

HANDLE InsertHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);
std::shared_ptr<KernelObject> RemoveHandle(HANDLE handle);

template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}

}  // namespace kx::sys
