#include "runtime/helpers/process_helper.h"

#include <mutex>

namespace Global {

namespace {

// Releases what it holds when the process (or the module) ends.
class ProcessHelperSlot {
 public:
  ~ProcessHelperSlot() {
    if (helper_) helper_->Release();
  }
  void Set(IUnknown* helper) {
    if (helper) helper->AddRef();
    IUnknown* old = nullptr;
    {
      std::lock_guard<std::mutex> guard(lock_);
      old = helper_;
      helper_ = helper;
    }
    // Released outside the lock: the old object's last release may call back in.
    if (old) old->Release();
  }
  IUnknown* Get() {
    std::lock_guard<std::mutex> guard(lock_);
    if (helper_) helper_->AddRef();
    return helper_;
  }

 private:
  std::mutex lock_;
  IUnknown* helper_ = nullptr;
};

ProcessHelperSlot& Slot() {
  static ProcessHelperSlot slot;
  return slot;
}

}  // namespace

void SetProcessHelper(IUnknown* helper) { Slot().Set(helper); }
IUnknown* GetProcessHelper() { return Slot().Get(); }

}  // namespace Global
