// Kernel objects and the process handle table. Every waitable object keeps its state under the
// one dispatcher lock. A thread blocked in a wait for objects sleeps on a condition of its own,
// listed with each object it waits for: a change of one object's state wakes only that object's
// waiters. Other changes (the test clock, a thread's start or stop) wake every waiter, on the
// dispatcher condition and on every listed waiter's own; waiters re-check their own conditions.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "kx/types.h"

namespace kx::sys {

class WaitableObject;

class KernelObject {
 public:
  virtual ~KernelObject() = default;
  // The object as one a wait can take, else null (cheaper than a dynamic cast in every wait).
  virtual WaitableObject* AsWaitable() { return nullptr; }
};

// One blocked wait for objects: the condition it sleeps on.
struct Waiter {
  std::condition_variable condition;
};

// Waits listed on one object, or taken from it to be woken. An object rarely has more than a
// couple at once: those stay inline, so that listing a wait on a fresh object allocates nothing.
// The order of the list is not kept.
class WaiterList {
 public:
  void Add(const std::shared_ptr<Waiter>& waiter);
  void Remove(const Waiter* waiter);
  size_t Size() const { return count_ + more_.size(); }
  const std::shared_ptr<Waiter>& At(size_t i) const { return i < count_ ? inline_[i] : more_[i - count_]; }

 private:
  static constexpr size_t kInline = 4;
  std::array<std::shared_ptr<Waiter>, kInline> inline_;
  size_t count_ = 0;
  std::vector<std::shared_ptr<Waiter>> more_;
};

class WaitableObject : public KernelObject {
 public:
  WaitableObject* AsWaitable() override { return this; }
  // All are called with the dispatcher lock held.
  virtual bool IsSignalled(DWORD thread_id) const = 0;
  virtual void Consume(DWORD thread_id) {}
  void AddWaiter(const std::shared_ptr<Waiter>& waiter) { waiters_.Add(waiter); }
  void RemoveWaiter(const Waiter* waiter) { waiters_.Remove(waiter); }
  // The waits on this object, taken after changing its state and woken (WakeWaiters) once the
  // dispatcher lock is released, so that they need not wait for it.
  void TakeWaiters(WaiterList& into) const {
    for (size_t i = 0; i < waiters_.Size(); ++i) into.Add(waiters_.At(i));
  }

 private:
  WaiterList waiters_;
};

void WakeWaiters(const WaiterList& waiters);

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

// The objects of a wait's handles, found under one hold of the table's lock. False when a handle
// reaches nothing or an object a wait cannot take; the places before it are filled.
bool LookupWaitables(const HANDLE* handles, DWORD count, std::shared_ptr<WaitableObject>* objects);

// The calling thread's condition for its blocked waits, made at its first one and kept: a thread
// blocks in one wait at a time.
std::shared_ptr<Waiter> ThisThreadWaiter();

template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}

}  // namespace kx::sys
