// TAsyncInvoker: how the ping thread tells the client about a server message or the end of the
// session without calling the client's sinks itself. Each post becomes an invokee for an invoker
// thread of its own, made on the first post; the invokees call the transport object through its
// internal interface, never under its call lock.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "kx/com/comptr.h"
#include "transport/invoker_thread.h"
#include "transport/quillon_object.h"

class TAsyncInvoker {
 public:
  // How long destruction waits (real time) for the invoker thread to end before leaving it to
  // end by itself.
  static constexpr DWORD kJoinMilliseconds = 2000;

  explicit TAsyncInvoker(IQuillonObject* owner);
  // Terminates the invoker thread: notices not yet delivered are dropped.
  ~TAsyncInvoker();
  TAsyncInvoker(const TAsyncInvoker&) = delete;
  TAsyncInvoker& operator=(const TAsyncInvoker&) = delete;

  // The owner's DoOnMessage(text) on the invoker thread; text is UTF-8.
  void PostMessage(std::string text);
  // The owner's DoFuncFinished(code) on the invoker thread.
  void PostError(HRESULT code);
  // Whether the invoker thread was made (for tests).
  bool HasInvokerThread() const;
  // The invoker thread's id, 0 before the first post.
  DWORD InvokerThreadId() const;

 private:
  std::shared_ptr<TMainThreadInvoker> GetInvoker();

  mutable std::mutex lock_;
  CComPtr<IQuillonObject> owner_;
  std::shared_ptr<TMainThreadInvoker> invoker_;
};
