// The objects behind HINTERNET values: session, connection and request, and the table that
// turns a handle value into a counted reference (a call keeps its object alive even when another
// thread closes the handle meanwhile).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "kx/winhttp.h"

namespace kxnet {

struct Timeouts {
  int resolve = 0;
  int connect = 60000;
  int send = 30000;
  int receive = 30000;
};

class Handle {
 public:
  explicit Handle(DWORD handle_type) : type(handle_type) {}
  virtual ~Handle() = default;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  const DWORD type;  // WINHTTP_HANDLE_TYPE_*
  HINTERNET id = nullptr;
  std::atomic<bool> closed{false};

  // Takes callback, flags, context and time-outs of the parent.
  void InheritFrom(Handle& parent);
  // Calls the status callback outside any lock, when one is set, the status is wanted and the
  // context value is not 0. A callback's exception is not let through the layer.
  void Notify(DWORD status, void* information, DWORD length);
  // Wakes a call blocked on this handle after `closed` was set.
  virtual void WakeBlockedCall() {}

  std::mutex mutex;  // guards the settings below
  DWORD_PTR context = 0;
  WINHTTP_STATUS_CALLBACK callback = nullptr;
  DWORD callback_flags = 0;
  Timeouts timeouts;
  // Counts changes of `timeouts`, made under `mutex`, so that a reader can keep a copy.
  std::atomic<unsigned> timeout_changes{0};
};

// Registers the object and gives it a fresh handle value (values are never reused).
HINTERNET RegisterHandle(const std::shared_ptr<Handle>& object);
// The object of a handle, or null with ERROR_INVALID_HANDLE set.
std::shared_ptr<Handle> FindHandle(HINTERNET handle);
// The object when it is of the wanted type, else null with ERROR_INVALID_HANDLE or
// ERROR_WINHTTP_INCORRECT_HANDLE_TYPE set.
template <class T>
std::shared_ptr<T> FindHandleOf(HINTERNET handle, DWORD type);
// Removes the handle from the table; null when it was not there.
std::shared_ptr<Handle> UnregisterHandle(HINTERNET handle);

// Sets the last error and returns FALSE / null, to keep the entry points short.
BOOL Fail(DWORD code);

}  // namespace kxnet
