#include "runtime/queue/async_call_queue.h"

#include <list>
#include <mutex>

#include "kx/bstr.h"
#include "kx/com/activation.h"
#include "kx/debugout.h"
#include "kx/format.h"
#include "kx/lasterror.h"
#include "kx/sync.h"
#include "kx/thread.h"
#include "kx/variant.h"
#include "runtime/log/log_record.h"

namespace {

// One queued call with its own copies.
class QueuedCall {
 public:
  QueuedCall(LONG kind, IResultAsyncOperation* target) : kind_(kind), target_(target) {
    target_->AddRef();
    VariantInit(&value_);
  }
  ~QueuedCall() {
    VariantClear(&value_);
    SysFreeString(text_);
    target_->Release();
  }
  QueuedCall(const QueuedCall&) = delete;
  QueuedCall& operator=(const QueuedCall&) = delete;

  HRESULT CopyArguments(BSTR text, const VARIANT& value) {
    if (text) {
      text_ = SysAllocStringLen(text, SysStringLen(text));
      if (!text_) return E_OUTOFMEMORY;
    }
    return VariantCopy(&value_, &value);
  }
  HRESULT Run() { return target_->RunAsyncOperation(kind_, text_, value_); }

  LONG Kind() const { return kind_; }
  IResultAsyncOperation* Target() const { return target_; }
  std::u16string Text() const { return text_ ? std::u16string(text_, SysStringLen(text_)) : std::u16string(); }

 private:
  LONG kind_;
  IResultAsyncOperation* target_;
  BSTR text_ = nullptr;
  VARIANT value_;
};

void ReportNotRun(LONG kind, const std::u16string& text) {
  const std::u16string message =
      KxFormat(u"Asynchronous call not run, the queue has stopped: kind %d, text '%s'", static_cast<int>(kind), text.c_str());
  CLogRecord record("CAsyncCallQueue::Stop", true, true, false, nullptr, g_pLogMQ);
  record.AddError(E_ABORT, message.c_str());
  OutputDebugStringW(message.c_str());
}

}  // namespace

struct CAsyncCallQueue::State {
  enum class Phase { notStarted, running, stopped };

  std::mutex lock;  // guards phase and calls
  Phase phase = Phase::notStarted;
  std::list<std::unique_ptr<QueuedCall>> calls;
  HANDLE wakeUp = nullptr;
  HANDLE worker = nullptr;

  ~State() {
    if (worker) CloseHandle(worker);
    if (wakeUp) CloseHandle(wakeUp);
  }

  std::unique_ptr<QueuedCall> TakeHead() {
    std::lock_guard<std::mutex> guard(lock);
    if (calls.empty()) return nullptr;
    std::unique_ptr<QueuedCall> head = std::move(calls.front());
    calls.pop_front();
    return head;
  }
};

DWORD CAsyncCallQueue::RunQueue(LPVOID parameter) {
  // The worker holds the state with its own reference, so a worker that outlives a bounded stop
  // never touches freed memory.
  std::unique_ptr<std::shared_ptr<CAsyncCallQueue::State>> holder(
      static_cast<std::shared_ptr<CAsyncCallQueue::State>*>(parameter));
  CAsyncCallQueue::State& state = **holder;
  CoInitializeEx(nullptr, 0);
  while (!KxThreadStopRequested()) {
    if (WaitForSingleObject(state.wakeUp, INFINITE) != WAIT_OBJECT_0) break;
    while (!KxThreadStopRequested()) {
      std::unique_ptr<QueuedCall> call = state.TakeHead();
      if (!call) break;
      // Outside the lock: posting and removing never wait for a running operation. Its result is
      // the target's to report.
      try {
        call->Run();
      } catch (...) {
        CLogRecord record("CAsyncCallQueue::RunQueue", true, true, false, nullptr, g_pLogMQ);
        record.AddError(E_UNEXPECTED, u"An asynchronous call ended with an exception.");
      }
    }
  }
  CoUninitialize();
  return 0;
}

CAsyncCallQueue::CAsyncCallQueue() : state_(std::make_shared<State>()) {}

CAsyncCallQueue::~CAsyncCallQueue() { Stop(kExitStopTimeoutMs); }

HRESULT CAsyncCallQueue::Start() {
  State& state = *state_;
  std::lock_guard<std::mutex> guard(state.lock);
  if (state.phase == State::Phase::running) return S_FALSE;
  if (state.phase == State::Phase::stopped) return E_ABORT;
  // The event exists before the worker can wait on it, so a post right after Start is run.
  state.wakeUp = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!state.wakeUp) return HRESULT_FROM_WIN32(GetLastError());
  auto* parameter = new std::shared_ptr<State>(state_);
  state.worker = CreateThread(nullptr, 0, RunQueue, parameter, 0, nullptr);
  if (!state.worker) {
    const HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
    delete parameter;
    CloseHandle(state.wakeUp);
    state.wakeUp = nullptr;
    return FAILED(hr) ? hr : E_FAIL;
  }
  state.phase = State::Phase::running;
  return S_OK;
}

HRESULT CAsyncCallQueue::Post(LONG kind, BSTR text, const VARIANT& value, IResultAsyncOperation* target) {
  if (!target) return S_FALSE;
  auto call = std::make_unique<QueuedCall>(kind, target);
  const HRESULT copied = call->CopyArguments(text, value);
  if (FAILED(copied)) return copied;
  State& state = *state_;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.phase == State::Phase::notStarted) return E_UNEXPECTED;
    if (state.phase == State::Phase::running) {
      state.calls.push_back(std::move(call));
    }
  }
  if (call) {
    ReportNotRun(call->Kind(), call->Text());
    return E_ABORT;
  }
  SetEvent(state.wakeUp);
  return S_OK;
}

size_t CAsyncCallQueue::Remove(IResultAsyncOperation* target) {
  std::list<std::unique_ptr<QueuedCall>> removed;
  {
    std::lock_guard<std::mutex> guard(state_->lock);
    auto& calls = state_->calls;
    for (auto it = calls.begin(); it != calls.end();) {
      auto next = std::next(it);
      if ((*it)->Target() == target) removed.splice(removed.end(), calls, it);
      it = next;
    }
  }
  // Released outside the lock: a target's destruction may post or remove again.
  return removed.size();
}

CAsyncCallQueue::StopResult CAsyncCallQueue::Stop(DWORD timeoutMs) {
  StopResult result;
  State& state = *state_;
  HANDLE worker;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.phase != State::Phase::running) {
      state.phase = State::Phase::stopped;
      return result;
    }
    state.phase = State::Phase::stopped;
    worker = state.worker;
  }
  KxRequestThreadStop(worker);
  SetEvent(state.wakeUp);
  result.workerEnded = KxJoinThread(worker, timeoutMs);
  std::list<std::unique_ptr<QueuedCall>> left;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    left.swap(state.calls);
  }
  for (const auto& call : left) {
    result.notRun.push_back({call->Kind(), call->Text()});
    ReportNotRun(call->Kind(), call->Text());
  }
  return result;
}

namespace {

// The process's queue lives in this holder; its destruction at unload or exit stops the queue.
struct ProcessQueue {
  CAsyncCallQueue queue;
  HRESULT started = queue.Start();
};

}  // namespace

CAsyncCallQueue* CAsyncCallQueue::Instance() {
  static ProcessQueue process;
  return SUCCEEDED(process.started) ? &process.queue : nullptr;
}
