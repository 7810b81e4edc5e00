// The change subscriptions across threads: a delivery calls its receivers outside the project
// data's lock, so a thread holding a receiver's own lock can still subscribe and notify; removing
// a subscriber waits for a call into it on another thread, except from inside its own OnNotify;
// and subscribers that come and go while others deliver are never called after they went away.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "connection/project_data.h"
#include "subscriber_double.h"

namespace subs_test {
namespace {

using namespace std::chrono_literals;

constexpr LONG kGroup = CEntityKey::kGroupKeyFlag;
const CEntityKey kNoTarget(CEntityKey::kNoKey, CBstr());

// Spins (yielding) until the condition holds. A condition that does not come true in time means
// the threads are stuck on each other's locks; they cannot be joined, so the program stops.
template <class Condition>
void AwaitOrStop(Condition condition, const char* what) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << what << " did not complete: the threads wait for each other";
      std::_Exit(1);
    }
    std::this_thread::yield();
  }
}

LONG Deliver(CProjectData& data, const CEntityKey& key) {
  CBstr text;
  return data.NotifySubscribers(key.code, key.id, 1, text, nullptr);
}

TEST(SubscriptionsThreadTest, AReceiversLockHolderSubscribesAndNotifiesWhileAnotherThreadDeliversToIt) {
  constexpr int kRounds = 2000;
  CProjectData data{CBstr()};
  Subscriber a("a"), third("third"), added("added"), first("first");
  const CEntityKey target(2, CBstr(u"T")), keyA(2, CBstr(u"A")), keyThird(2, CBstr(u"C"));
  ASSERT_EQ(data.Subscribe(keyA, &a, target), S_OK);
  ASSERT_EQ(data.Subscribe(keyThird, &third, kNoTarget), S_OK);
  // A group dependent of the target, reached before A: when it runs, thread 2's delivery is under
  // way and A is next.
  ASSERT_EQ(data.Subscribe(CEntityKey(1 + kGroup, CBstr()), &first, target), S_OK);

  std::atomic<int> aLocked{-1}, delivering{-1}, done1{-1}, done2{-1};
  first.action = [&](CNotifyPayload&) { delivering = delivering + 1; };

  std::thread thread1([&] {
    for (int i = 0; i < kRounds; ++i) {
      a.LockOwn();
      aLocked = i;
      AwaitOrStop([&] { return delivering == i; }, "thread 2's delivery");
      data.Subscribe(CEntityKey(3, CBstr(i)), &added, keyA);
      Deliver(data, keyThird);
      a.UnlockOwn();
      done1 = i;
      AwaitOrStop([&] { return done2 == i; }, "thread 2's round");
    }
  });
  std::thread thread2([&] {
    for (int i = 0; i < kRounds; ++i) {
      AwaitOrStop([&] { return aLocked == i; }, "thread 1's lock");
      CBstr text;
      data.NotifyDependents(target, 1, text, nullptr);
      done2 = i;
      AwaitOrStop([&] { return done1 == i; }, "thread 1's round");
    }
  });
  thread1.join();
  thread2.join();

  EXPECT_EQ(a.calls, kRounds);
  EXPECT_EQ(third.calls, kRounds);
  // Every key thread 1 subscribed depends on A.
  CBstr text;
  EXPECT_EQ(data.NotifyDependents(keyA, 1, text, nullptr), 1);
  EXPECT_EQ(added.calls, kRounds);
}

TEST(SubscriptionsThreadTest, UnsubscribeReturnsOnlyAfterTheCallIntoTheSubscriberReturned) {
  CProjectData data{CBstr()};
  Subscriber a("a");
  const CEntityKey keyA(2, CBstr(u"A"));
  ASSERT_EQ(data.Subscribe(keyA, &a, CEntityKey(2, CBstr(u"T"))), S_OK);

  std::atomic<bool> inside{false}, gate{false}, unsubscribing{false};
  std::atomic<int> sequence{0}, callReturned{0}, unsubscribeReturned{0};
  a.action = [&](CNotifyPayload&) {
    inside = true;
    AwaitOrStop([&] { return gate.load(); }, "the gate");
    callReturned = ++sequence;
  };
  std::thread deliverer([&] { Deliver(data, keyA); });
  AwaitOrStop([&] { return inside.load(); }, "the delivery into A");
  std::thread remover([&] {
    unsubscribing = true;
    data.Unsubscribe(keyA, &a);
    unsubscribeReturned = ++sequence;
  });
  AwaitOrStop([&] { return unsubscribing.load(); }, "the removal");
  // Time enough for a removal that does not wait to return: the lock it needs is free.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(unsubscribeReturned, 0);
  gate = true;
  deliverer.join();
  remover.join();
  EXPECT_GT(unsubscribeReturned, callReturned);
  EXPECT_EQ(Deliver(data, keyA), 1);
  EXPECT_EQ(a.calls, 1);
}

TEST(SubscriptionsThreadTest, AReceiverUnsubscribingItselfDoesNotWaitForAnotherThreadsCallIntoIt) {
  // Thread 1 is inside A's OnNotify, holding A's lock; thread 2's call into A waits for that lock.
  // Were the removal to wait for thread 2's call, neither thread could go on.
  CProjectData data{CBstr()};
  Subscriber a("a");
  const CEntityKey keyA(2, CBstr(u"A")), group(7 + kGroup, CBstr());
  ASSERT_EQ(data.Subscribe(keyA, &a, kNoTarget), S_OK);
  ASSERT_EQ(data.Subscribe(group, &a, kNoTarget), S_OK);
  std::atomic<bool> removedItself{false};
  std::atomic<int> firstCall{1};
  a.action = [&](CNotifyPayload&) {
    if (firstCall.exchange(0) != 1) return;
    AwaitOrStop([&] { return a.entered.load() == 2; }, "thread 2's call into A");
    data.Unsubscribe(keyA, &a);
    data.RenameSubscriptionKey(group, CEntityKey(7 + kGroup, CBstr(u"1")));
    removedItself = true;
  };
  std::atomic<bool> done1{false}, done2{false};
  std::thread thread1([&] {
    Deliver(data, keyA);
    done1 = true;
  });
  AwaitOrStop([&] { return a.entered.load() == 1; }, "thread 1's call into A");
  std::thread thread2([&] {
    Deliver(data, group);
    done2 = true;
  });
  AwaitOrStop([&] { return done1.load() && done2.load(); }, "both deliveries");
  thread1.join();
  thread2.join();
  EXPECT_TRUE(removedItself);
  EXPECT_EQ(a.calls, 2);
  EXPECT_EQ(Deliver(data, keyA), 1);
  EXPECT_EQ(Deliver(data, CEntityKey(7 + kGroup, CBstr(u"1"))), 0);
  EXPECT_EQ(a.calls, 3);
}

TEST(SubscriptionsThreadTest, TheReceiversLockHolderRenamesItsKeyWhileAnotherThreadsCallWaitsForThatLock) {
  // A created entity moves to its new key under its own lock, while a delivery on another thread
  // is inside its OnNotify waiting for that lock. Were the rename to wait for that call, neither
  // thread could go on.
  CProjectData data{CBstr()};
  Subscriber a("a");
  const CEntityKey temporary(2, CBstr(u"-10")), assigned(2, CBstr(u"17"));
  ASSERT_EQ(data.Subscribe(temporary, &a, kNoTarget), S_OK);
  std::atomic<bool> locked{false}, renamed{false}, delivered{false};
  std::atomic<HRESULT> renameResult{E_FAIL};
  std::thread poster([&] {
    a.LockOwn();
    locked = true;
    AwaitOrStop([&] { return a.entered.load() == 1; }, "the delivery into A");
    renameResult = data.RenameSubscriptionKey(temporary, assigned);
    renamed = true;
    a.UnlockOwn();
  });
  AwaitOrStop([&] { return locked.load(); }, "A's lock");
  std::thread deliverer([&] {
    Deliver(data, temporary);
    delivered = true;
  });
  AwaitOrStop([&] { return renamed.load() && delivered.load(); }, "the rename and the delivery");
  poster.join();
  deliverer.join();
  EXPECT_EQ(renameResult.load(), S_OK);
  EXPECT_EQ(a.calls, 1);
  // Nobody answers under the old key any more (1); the new one reaches A.
  EXPECT_EQ(Deliver(data, temporary), 1);
  EXPECT_EQ(a.calls, 1);
  EXPECT_EQ(Deliver(data, assigned), 0);
  EXPECT_EQ(a.calls, 2);
}

TEST(SubscriptionsThreadTest, SubscribersThatComeAndGoAreNeverCalledAfterTheyWent) {
  // Each churner makes a subscriber, registers it plainly and in a group, lets the deliverers
  // reach it, unsubscribes and deletes it; under the address sanitizer a call after the removal
  // is a use after free. One of each pair of subscribers removes itself from inside its OnNotify.
  constexpr int kRounds = 1500;
  constexpr int kChurners = 2;
  CProjectData data{CBstr()};
  const CEntityKey target(2, CBstr(u"T"));
  std::atomic<int> churnersDone{0};
  std::atomic<long> delivered{0};

  auto churn = [&](int index) {
    for (int i = 0; i < kRounds; ++i) {
      const CEntityKey plain(3, CBstr(index * kRounds + i));
      const CEntityKey group(4 + kGroup, CBstr(index));
      auto kept = std::make_unique<Subscriber>("kept");
      auto leaving = std::make_unique<Subscriber>("leaving");
      const CEntityKey leavingKey(5, CBstr(index * kRounds + i));
      Subscriber* self = leaving.get();
      leaving->action = [&data, leavingKey, self](CNotifyPayload&) { data.Unsubscribe(leavingKey, self); };
      data.Subscribe(plain, kept.get(), target);
      data.Subscribe(group, kept.get(), target);
      data.Subscribe(leavingKey, leaving.get(), target);
      for (int spin = 0; spin < 20 && kept->calls == 0; ++spin) std::this_thread::yield();
      data.Unsubscribe(group, kept.get());
      data.Unsubscribe(plain, kept.get());
      data.Unsubscribe(leavingKey, leaving.get());
      delivered += kept->calls + leaving->calls;
    }
    ++churnersDone;
  };
  auto deliver = [&] {
    while (churnersDone < kChurners) {
      CBstr text;
      data.NotifyDependents(target, 1, text, nullptr);
      data.NotifyAllOfKind(3, 1, text, nullptr);
      data.NotifySubscribers(4 + kGroup, CBstr(0), 1, text, nullptr);
      std::this_thread::yield();
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < kChurners; ++i) threads.emplace_back(churn, i);
  for (int i = 0; i < 3; ++i) threads.emplace_back(deliver);
  for (std::thread& thread : threads) thread.join();
  EXPECT_GT(delivered.load(), 0);
  CBstr text;
  EXPECT_EQ(data.NotifyDependents(target, 1, text, nullptr), 1);
}

}  // namespace
}  // namespace subs_test
