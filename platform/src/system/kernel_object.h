// Kernel objects and the process handle table. Every waitable object keeps its state under the
// one dispatcher lock, and every change of state or of the test clock wakes all waiters through
// the one dispatcher condition variable; waiters re-check their own conditions. Simple and free
// of lost wake-ups, at the cost of spurious wake-ups that this system's few threads can afford.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "kx/types.h"

namespace kx::sys {

class KernelObject {
 public:
  virtual ~KernelObject() = default;
};

class WaitableObject : public KernelObject {
 public:
  // Both are called with the dispatcher lock held.
  virtual bool IsSignalled(DWORD thread_id) const = 0;
  virtual void Consume(DWORD thread_id) {}
};

std::mutex& DispatcherMutex();
std::condition_variable& DispatcherCondition();
// Wakes every waiter; call after changing a waitable state (with or without the lock held).
void WakeAllWaiters();

HANDLE InsertHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);
std::shared_ptr<KernelObject> RemoveHandle(HANDLE handle);

template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}

}  // namespace kx::sys
