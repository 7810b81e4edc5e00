// CCounted<Interface>: the reference count of a small heap object that is handed out through an
// interface with AddRef and Release of its own (not a COM object: no QueryInterface). Made with
// new and a count of 0; the last Release deletes it. The count is atomic, so references may be
// taken and dropped on any threads.
#pragma once

#include <atomic>

#include "kx/types.h"

template <class Interface>
class CCounted : public Interface {
 public:
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override {
    const ULONG left = --count_;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::atomic<ULONG> count_{0};
};
