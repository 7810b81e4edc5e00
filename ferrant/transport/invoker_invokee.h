// Invokees: the small commands that the ping thread hands to the invoker thread, so that the
// client hears about server messages and the end of the session on a thread of their own. Each
// holds a counted reference to the transport object, released when the invokee is freed.
#pragma once

#include <string>
#include <string_view>

#include "kx/com/comptr.h"
#include "kx/types.h"
#include "transport/quillon_object.h"

class TInvokee {
 public:
  virtual ~TInvokee() = default;
  virtual void Invoke() = 0;
  // For the invoker's log lines.
  virtual std::u16string_view ClassName() const = 0;
};

class TClientObjectInvokee : public TInvokee {
 public:
  explicit TClientObjectInvokee(IQuillonObject* owner) : owner_(owner) {}

 protected:
  IQuillonObject* Owner() const { return owner_; }

 private:
  CComPtr<IQuillonObject> owner_;
};

using TFailureCallback = void (*)(IQuillonObject* owner, HRESULT code);
using TMessageCallback = void (*)(IQuillonObject* owner, const std::string& text);

class TClientObjectFailureInvokee final : public TClientObjectInvokee {
 public:
  TClientObjectFailureInvokee(TFailureCallback callback, IQuillonObject* owner, HRESULT code)
      : TClientObjectInvokee(owner), callback_(callback), code_(code) {}
  void Invoke() override { callback_(Owner(), code_); }
  std::u16string_view ClassName() const override { return u"TClientObjectFailureInvokee"; }

 private:
  TFailureCallback callback_;
  HRESULT code_;
};

class TClientObjectMessageInvokee final : public TClientObjectInvokee {
 public:
  // text: 8-bit (UTF-8) as the server sent it.
  TClientObjectMessageInvokee(TMessageCallback callback, IQuillonObject* owner, std::string text)
      : TClientObjectInvokee(owner), callback_(callback), text_(std::move(text)) {}
  void Invoke() override { callback_(Owner(), text_); }
  std::u16string_view ClassName() const override { return u"TClientObjectMessageInvokee"; }

 private:
  TMessageCallback callback_;
  std::string text_;
};

// The owner's DoOnMessage(text): every sink gets OnMessage.
void NotifyClient(IQuillonObject* owner, const std::string& text);
// The owner's DoFuncFinished(code) for every sink.
void NotifyClientAboutError(IQuillonObject* owner, HRESULT code);
