/*
 * Runs queued invokees on a dedicated thread. Enqueue adds under the lock and sets the event; the
 * thread wakes, moves the whole queue out and runs the batch without holding the lock. Termination
 * is an atomic flag checked before queuing, after each wait and before each invokee, so a call in
 * progress finishes but no later one starts. The thread holds its own shared reference, which
 * keeps the object and its handles valid until Execute returns.
 */
#include "transport/invoker_thread.h"

#include <exception>

#include "kx/debugout.h"
#include "kx/format.h"
#include "kx/sync.h"
#include "kx/thread.h"
#include "support/logger.h"
#include "support/transport_error.h"

namespace {

// What the thread procedure receives: its own reference to the invoker.
struct StartBlock {
  std::shared_ptr<TMainThreadInvoker> invoker;
};

}  // namespace

TMainThreadInvoker::TMainThreadInvoker() {
  OutputDebugStringW(u"TMainThreadInvoker.Create");
  // Several posts may merge into one signal of this auto-reset event, which is why a wake-up
  // drains the whole queue.
  event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!event_) throw ETransportError(u"TMainThreadInvoker: the wake-up event cannot be made");
}

std::shared_ptr<TMainThreadInvoker> TMainThreadInvoker::Create() {
  std::shared_ptr<TMainThreadInvoker> invoker(new TMainThreadInvoker());
  // Ownership of the block passes to ThreadProc, which frees it. If the thread does not start, it
  // is freed here, which also drops the extra reference.
  auto* block = new StartBlock{invoker};
  invoker->thread_ = CreateThread(nullptr, 0, &TMainThreadInvoker::ThreadProc, block, 0, &invoker->threadId_);
  if (!invoker->thread_) {
    delete block;
    throw ETransportError(u"TMainThreadInvoker: the thread cannot be started");
  }
  return invoker;
}

TMainThreadInvoker::~TMainThreadInvoker() {
  OutputDebugStringW(u"TMainThreadInvoker.Destroy > started");
  {
    std::lock_guard lock(lock_);
    queue_.clear();
  }
  if (event_) CloseHandle(event_);
  // Closing the handle does not stop the thread, so this is also valid when the thread itself
  // drops the last reference.
  if (thread_) CloseHandle(thread_);
  OutputDebugStringW(u"TMainThreadInvoker.Destroy > completed");
}

void TMainThreadInvoker::Enqueue(std::unique_ptr<TInvokee> invokee) {
  if (terminated_) return;
  {
    std::lock_guard lock(lock_);
    // Checked again because Terminate may have run while this call waited for the lock.
    if (terminated_) return;
    queue_.push_back(std::move(invokee));
  }
  SetEvent(event_);
}

void TMainThreadInvoker::Terminate() {
  OutputDebugStringW(u"TMainThreadInvoker.Terminate > started");
  // The flag is set before the event, so the woken thread sees it and leaves its loop.
  terminated_ = true;
  SetEvent(event_);
  OutputDebugStringW(u"TMainThreadInvoker.Terminate > completed");
}

bool TMainThreadInvoker::Join(DWORD timeoutMs) {
  // A thread waiting for its own end would only use up the time-out.
  if (GetCurrentThreadId() == threadId_) return false;
  return KxJoinThread(thread_, timeoutMs);
}

DWORD TMainThreadInvoker::ThreadProc(void* parameter) {
  // The reference is moved out before the block is deleted, so the invoker outlives Execute even
  // if its owner has already let go.
  std::shared_ptr<TMainThreadInvoker> self = std::move(static_cast<StartBlock*>(parameter)->invoker);
  delete static_cast<StartBlock*>(parameter);
  self->Execute();
  return 0;
}

// Moving the batch out lets an invokee queue another one without blocking on lock_; the new one
// waits for the next round.
std::vector<std::unique_ptr<TInvokee>> TMainThreadInvoker::TakeQueue() {
  std::vector<std::unique_ptr<TInvokee>> taken;
  std::lock_guard lock(lock_);
  if (terminated_) return taken;
  taken.reserve(queue_.size());
  for (auto& invokee : queue_) taken.push_back(std::move(invokee));
  queue_.clear();
  return taken;
}

void TMainThreadInvoker::Execute() {
  SetThreadLogTag(u"TMainThreadInvoker");
  OutputDebugStringW(u"TMainThreadInvoker.Execute> started");
  while (!terminated_) {
    const DWORD waited = WaitForSingleObject(event_, kWaitMilliseconds);
    if (terminated_) break;
    if (waited == WAIT_OBJECT_0 || waited == WAIT_TIMEOUT) {
      // Also after a time-out: a notice never waits for a wake-up that was lost.
      auto invokees = TakeQueue();
      if (!terminated_ && !invokees.empty()) {
        OutputDebugStringW(KxFormat(u"TMainThreadInvoker.Execute>  invoke(%d)", static_cast<int>(invokees.size())).c_str());
        Invoke(invokees);
      }
    } else if (waited == WAIT_ABANDONED) {
      OutputDebugStringW(u"TMainThreadInvoker.Execute> fNotify.WaitFor -> Abandoned");
    } else if (waited == WAIT_FAILED) {
      OutputDebugStringW(u"TMainThreadInvoker.Execute> fNotify.WaitFor -> Error");
      break;  // a broken event would make this loop spin
    } else {
      OutputDebugStringW(KxFormat(u"TMainThreadInvoker.Execute> fNotify.WaitFor -> Unknown(%u)", waited).c_str());
      break;
    }
  }
  OutputDebugStringW(u"TMainThreadInvoker.Execute> completed");
  ClearThreadLogTag();
}

void TMainThreadInvoker::Invoke(std::vector<std::unique_ptr<TInvokee>>& invokees) {
  for (size_t i = 0; i < invokees.size(); ++i) {
    if (terminated_) {
      // If the flag is set during the first of three calls, the loop stops at i = 1 and reports 2
      // not called.
      OutputDebugStringW(KxFormat(u"TMainThreadInvoker.Invoke Termindated, not called =%d",
                                  static_cast<int>(invokees.size() - i))
                             .c_str());
      break;  // the rest is freed with the vector, unrun
    }
    // Taking the invokee into a local frees it, with its reference to the transport object, at the
    // end of this pass and not with the whole batch.
    std::unique_ptr<TInvokee> invokee = std::move(invokees[i]);
    const std::u16string name(invokee->ClassName());
    OutputDebugStringW((u"TMainThreadInvoker.Invoke " + name + u".invoke()").c_str());
    // Exceptions stop here, so one failing invokee neither ends the thread nor holds back those
    // behind it.
    try {
      invokee->Invoke();
    } catch (const std::exception& error) {
      LogException(u"TMainThreadInvoker.Invoke invokee.Invoke() error:", error);
    } catch (...) {
      LogError(u"TMainThreadInvoker.Invoke invokee.Invoke() error: unknown failure");
    }
    OutputDebugStringW((u"TMainThreadInvoker.Invoke " + name + u".invoke() completed").c_str());
  }
}
