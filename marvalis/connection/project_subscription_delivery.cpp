// The deliveries of the change subscriptions. Each one collects its receivers under the project
// data's lock as pending calls (so that a receiver removed meanwhile is skipped and its removal
// waits for a call already under way), releases the lock, and then calls them in order.
#include <new>

#include "connection/project_subscriptions.h"
#include "kx/thread.h"

// The receivers of one delivery, in calling order, grouped in steps: one group (its members as
// they were when collected) or one plain key (its subscriber, or none).
class CProjectSubscriptions::Delivery {
 public:
  explicit Delivery(CProjectSubscriptions& owner) : owner_(owner), thread_(GetCurrentThreadId()) {}
  ~Delivery() {
    while (next_ < records_.size()) Retire(next_);
  }
  Delivery(const Delivery&) = delete;
  Delivery& operator=(const Delivery&) = delete;

  // Under the project data's lock. A null member set: the key has no group entry.
  void AddGroup(const CEntityKey& key, const std::set<CBase*>* members) {
    steps_.push_back(Step{true, records_.size(), 0});
    if (!members) return;
    for (CBase* member : *members) AddRecord(key, member);
  }
  // Under the project data's lock. A null subscriber: the key is not registered.
  void AddPlain(const CEntityKey& key, CBase* subscriber) {
    steps_.push_back(Step{false, records_.size(), 0});
    if (subscriber) AddRecord(key, subscriber);
  }

  size_t StepCount() const { return steps_.size(); }

  // Without the lock. result follows the step as it runs: a group starts at 0, takes each
  // member's result and stops at the first negative one; a plain key starts at 1 (nothing
  // registered, or removed before its call) and takes its subscriber's result.
  void RunStep(size_t index, CNotifyPayload& payload, CBstr& text, CRemApiLinkXPtr* context, LONG& result) {
    const Step& step = steps_[index];
    result = step.group ? 0 : 1;
    const size_t end = step.first + step.count;
    for (size_t record = step.first; record < end; ++record) {
      if (!Call(record, payload, text, context, result)) continue;
      if (step.group && result < 0) break;
    }
    while (next_ < end) Retire(next_);
  }

 private:
  struct Step {
    bool group;
    size_t first;
    size_t count;
  };

  void AddRecord(const CEntityKey& key, CBase* subscriber) {
    records_.reserve(records_.size() + 1);
    std::lock_guard calls(owner_.callsLock_);
    owner_.calls_.push_back(PendingCall{key, subscriber, thread_});
    records_.push_back(std::prev(owner_.calls_.end()));
    ++steps_.back().count;
  }

  // Calls the record's subscriber unless it was removed since it was collected.
  bool Call(size_t record, CNotifyPayload& payload, CBstr& text, CRemApiLinkXPtr* context, LONG& result) {
    CBase* subscriber = nullptr;
    {
      std::lock_guard calls(owner_.callsLock_);
      PendingCall& call = *records_[record];
      if (!call.cancelled) {
        call.calling = true;
        call.serial = ++owner_.lastCallSerial_;
        subscriber = call.subscriber;
      }
    }
    if (!subscriber) {
      Retire(record);
      return false;
    }
    // Retires the record on every way out, so that a waiting Unsubscribe goes on.
    struct Finish {
      Delivery& delivery;
      size_t record;
      ~Finish() { delivery.Retire(record); }
    } finish{*this, record};
    result = subscriber->OnNotify(payload, context);
    text = payload.text;
    return true;
  }

  // Records retire in order; a calling one wakes the waiting removals.
  void Retire(size_t record) {
    bool wasCalling = false;
    {
      std::lock_guard calls(owner_.callsLock_);
      wasCalling = records_[record]->calling;
      owner_.calls_.erase(records_[record]);
    }
    next_ = record + 1;
    if (wasCalling) owner_.callDone_.notify_all();
  }

  CProjectSubscriptions& owner_;
  const DWORD thread_;
  std::vector<std::list<PendingCall>::iterator> records_;
  std::vector<Step> steps_;
  size_t next_ = 0;
};


void CProjectSubscriptions::CollectKey(const CEntityKey& key, Delivery& delivery) {
  if (key.IsGroup()) {
    auto group = groups_.find(key);
    delivery.AddGroup(key, group == groups_.end() ? nullptr : &group->second.members);
  } else {
    auto registration = registrations_.find(key);
    delivery.AddPlain(key, registration == registrations_.end() ? nullptr : registration->second.subscriber);
  }
}

LONG CProjectSubscriptions::NotifySubscribers(LONG code, const CBstr& id, LONG event, CBstr& text,
                                              CRemApiLinkXPtr* context) {
  LONG result = 1;
  try {
    const CEntityKey key(code, id);
    result = key.IsGroup() ? 0 : 1;
    Delivery delivery(*this);
    {
      KxSectionLock guard(lock_);
      CollectKey(key, delivery);
    }
    CNotifyPayload payload{event, text};
    delivery.RunStep(0, payload, text, context, result);
  } catch (...) {
  }
  return result;
}

LONG CProjectSubscriptions::NotifyTarget(const CEntityKey& subscriberKey, LONG event, CBstr& text,
                                         CRemApiLinkXPtr* context) {
  LONG result = 1;
  try {
    Delivery delivery(*this);
    {
      KxSectionLock guard(lock_);
      auto registration = registrations_.find(subscriberKey);
      if (subscriberKey.IsGroup() || registration == registrations_.end()) return 1;
      result = registration->second.target.IsGroup() ? 0 : 1;
      CollectKey(registration->second.target, delivery);
    }
    CNotifyPayload payload{event, text};
    delivery.RunStep(0, payload, text, context, result);
  } catch (...) {
  }
  return result;
}

LONG CProjectSubscriptions::NotifyDependents(const CEntityKey& targetKey, LONG event, CBstr& text,
                                             CRemApiLinkXPtr* context) {
  return DeliverToDependents(targetKey, CEntityKey::kNoKey, event, text, context);
}

LONG CProjectSubscriptions::NotifyDependentsOfKind(const CEntityKey& targetKey, LONG kind, LONG event, CBstr& text,
                                                   CRemApiLinkXPtr* context) {
  return DeliverToDependents(targetKey, kind, event, text, context);
}

LONG CProjectSubscriptions::DeliverToDependents(const CEntityKey& targetKey, LONG kind, LONG event, CBstr& text,
                                                CRemApiLinkXPtr* context) {
  LONG result = 1;
  try {
    Delivery delivery(*this);
    size_t groupSteps = 0;
    {
      KxSectionLock guard(lock_);
      auto entry = dependents_.find(targetKey);
      if (entry == dependents_.end()) return 1;
      std::vector<std::pair<CEntityKey, CBase*>> plain;
      for (const CEntityKey& key : entry->second) {
        if (kind != CEntityKey::kNoKey && key.code != kind) continue;
        if (key.IsGroup()) {
          CollectKey(key, delivery);
          ++groupSteps;
          continue;
        }
        auto registration = registrations_.find(key);
        if (registration != registrations_.end()) plain.emplace_back(key, registration->second.subscriber);
      }
      // The groups are reached in key order first; the plain dependents after all of them.
      for (const auto& [key, subscriber] : plain) delivery.AddPlain(key, subscriber);
    }
    CNotifyPayload payload{event, text};
    for (size_t step = 0; step < delivery.StepCount(); ++step) {
      LONG stepResult = 0;
      delivery.RunStep(step, payload, text, context, stepResult);
      if (step < groupSteps && stepResult < 0) result = stepResult;
    }
  } catch (...) {
  }
  return result;
}

LONG CProjectSubscriptions::NotifyAllOfKind(LONG kind, LONG event, CBstr& text, CRemApiLinkXPtr* context) {
  LONG result = 0;
  try {
    Delivery delivery(*this);
    {
      KxSectionLock guard(lock_);
      for (const auto& [key, registration] : registrations_) {
        if (key.code == kind) delivery.AddPlain(key, registration.subscriber);
      }
    }
    CNotifyPayload payload{event, text};
    for (size_t step = 0; step < delivery.StepCount(); ++step) {
      LONG stepResult = 1;
      delivery.RunStep(step, payload, text, context, stepResult);
      if (stepResult < 0) result = stepResult;
    }
  } catch (...) {
  }
  return result;
}
