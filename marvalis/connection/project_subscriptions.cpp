// The subscription maps: registering, unregistering and moving keys.
#include "connection/project_subscriptions.h"

#include <cstring>
#include <exception>
#include <new>
#include <utility>

#include "kx/thread.h"
#include "runtime/log/log_record.h"

namespace {

HRESULT FailureOf(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

// The texts' order unit by unit (a shorter text first among equal units), as their views compare.
// Keys of one table share a long head: it is passed over four units at a time.
bool TextLess(const CBstr& left, const CBstr& right) {
  const WCHAR* a = left.GetString();
  const WCHAR* b = right.GetString();
  const size_t leftLength = static_cast<size_t>(left.GetLength());
  const size_t rightLength = static_cast<size_t>(right.GetLength());
  const size_t length = leftLength < rightLength ? leftLength : rightLength;
  size_t at = 0;
  for (; at + 4 <= length; at += 4) {
    if (std::memcmp(a + at, b + at, 4 * sizeof(WCHAR)) != 0) break;
  }
  for (; at < length; ++at) {
    if (a[at] != b[at]) return a[at] < b[at];
  }
  return leftLength < rightLength;
}

}  // namespace

bool operator<(const CEntityKey& left, const CEntityKey& right) {
  if (left.code != right.code) return left.code < right.code;
  return TextLess(left.id, right.id);
}

bool operator==(const CEntityKey& left, const CEntityKey& right) {
  if (left.code != right.code || left.id.GetLength() != right.id.GetLength()) return false;
  return left.id.GetLength() == 0 || std::memcmp(left.id.GetString(), right.id.GetString(),
                     static_cast<size_t>(left.id.GetLength()) * sizeof(WCHAR)) == 0;
}

HRESULT CProjectSubscriptions::Subscribe(const CEntityKey& subscriberKey, CBase* subscriber,
                                         const CEntityKey& targetKey) {
  { CLogRecord record("CProjectData::Subscribe begin", true, true, false, this, g_pLogMQ); }
  if (!subscriber) return E_POINTER;
  // A subscriber needs a key of its own: "no key" is only a target.
  if (subscriberKey.IsNoKey()) return E_INVALIDARG;
  try {
    KxSectionLock guard(lock_);
    // One descent each: a new group takes the target, a plain key keeps its first registration.
    if (subscriberKey.IsGroup()) {
      const auto [group, added] = groups_.try_emplace(subscriberKey);
      if (added) group->second.target = targetKey;
      group->second.members.insert(subscriber);
    } else {
      registrations_.try_emplace(subscriberKey, Registration{targetKey, subscriber});
    }
    if (!targetKey.IsNoKey()) AddDependent(targetKey, subscriberKey);
  } catch (...) {
    const HRESULT failure = FailureOf(std::current_exception());
    CLogRecord record("CProjectData::Subscribe EXCEPTION", true, true, false, this, g_pLogMQ);
    record.AddError(failure, u"The subscription could not be stored.");
    return failure;
  }
  { CLogRecord record("CProjectData::Subscribe end", true, true, false, this, g_pLogMQ); }
  return S_OK;
}

void CProjectSubscriptions::Unsubscribe(const CEntityKey& subscriberKey, CBase* subscriber) {
  // The given subscriber is waited for even when nothing was registered for it any more: it may
  // have removed itself inside an OnNotify while another thread's call into it was under way.
  std::vector<CBase*> removed;
  try {
    removed.reserve(2);
    if (subscriber) removed.push_back(subscriber);
    KxSectionLock guard(lock_);
    if (subscriberKey.IsGroup()) {
      auto group = groups_.find(subscriberKey);
      if (group != groups_.end() && group->second.members.erase(subscriber) != 0) {
        CancelPendingCalls(subscriberKey, subscriber);
        if (group->second.members.empty()) {
          const CEntityKey target = group->second.target;
          groups_.erase(group);
          DropDependent(target, subscriberKey);
        }
      }
    } else {
      auto registration = registrations_.find(subscriberKey);
      if (registration != registrations_.end()) {
        // Whatever is registered under the key goes, whichever subscriber asked.
        if (registration->second.subscriber != subscriber) removed.push_back(registration->second.subscriber);
        CancelPendingCalls(subscriberKey, nullptr);
        DropDependent(registration->second.target, subscriberKey);
        registrations_.erase(registration);
      }
    }
  } catch (...) {
  }
  WaitForCallsInto(removed);
}

void CProjectSubscriptions::RemoveDependent(const CEntityKey& subscriberKey, const CEntityKey& targetKey) {
  try {
    KxSectionLock guard(lock_);
    DropDependent(targetKey, subscriberKey);
  } catch (...) {
  }
}

HRESULT CProjectSubscriptions::RenameSubscriptionKey(const CEntityKey& oldKey, const CEntityKey& newKey) {
  if (oldKey == newKey) return S_OK;
  // A group and a plain key live in different maps: one cannot become the other.
  if (oldKey.IsGroup() != newKey.IsGroup() || newKey.IsNoKey()) return E_INVALIDARG;
  // No wait for calls under way: a moved subscriber stays alive until its own Unsubscribe, which
  // waits. An entity renames its key under its own lock when it is created, while a delivery on
  // another thread may be waiting for that lock inside its OnNotify.
  HRESULT result = S_OK;
  try {
    KxSectionLock guard(lock_);
    if (oldKey.IsGroup()) {
      auto group = groups_.find(oldKey);
      if (group != groups_.end()) {
        const Group entry = group->second;
        auto [renamed, inserted] = groups_.try_emplace(newKey, entry);
        // Moved onto a group that exists: its members are joined, its target is kept.
        if (!inserted) renamed->second.members.insert(entry.members.begin(), entry.members.end());
        groups_.erase(oldKey);
        MoveDependents(entry.target, oldKey, newKey);
        for (CBase* member : entry.members) MovePendingCalls(oldKey, newKey, member);
      }
    } else {
      auto registration = registrations_.find(oldKey);
      if (registration != registrations_.end()) {
        const Registration entry = registration->second;
        MoveDependents(entry.target, oldKey, newKey);
        // The first registration of a key wins: over an existing one the moved subscriber is
        // no longer registered at all.
        const bool inserted = registrations_.try_emplace(newKey, entry).second;
        DropDependent(entry.target, oldKey);
        registrations_.erase(oldKey);
        if (inserted) {
          MovePendingCalls(oldKey, newKey, entry.subscriber);
        } else {
          CancelPendingCalls(oldKey, nullptr);
        }
      }
    }
  } catch (...) {
    result = FailureOf(std::current_exception());
  }
  return result;
}

void CProjectSubscriptions::ClearSubscriptions() {
  KxSectionLock guard(lock_);
  dependents_.clear();
  registrations_.clear();
  groups_.clear();
  std::lock_guard calls(callsLock_);
  for (PendingCall& call : calls_) {
    if (!call.calling) call.cancelled = true;
  }
}

void CProjectSubscriptions::AddDependent(const CEntityKey& target, const CEntityKey& dependent) {
  dependents_[target].insert(dependent);
}

void CProjectSubscriptions::DropDependent(const CEntityKey& target, const CEntityKey& dependent) {
  auto entry = dependents_.find(target);
  if (entry == dependents_.end()) return;
  entry->second.erase(dependent);
  if (entry->second.empty()) dependents_.erase(entry);
}

void CProjectSubscriptions::MoveDependents(const CEntityKey& target, const CEntityKey& oldKey,
                                           const CEntityKey& newKey) {
  if (!target.IsNoKey()) {
    auto entry = dependents_.find(target);
    if (entry != dependents_.end() && entry->second.erase(oldKey) != 0) entry->second.insert(newKey);
  }
  auto own = dependents_.find(oldKey);
  if (own == dependents_.end()) return;
  const std::set<CEntityKey> keys = own->second;
  dependents_[newKey].insert(keys.begin(), keys.end());
  dependents_.erase(oldKey);
  // Only what names the old key as its target follows it: a plain key subscribed a second time
  // under another target is a dependent of both, yet its target stays the first one. Groups
  // follow as well, so that a group renamed afterwards is found among its target's dependents.
  for (const CEntityKey& key : keys) {
    if (key.IsGroup()) {
      auto group = groups_.find(key);
      if (group != groups_.end() && group->second.target == oldKey) group->second.target = newKey;
    } else {
      auto registration = registrations_.find(key);
      if (registration != registrations_.end() && registration->second.target == oldKey) {
        registration->second.target = newKey;
      }
    }
  }
}

void CProjectSubscriptions::CancelPendingCalls(const CEntityKey& key, CBase* subscriber) {
  std::lock_guard calls(callsLock_);
  for (PendingCall& call : calls_) {
    if (!call.calling && call.key == key && (!subscriber || call.subscriber == subscriber)) call.cancelled = true;
  }
}

void CProjectSubscriptions::MovePendingCalls(const CEntityKey& oldKey, const CEntityKey& newKey,
                                             CBase* subscriber) {
  std::lock_guard calls(callsLock_);
  for (PendingCall& call : calls_) {
    if (!call.calling && call.key == oldKey && call.subscriber == subscriber) call.key = newKey;
  }
}

void CProjectSubscriptions::WaitForCallsInto(const std::vector<CBase*>& subscribers) {
  if (subscribers.empty()) return;
  const DWORD self = GetCurrentThreadId();
  std::unique_lock calls(callsLock_);
  const unsigned long long begunBefore = lastCallSerial_;
  // A subscriber that this thread is calling is removing itself from inside its OnNotify: waiting
  // for the other threads' calls could wait for a thread that waits for this one's lock.
  std::vector<CBase*> awaited;
  for (CBase* subscriber : subscribers) {
    bool ownCall = false;
    for (const PendingCall& call : calls_) {
      if (call.calling && call.subscriber == subscriber && call.thread == self) ownCall = true;
    }
    if (!ownCall) awaited.push_back(subscriber);
  }
  callDone_.wait(calls, [&] {
    for (const PendingCall& call : calls_) {
      if (!call.calling || call.thread == self || call.serial > begunBefore) continue;
      for (CBase* subscriber : awaited) {
        if (call.subscriber == subscriber) return false;
      }
    }
    return true;
  });
}
