/*
 * Checks two invokers that run posted work on threads of their own: TAsyncInvoker delivers
 * messages and errors to a fake owner, and TMainThreadInvoker runs and frees the invokees it is
 * given. Since delivery happens on another thread, the tests that post work wait on recorded
 * notices, shared counters or Join before comparing results. The owner's reference count and the
 * count of freed invokees show that nothing stays held afterwards.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "fake_quillon_object.h"
#include "kx/sync.h"
#include "kx/thread.h"
#include "support/thread_waiting.h"
#include "transport/invoker_async.h"
#include "transport/invoker_thread.h"
#include "support/transport_errors.h"

namespace {

using kxtest::FakeQuillonObject;
using kxtest::Notice;
using kx::test::WaitUntil;
using namespace std::chrono_literals;

TEST(AsyncInvoker, DeliversAMessageThenAnErrorInOrderOnItsOwnThread) {
  FakeQuillonObject owner;
  {
    TAsyncInvoker invoker(&owner);
    // The bytes C3 A9 are UTF-8 for U+00E9, so the notice must hold decoded UTF-16 text, not one
    // unit per byte.
    invoker.PostMessage("server says \xC3\xA9t\xC3\xA9");
    invoker.PostError(kDisconnectedByAdminCode);
    ASSERT_TRUE(owner.WaitForNotices(Notice::FuncFinished, 1, 10s));
    const auto notices = owner.Notices();
    ASSERT_EQ(notices.size(), 3u);  // message, disconnected mark, data available
    EXPECT_EQ(notices[0].kind, Notice::Message);
    EXPECT_EQ(notices[0].text, u"server says \u00e9t\u00e9");
    // The notice at index 1 is the disconnected mark, covered by Disconnected() below; the error
    // code arrives in the number of the last notice.
    EXPECT_EQ(notices[2].kind, Notice::FuncFinished);
    EXPECT_EQ(notices[2].number, kDisconnectedByAdminCode);
    EXPECT_TRUE(owner.Disconnected());
    for (const Notice& notice : notices) {
      EXPECT_NE(notice.threadId, GetCurrentThreadId()) << "never on the posting thread";
      EXPECT_EQ(notice.threadId, invoker.InvokerThreadId());
    }
  }
  EXPECT_EQ(owner.References(), 1u) << "the invoker and its invokees release the owner";
}

TEST(AsyncInvoker, MakesNoThreadWhenNothingWasPosted) {
  FakeQuillonObject owner;
  {
    TAsyncInvoker invoker(&owner);
    EXPECT_FALSE(invoker.HasInvokerThread());
    // One reference is the test's own, the other is held by the invoker even while it has no
    // thread.
    EXPECT_EQ(owner.References(), 2u);
  }
  EXPECT_EQ(owner.References(), 1u);
  EXPECT_TRUE(owner.Notices().empty());
}

TEST(AsyncInvoker, InvokersOfTwoObjectsDoNotTakeEachOthersWakeUps) {
  // With one wake-up shared by all invokers, a post to one could wake the other and wait 20 s.
  FakeQuillonObject first, second;
  TAsyncInvoker a(&first), b(&second);
  for (int round = 0; round < 20; ++round) {
    a.PostMessage("a" + std::to_string(round));
    b.PostMessage("b" + std::to_string(round));
    // The count is cumulative: round 0 waits for one message, round 19 for twenty. The 5 s limit
    // is shorter than the 20 s above, so a stolen wake-up fails the round instead of only slowing
    // it.
    ASSERT_TRUE(first.WaitForNotices(Notice::Message, round + 1, 5s)) << "round " << round;
    ASSERT_TRUE(second.WaitForNotices(Notice::Message, round + 1, 5s)) << "round " << round;
  }
  const auto messages = first.NoticesOf(Notice::Message);
  ASSERT_EQ(messages.size(), 20u);
  for (int round = 0; round < 20; ++round) {
    const std::string expected = "a" + std::to_string(round);
    EXPECT_EQ(messages[round].text, std::u16string(expected.begin(), expected.end()));
  }
}

// An invokee that counts its runs and its destruction, and may fail or terminate its invoker.
class CountingInvokee : public TInvokee {
 public:
  struct Counts {
    std::atomic<int> runs{0};
    std::atomic<int> freed{0};
    std::vector<int> order;
    std::mutex lock;
  };
  // Counts and the terminate target are borrowed and must outlive the invokee; the tests declare
  // the counts ahead of the invoker, so they are destroyed after it.
  CountingInvokee(Counts& counts, int id, TMainThreadInvoker* terminate = nullptr, bool fail = false)
      : counts_(counts), id_(id), terminate_(terminate), fail_(fail) {}
  ~CountingInvokee() override { ++counts_.freed; }
  void Invoke() override {
    // The run is recorded before terminating or throwing, so a failing invokee still appears in
    // runs and order.
    ++counts_.runs;
    {
      std::lock_guard lock(counts_.lock);
      counts_.order.push_back(id_);
    }
    if (terminate_) terminate_->Terminate();
    if (fail_) throw std::runtime_error("invokee failed");
  }
  std::u16string_view ClassName() const override { return u"CountingInvokee"; }

 private:
  Counts& counts_;
  int id_;
  TMainThreadInvoker* terminate_;
  bool fail_;
};

TEST(MainThreadInvoker, RunsInvokeesInOrderAndGoesOnAfterAFailure) {
  CountingInvokee::Counts counts;
  auto invoker = TMainThreadInvoker::Create();
  for (int id = 0; id < 5; ++id) invoker->Enqueue(std::make_unique<CountingInvokee>(counts, id, nullptr, id == 1));
  // The destructor raises freed after Invoke has returned or thrown, so at five no invokee can
  // still be appending to order, which is then read without the lock.
  ASSERT_TRUE(WaitUntil([&] { return counts.freed == 5; }));
  EXPECT_EQ(counts.runs, 5);
  EXPECT_EQ(counts.order, (std::vector<int>{0, 1, 2, 3, 4}));
  invoker->Terminate();
  EXPECT_TRUE(invoker->Join(10000));
}

TEST(MainThreadInvoker, FreesWithoutRunningWhatIsQueuedOnceTerminated) {
  CountingInvokee::Counts counts;
  auto invoker = TMainThreadInvoker::Create();
  // The first invokee terminates the invoker: the two queued with it are freed unrun.
  invoker->Enqueue(std::make_unique<CountingInvokee>(counts, 0, invoker.get()));
  ASSERT_TRUE(WaitUntil([&] { return invoker->Terminated(); }));
  invoker->Enqueue(std::make_unique<CountingInvokee>(counts, 1));
  EXPECT_TRUE(invoker->Join(10000));
  EXPECT_EQ(counts.runs, 1);
  EXPECT_EQ(counts.freed, 2) << "an invokee queued after the termination is freed at once";
}

TEST(MainThreadInvoker, TerminationStopsTheRestOfABatch) {
  CountingInvokee::Counts counts;
  auto invoker = TMainThreadInvoker::Create();
  invoker->Enqueue(std::make_unique<CountingInvokee>(counts, 0));
  invoker->Enqueue(std::make_unique<CountingInvokee>(counts, 1, invoker.get()));
  // The thread may reach invokee 1 before or after these two are queued. Either way they must not
  // run, and freed is complete only once the invoker itself is destroyed.
  invoker->Enqueue(std::make_unique<CountingInvokee>(counts, 2));
  invoker->Enqueue(std::make_unique<CountingInvokee>(counts, 3));
  EXPECT_TRUE(invoker->Join(10000));
  invoker.reset();  // what the thread left queued goes with the invoker
  EXPECT_EQ(counts.freed, 4);
  EXPECT_LE(counts.runs, 2) << "nothing runs after the invokee that terminated the invoker";
  EXPECT_GE(counts.runs, 1);
}

}  // namespace
