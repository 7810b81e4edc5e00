// CAsyncCallQueue: runs long operations of stored run results (upload, download and clean-up of a
// result's files) one at a time, in posting order, on one background thread, so that the methods
// starting them return at once. It only stores calls and runs them; what a call does is the
// target's business (IResultAsyncOperation::RunAsyncOperation).
//
// The process has one queue (Instance), started on first use and stopped at exit. Stopping is
// cooperative: the worker is asked to stop and woken; a running call either finishes or, when it
// watches KxThreadStopRequested() (it runs on the worker thread), ends early; no further call is
// taken. Calls still queued are not run: each is reported (an error log record and a debugger
// line) and released, never dropped silently. A worker that does not end within the bound is
// reported and left running (threads are never killed); its state stays alive with it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kx/windows.h"
#include "runtime_async_queue.h"

class CAsyncCallQueue {
 public:
  // How long the stop at process exit waits for a running call, in real time.
  static constexpr DWORD kExitStopTimeoutMs = 10000;

  // A call that a stop found still queued.
  struct PendingCall {
    LONG kind;
    std::u16string text;
  };
  struct StopResult {
    std::vector<PendingCall> notRun;  // in posting order
    bool workerEnded = true;          // false: the running call outlived the bound
  };

  CAsyncCallQueue();
  ~CAsyncCallQueue();  // stops the queue (bounded by kExitStopTimeoutMs) when it still runs
  CAsyncCallQueue(const CAsyncCallQueue&) = delete;
  CAsyncCallQueue& operator=(const CAsyncCallQueue&) = delete;

  // Creates the wake-up event and then the worker thread. S_OK; S_FALSE when already started;
  // E_ABORT once stopped; the Windows error when the event or the thread cannot be made.
  HRESULT Start();
  // Copies the call (a reference to the target, copies of text and value) to the end of the queue
  // and wakes the worker. S_FALSE without queuing for a null target; E_UNEXPECTED before Start;
  // E_ABORT (reported like a call not run) after Stop; a VariantCopy failure as it is.
  HRESULT Post(LONG kind, BSTR text, const VARIANT& value, IResultAsyncOperation* target);
  // Unlinks and releases every queued call of that target (compared as pointers); a call the
  // worker has already taken is not affected. Returns how many were removed.
  size_t Remove(IResultAsyncOperation* target);
  // Asks the worker to stop, wakes it and waits up to timeoutMs (real time) for it; then reports
  // and releases the calls still queued. A second Stop returns an empty result.
  StopResult Stop(DWORD timeoutMs);

  // The process's queue: started on the first call, stopped when the module is unloaded or the
  // process exits. Null when it could not be started.
  static CAsyncCallQueue* Instance();

 private:
  struct State;
  static DWORD RunQueue(LPVOID parameter);
  std::shared_ptr<State> state_;
};
