// A counted C++ object for test doubles of plain (non-COM) counted interfaces: one reference when
// made, deleted with its last.
#pragma once

#include <atomic>

#include "kx/types.h"

namespace kxtest {

template <class I>
class Counted : public I {
 public:
  ULONG AddRef() override { return static_cast<ULONG>(++count_); }
  ULONG Release() override {
    const LONG left = --count_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  LONG Count() const { return count_.load(); }

 private:
  std::atomic<LONG> count_{1};
};

}  // namespace kxtest
