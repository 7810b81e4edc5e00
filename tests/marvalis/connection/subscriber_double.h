// A subscriber of the change subscriptions for the tests: like an entity, its OnNotify runs under
// its own lock; it counts the calls entering it and those past its lock, writes its name to a shared journal, runs an optional action
// (which may change the payload or call back into the project data) and answers a set result.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "kx/sync.h"
#include "runtime/containers/lockable.h"

namespace subs_test {

class Subscriber : public CBase {
 public:
  explicit Subscriber(std::string name = "", std::vector<std::string>* journal = nullptr, LONG answer = 0)
      : name_(std::move(name)), journal_(journal), answer_(answer) {
    InitializeCriticalSection(&lock_);
  }
  ~Subscriber() override { DeleteCriticalSection(&lock_); }

  LONG OnNotify(CNotifyPayload& payload, CRemApiLinkXPtr* context) override {
    ++entered;
    KxSectionLock guard(lock_);
    ++calls;
    lastEvent = payload.event;
    lastText = std::u16string(payload.text.GetString(), static_cast<size_t>(payload.text.GetLength()));
    lastContext = context;
    if (journal_) journal_->push_back(name_);
    if (action) action(payload);
    return answer_;
  }

  // The subscriber's own lock, which OnNotify takes.
  void LockOwn() { EnterCriticalSection(&lock_); }
  void UnlockOwn() { LeaveCriticalSection(&lock_); }

  // Counted before the subscriber's lock is taken, calls under it.
  std::atomic<int> entered{0};
  std::atomic<int> calls{0};
  LONG lastEvent = 0;
  std::u16string lastText;
  CRemApiLinkXPtr* lastContext = nullptr;
  // Runs inside OnNotify, under the subscriber's lock.
  std::function<void(CNotifyPayload&)> action;

 private:
  CRITICAL_SECTION lock_;
  std::string name_;
  std::vector<std::string>* journal_;
  LONG answer_;
};

}  // namespace subs_test
