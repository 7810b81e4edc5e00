// TMainThreadInvoker: a thread that runs queued invokees one after another, strictly in the order
// they were queued. Each invoker has its own wake-up event, so one invoker never takes another's
// signal; it also drains its queue when a wait of 20 s ends without one.
//
// The thread and its owner share the object: it lives until both the owner dropped it and the
// thread ended, so the owner may forget it without waiting (as it must when it is destroyed from
// inside an invokee's call on this very thread).
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "kx/handle.h"
#include "transport/invoker_invokee.h"

class TMainThreadInvoker : public std::enable_shared_from_this<TMainThreadInvoker> {
 public:
  static constexpr DWORD kWaitMilliseconds = 20000;

  // Starts the thread; raises ETransportError when it cannot be made.
  static std::shared_ptr<TMainThreadInvoker> Create();
  ~TMainThreadInvoker();
  TMainThreadInvoker(const TMainThreadInvoker&) = delete;
  TMainThreadInvoker& operator=(const TMainThreadInvoker&) = delete;

  // Queues the invokee and wakes the thread; once terminated the invokee is freed unrun.
  void Enqueue(std::unique_ptr<TInvokee> invokee);
  // Marks the thread terminated and wakes it; invokees not yet run are freed without being run.
  void Terminate();
  bool Terminated() const { return terminated_.load(); }
  // Waits up to timeoutMs of real time for the thread to end; false when it has not (or when
  // called on the thread itself).
  bool Join(DWORD timeoutMs);
  DWORD ThreadId() const { return threadId_; }

 private:
  TMainThreadInvoker();
  static DWORD ThreadProc(void* parameter);
  void Execute();
  std::vector<std::unique_ptr<TInvokee>> TakeQueue();
  void Invoke(std::vector<std::unique_ptr<TInvokee>>& invokees);

  std::mutex lock_;
  HANDLE event_ = nullptr;  // auto-reset, this invoker's own
  HANDLE thread_ = nullptr;
  DWORD threadId_ = 0;
  std::deque<std::unique_ptr<TInvokee>> queue_;
  std::atomic<bool> terminated_{false};
};
