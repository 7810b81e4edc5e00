/*
 * Passes messages and failure codes from the posting thread to an invoker thread made on first
 * use. A post copies the owner under the lock, wraps it with its data in an invokee and queues
 * that; once destruction has cleared the owner, nothing is queued.
 */
#include "transport/invoker_async.h"

#include "kx/debugout.h"

TAsyncInvoker::TAsyncInvoker(IQuillonObject* owner) : owner_(owner) {}

TAsyncInvoker::~TAsyncInvoker() {
  OutputDebugStringW(u"TAsyncInvoker.Destroy> started");
  std::shared_ptr<TMainThreadInvoker> invoker;
  {
    // The invoker is moved out under the lock but joined outside it, so an invokee still running
    // can call methods that take lock_.
    std::lock_guard lock(lock_);
    owner_ = nullptr;
    invoker = std::move(invoker_);
  }
  if (invoker) {
    OutputDebugStringW(u"TAsyncInvoker.Destroy>  fInvoker.Terminate()");
    invoker->Terminate();
    // Destroyed from inside an invokee's call, the thread cannot be waited for; it ends by itself
    // once that call returns, holding its own reference.
    invoker->Join(kJoinMilliseconds);
    OutputDebugStringW(u"TAsyncInvoker.Destroy>  after sleep");
  }
  OutputDebugStringW(u"TAsyncInvoker.Destroy> completed");
}

std::shared_ptr<TMainThreadInvoker> TAsyncInvoker::GetInvoker() {
  std::lock_guard lock(lock_);
  if (!invoker_) {
    OutputDebugStringW(u"TAsyncInvoker.getInvoker()> TMainThreadInvoker.Create()");
    invoker_ = TMainThreadInvoker::Create();
  }
  return invoker_;
}

void TAsyncInvoker::PostMessage(std::string text) {
  OutputDebugStringW(u"TAsyncInvoker.PostMessage> started");
  CComPtr<IQuillonObject> owner;
  {
    std::lock_guard lock(lock_);
    owner = owner_;
  }
  // GetInvoker takes lock_ itself and the mutex is not recursive, so the block above must have
  // released it. The counted local keeps the owner alive meanwhile.
  if (owner) GetInvoker()->Enqueue(std::make_unique<TClientObjectMessageInvokee>(&NotifyClient, owner, std::move(text)));
  OutputDebugStringW(u"TAsyncInvoker.PostMessage> completed");
}

void TAsyncInvoker::PostError(HRESULT code) {
  OutputDebugStringW(u"TAsyncInvoker.PostError> started");
  CComPtr<IQuillonObject> owner;
  {
    std::lock_guard lock(lock_);
    owner = owner_;
  }
  if (owner) GetInvoker()->Enqueue(std::make_unique<TClientObjectFailureInvokee>(&NotifyClientAboutError, owner, code));
  OutputDebugStringW(u"TAsyncInvoker.PostError> completed");
}

bool TAsyncInvoker::HasInvokerThread() const {
  std::lock_guard lock(lock_);
  return invoker_ != nullptr;
}

DWORD TAsyncInvoker::InvokerThreadId() const {
  std::lock_guard lock(lock_);
  return invoker_ ? invoker_->ThreadId() : 0;
}
