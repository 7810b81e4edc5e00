// The change subscriptions of one project: entity data objects, factories and folders tell each
// other about changes by key, without holding references to each other. Each object registers
// under a key that names it and, optionally, under the key of the object it depends on (its
// owner or parent); a sender delivers an event to the object registered under a key, to the
// target a key depends on, to everything that depends on a key, or to every object of one kind.
//
// Threads and locks. The maps are guarded by the project data's lock (re-entrant), taken by every
// operation for its bookkeeping only: a delivery collects its receivers under the lock and calls
// them after releasing it, so a receiver may take its own lock (an entity's) and call back into
// the subscriptions from any thread; callers must not hold the project data's lock while they
// deliver. The maps hold plain pointers, so Unsubscribe returns only when the calls that
// deliveries on other threads had begun into the subscriber it removes have returned; a delivery
// that had collected a receiver before it was removed skips it. Called from inside the
// subscriber's own OnNotify it returns at once. Because it may wait, call it without holding a lock
// that the subscriber's OnNotify takes (except from inside that OnNotify). RenameSubscriptionKey
// never waits: it may be called under the subscriber's own lock.
#pragma once

#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "kx/sync.h"
#include "runtime/containers/lockable.h"
#include "runtime/strings/cbstr.h"

class CRemApiLinkXPtr;

// The key of a subscription: an entity type number (with kGroupKeyFlag for a key that names a
// group of objects registered together, such as a factory's) and an id text. Ordered by code
// (signed), then by id compared case-sensitively unit by unit.
struct CEntityKey {
  // Added to an entity type number for a group key.
  static constexpr LONG kGroupKeyFlag = 0x8000;
  // The code of "no key": a subscriber without a target uses it as its target key.
  static constexpr LONG kNoKey = -1;

  LONG code = kNoKey;
  CBstr id;

  CEntityKey() = default;
  CEntityKey(LONG keyCode, const CBstr& keyId) : code(keyCode), id(keyId) {}

  bool IsGroup() const { return code >= 0 && (code & kGroupKeyFlag) != 0; }
  bool IsNoKey() const { return code == kNoKey; }

  friend bool operator<(const CEntityKey& left, const CEntityKey& right);
  friend bool operator==(const CEntityKey& left, const CEntityKey& right);
};

// The subscriber's entry point is CBase::OnNotify(payload, context): the payload is {event; text},
// the text may be replaced by the receiver and is copied back to the sender's text after each
// call; the context pointer is passed through unchanged.
class CProjectSubscriptions {
 public:
  // lock: the project data's lock; it need not be initialised yet, only before the first call.
  explicit CProjectSubscriptions(CRITICAL_SECTION& lock) : lock_(lock) {}
  CProjectSubscriptions(const CProjectSubscriptions&) = delete;
  CProjectSubscriptions& operator=(const CProjectSubscriptions&) = delete;

  // Registers the subscriber under its key: a group key adds it to the group (once), a plain key
  // keeps its first registration. Unless the target has code -1 the key becomes one of the
  // target's dependents. E_POINTER for a null subscriber; a failure is logged and answered
  // (E_OUTOFMEMORY, E_FAIL) with whatever was registered so far left in place.
  HRESULT Subscribe(const CEntityKey& subscriberKey, CBase* subscriber, const CEntityKey& targetKey);
  // Removes a registration: of a group key only the given subscriber (the group and its
  // dependents entry go with the last one); of a plain key whatever is registered under it.
  // Returns when the calls that other threads had begun into the given subscriber (and into the
  // one removed) have returned.
  void Unsubscribe(const CEntityKey& subscriberKey, CBase* subscriber);
  // Removes the key from the target's dependents only.
  void RemoveDependent(const CEntityKey& subscriberKey, const CEntityKey& targetKey);
  // Moves everything known under the old key to the new one: the registration or group, its place
  // among its target's dependents, and its own dependents (whose plain registrations then name the
  // new key as their target). A group moved onto an existing group joins it.
  HRESULT RenameSubscriptionKey(const CEntityKey& oldKey, const CEntityKey& newKey);

  // Delivers to what is registered under {code, id}: a group's members in order, stopping at the
  // first negative result (that result, else the last one, 0 for an unknown group); a plain key's
  // subscriber (its result, 1 when nothing is registered).
  LONG NotifySubscribers(LONG code, const CBstr& id, LONG event, CBstr& text, CRemApiLinkXPtr* context);
  // Delivers to the target of the key's plain registration; 1 when the key has none.
  LONG NotifyTarget(const CEntityKey& subscriberKey, LONG event, CBstr& text, CRemApiLinkXPtr* context);
  // Delivers to the key's dependents: first its group dependents in key order (each group as
  // above), then its plain ones. The result is 1, or the latest negative group result; the plain
  // dependents are called whatever the groups answered and their results are not used.
  LONG NotifyDependents(const CEntityKey& targetKey, LONG event, CBstr& text, CRemApiLinkXPtr* context);
  // NotifyDependents restricted to the dependents whose code equals kind (-1: all).
  LONG NotifyDependentsOfKind(const CEntityKey& targetKey, LONG kind, LONG event, CBstr& text,
                              CRemApiLinkXPtr* context);
  // Delivers to every plain registration whose code equals kind, in key order; the last negative
  // result, else 0.
  LONG NotifyAllOfKind(LONG kind, LONG event, CBstr& text, CRemApiLinkXPtr* context);

  // Empties the three maps; deliveries under way skip the receivers they have not called yet.
  void ClearSubscriptions();

 private:
  struct Registration {
    CEntityKey target;
    CBase* subscriber = nullptr;
  };
  struct Group {
    std::set<CBase*> members;
    CEntityKey target;
  };
  class Delivery;
  friend class Delivery;

  // Under the project data's lock.
  void AddDependent(const CEntityKey& target, const CEntityKey& dependent);
  void DropDependent(const CEntityKey& target, const CEntityKey& dependent);
  void MoveDependents(const CEntityKey& target, const CEntityKey& oldKey, const CEntityKey& newKey);
  // Collects what a delivery to the key reaches into the delivery.
  void CollectKey(const CEntityKey& key, Delivery& delivery);
  LONG DeliverToDependents(const CEntityKey& targetKey, LONG kind, LONG event, CBstr& text,
                           CRemApiLinkXPtr* context);

  // The bookkeeping of deliveries: every receiver a delivery collected, until it was called.
  struct PendingCall {
    CEntityKey key;
    CBase* subscriber = nullptr;
    DWORD thread = 0;
    bool calling = false;
    bool cancelled = false;
    // Numbers the calls in the order they began.
    unsigned long long serial = 0;
  };
  // Under the project data's lock: the pending calls of the key (of one subscriber, or of any
  // when subscriber is null) are skipped, or move to the new key.
  void CancelPendingCalls(const CEntityKey& key, CBase* subscriber);
  void MovePendingCalls(const CEntityKey& oldKey, const CEntityKey& newKey, CBase* subscriber);
  // Without the project data's lock: waits until the calls into the subscribers that other
  // threads had begun by now have returned (later calls reach them through keys they are still
  // registered under); a subscriber that the calling thread is itself calling is not waited for.
  void WaitForCallsInto(const std::vector<CBase*>& subscribers);

  CRITICAL_SECTION& lock_;
  // target key -> the keys that depend on it.
  std::map<CEntityKey, std::set<CEntityKey>> dependents_;
  // plain key -> its registration.
  std::map<CEntityKey, Registration> registrations_;
  // group key -> its members and target.
  std::map<CEntityKey, Group> groups_;

  // A leaf lock: nothing is called while it is held.
  std::mutex callsLock_;
  std::condition_variable callDone_;
  std::list<PendingCall> calls_;
  unsigned long long lastCallSerial_ = 0;
};
