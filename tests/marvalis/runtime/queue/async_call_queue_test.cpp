// The asynchronous call queue: order of calls, removal, copies of the arguments, references of
// the targets, the cooperative stop with its report of calls not run, and the process's queue.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "kx/bstr.h"
#include "kx/codepage.h"
#include "kx/debugout.h"
#include "kx/thread.h"
#include "kx/variant.h"
#include "runtime/queue/async_call_queue.h"
#include "support/debug_output_capture.h"
#include "support/com_text.h"

namespace {

using kx::test::DebugOutputCapture;

constexpr auto kPatience = std::chrono::seconds(20);  // only reached when something is broken

// What a target saw of one call.
struct SeenCall {
  std::string target;
  LONG kind;
  std::u16string text;
  // Kept beside the text so that a null BSTR can be told from an empty one.
  bool nullText;
  std::u16string value;
  // Set only by a call that saw the stop request; the default lets the other fields be initialised
  // without it.
  bool cancelled = false;
};

// The calls all targets of one test saw, in order, with a wait for a number of them.
class Journal {
 public:
  // Called on the queue's worker thread while the test waits on its own, hence the lock and the
  // notification.
  void Add(const SeenCall& call) {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.push_back(call);
    changed_.notify_all();
  }
  // Waits for at least `count` calls, so calls that came in before the wait count too. False means
  // that the time ran out.
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, kPatience, [&] { return calls_.size() >= count; });
  }
  // Hands out a copy, which the test can examine without the lock while further calls arrive.
  std::vector<SeenCall> Calls() {
    std::lock_guard<std::mutex> guard(lock_);
    return calls_;
  }
  // Takes no lock itself: Calls() does, and locking the same std::mutex twice on one thread is not
  // allowed.
  std::vector<std::u16string> Texts() {
    std::vector<std::u16string> texts;
    for (const SeenCall& call : Calls()) texts.push_back(call.text);
    return texts;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<SeenCall> calls_;
};

// A one-shot gate a call can be held at.
class Gate {
 public:
  // The flag stays set, so opening the gate before the call gets to it is not lost.
  void Open() {
    std::lock_guard<std::mutex> guard(lock_);
    open_ = true;
    changed_.notify_all();
  }
  // Signals from inside the call that it is running. A test waits for this before it posts more,
  // and then knows that the later calls stay queued behind it.
  void MarkReached() {
    std::lock_guard<std::mutex> guard(lock_);
    reached_ = true;
    changed_.notify_all();
  }
  bool WaitReached() {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, kPatience, [&] { return reached_; });
  }
  // Gives up after kPatience without reporting it, so a test that never opens the gate does not
  // hold the worker forever.
  void WaitOpen() {
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait_for(guard, kPatience, [&] { return open_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool open_ = false;
  bool reached_ = false;
};

// What a FakeTarget does with its next call. The choice serves one call and then falls back to
// record.
enum class Behaviour { record, holdAtGate, waitForStop, throwException };

// A call target that lives in the test, not on the heap: Release only counts down and never
// deletes. The count starts at 1 for the test itself, so a return to 1 shows that the queue has
// let go of its references.
class FakeTarget : public IResultAsyncOperation {
 public:
  FakeTarget(std::string name, Journal& journal) : name_(std::move(name)), journal_(journal) {}

  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid != KxIidOf<IUnknown>() && iid != IID_IResultAsyncOperation) return E_NOINTERFACE;
    *out = this;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++references; }
  ULONG Release() override { return --references; }

  // Runs on the worker thread. The call enters the journal only when its behaviour is finished, so
  // a call held at the gate is not seen by Journal::WaitFor until the gate opens.
  HRESULT RunAsyncOperation(LONG kind, BSTR text, VARIANT value) override {
    SeenCall seen{name_, kind, kxtest::Text(text), text == nullptr, u""};
    if (value.vt == VT_BSTR && value.bstrVal) seen.value = value.bstrVal;
    // Reading and resetting in one step leaves the following calls of this target with plain
    // recording.
    const Behaviour behaviour = next.exchange(Behaviour::record);
    if (behaviour == Behaviour::holdAtGate) {
      gate.MarkReached();
      gate.WaitOpen();
    } else if (behaviour == Behaviour::waitForStop) {
      gate.MarkReached();
      // A cancellable operation: it sleeps until the queue asks its thread to stop.
      while (!KxThreadStopRequested()) Sleep(60000);
      seen.cancelled = true;
    } else if (behaviour == Behaviour::throwException) {
      // Journalled here because the throw skips the common Add below.
      journal_.Add(seen);
      throw std::runtime_error("operation failed");
    }
    journal_.Add(seen);
    return S_OK;
  }

  // Atomic because the test reads the count while the worker may be changing it.
  std::atomic<ULONG> references{1};
  std::atomic<Behaviour> next{Behaviour::record};
  Gate gate;

 private:
  std::string name_;
  Journal& journal_;
};

// Posts one call with an empty VARIANT and frees its own copy of the text at once, so the queue
// must have taken a copy by the time Post returns. A null text is passed on as a null BSTR.
HRESULT PostText(CAsyncCallQueue& queue, FakeTarget* target, const char16_t* text, LONG kind = kAsyncCallUpload) {
  BSTR copy = text ? SysAllocString(text) : nullptr;
  VARIANT value;
  VariantInit(&value);
  const HRESULT hr = queue.Post(kind, copy, value, target);
  SysFreeString(copy);
  return hr;
}

TEST(AsyncCallQueueTest, PostRightAfterStartIsRun) {
  Journal journal;
  FakeTarget target("a", journal);
  CAsyncCallQueue queue;
  ASSERT_EQ(queue.Start(), S_OK);
  // A second Start changes nothing and says so with S_FALSE.
  EXPECT_EQ(queue.Start(), S_FALSE);
  ASSERT_EQ(PostText(queue, &target, u"C:\\results\\1"), S_OK);
  ASSERT_TRUE(journal.WaitFor(1));
  const SeenCall call = journal.Calls()[0];
  EXPECT_EQ(call.kind, kAsyncCallUpload);
  EXPECT_EQ(call.text, u"C:\\results\\1");
  const CAsyncCallQueue::StopResult stopped = queue.Stop(5000);
  EXPECT_TRUE(stopped.workerEnded);
  EXPECT_TRUE(stopped.notRun.empty());
  // Checked after Stop because the journal entry is made inside the call, while the worker still
  // holds its reference.
  EXPECT_EQ(target.references, 1u);
}

TEST(AsyncCallQueueTest, CallsPostedWhileTheWorkerIsBusyRunInPostingOrder) {
  Journal journal;
  FakeTarget first("first", journal);
  FakeTarget other("other", journal);
  CAsyncCallQueue queue;
  ASSERT_EQ(queue.Start(), S_OK);
  first.next = Behaviour::holdAtGate;
  ASSERT_EQ(PostText(queue, &first, u"hold"), S_OK);
  // Without this wait the worker might not have reached the gate yet, and the counts below would
  // depend on timing.
  ASSERT_TRUE(first.gate.WaitReached());
  ASSERT_EQ(PostText(queue, &other, u"one", kAsyncCallDownload), S_OK);
  ASSERT_EQ(PostText(queue, &first, u"two", kAsyncCallClean), S_OK);
  ASSERT_EQ(PostText(queue, &other, u"three"), S_OK);
  // 1 for the test, 1 for the running "hold" and 1 for the queued "two"; "one" and "three" belong
  // to the other target.
  EXPECT_EQ(first.references, 3u) << "the running call and a queued one hold a reference each";
  first.gate.Open();
  ASSERT_TRUE(journal.WaitFor(4));
  EXPECT_EQ(journal.Texts(), (std::vector<std::u16string>{u"hold", u"one", u"two", u"three"}));
  const std::vector<SeenCall> calls = journal.Calls();
  EXPECT_EQ(calls[1].kind, kAsyncCallDownload);
  EXPECT_EQ(calls[2].kind, kAsyncCallClean);
  EXPECT_EQ(calls[2].target, "first");
  queue.Stop(5000);
  EXPECT_EQ(first.references, 1u);
  EXPECT_EQ(other.references, 1u);
}

TEST(AsyncCallQueueTest, RemoveDropsQueuedCallsOfItsTargetOnly) {
  Journal journal;
  FakeTarget cancelled("cancelled", journal);
  FakeTarget kept("kept", journal);
  CAsyncCallQueue queue;
  ASSERT_EQ(queue.Start(), S_OK);
  cancelled.next = Behaviour::holdAtGate;
  ASSERT_EQ(PostText(queue, &cancelled, u"running"), S_OK);
  ASSERT_TRUE(cancelled.gate.WaitReached());
  ASSERT_EQ(PostText(queue, &cancelled, u"dropped 1"), S_OK);
  ASSERT_EQ(PostText(queue, &kept, u"kept"), S_OK);
  ASSERT_EQ(PostText(queue, &cancelled, u"dropped 2"), S_OK);
  // Takes out both queued calls of this target although one for another target stands between
  // them. The count goes from 4 to 2: the test's own reference and the running call's.
  EXPECT_EQ(queue.Remove(&cancelled), 2u);
  EXPECT_EQ(queue.Remove(&cancelled), 0u);
  EXPECT_EQ(queue.Remove(nullptr), 0u);
  EXPECT_EQ(cancelled.references, 2u) << "only the running call still holds the target";
  cancelled.gate.Open();
  ASSERT_TRUE(journal.WaitFor(2));
  queue.Stop(5000);
  EXPECT_EQ(journal.Texts(), (std::vector<std::u16string>{u"running", u"kept"}));
  EXPECT_EQ(cancelled.references, 1u);
}

TEST(AsyncCallQueueTest, ArgumentsAreCopied) {
  Journal journal;
  FakeTarget target("a", journal);
  CAsyncCallQueue queue;
  ASSERT_EQ(queue.Start(), S_OK);
  target.next = Behaviour::holdAtGate;
  ASSERT_EQ(PostText(queue, &target, u"first"), S_OK);
  ASSERT_TRUE(target.gate.WaitReached());
  {
    // SysAllocString stops at the first NUL, so the text that is posted, and expected below, ends
    // after "with".
    BSTR text = SysAllocString(u"C:\\path with\0nul");
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(u"value text");
    // The worker is held at the gate, so this call cannot run before the originals are freed. A
    // queue that kept the caller's pointers would read released memory.
    ASSERT_EQ(queue.Post(kAsyncCallDownload, text, value, &target), S_OK);
    // The caller's copies are gone before the call runs.
    SysFreeString(text);
    VariantClear(&value);
  }
  ASSERT_EQ(PostText(queue, &target, nullptr, kAsyncCallClean), S_OK);
  target.gate.Open();
  ASSERT_TRUE(journal.WaitFor(3));
  const std::vector<SeenCall> calls = journal.Calls();
  EXPECT_EQ(calls[1].text, u"C:\\path with");
  EXPECT_EQ(calls[1].value, u"value text");
  EXPECT_FALSE(calls[1].nullText);
  EXPECT_TRUE(calls[2].nullText) << "a clean-up has no text";
  queue.Stop(5000);
}

TEST(AsyncCallQueueTest, PostsThatAreNotQueued) {
  Journal journal;
  FakeTarget target("a", journal);
  CAsyncCallQueue queue;
  // Each state has its own answer: E_UNEXPECTED before Start, S_FALSE for a null target and
  // E_ABORT after Stop.
  EXPECT_EQ(PostText(queue, &target, u"early"), E_UNEXPECTED);
  ASSERT_EQ(queue.Start(), S_OK);
  EXPECT_EQ(PostText(queue, nullptr, u"nobody"), S_FALSE);
  queue.Stop(5000);
  // Created after the stop, so the single line expected below can only come from the late post.
  DebugOutputCapture capture;
  EXPECT_EQ(PostText(queue, &target, u"late"), E_ABORT);
  EXPECT_EQ(target.references, 1u);
  ASSERT_EQ(capture.Lines().size(), 1u);
  EXPECT_NE(capture.Lines()[0].find(u"'late'"), std::u16string::npos);
  // Stopping is final: the same object cannot be started again.
  EXPECT_EQ(queue.Start(), E_ABORT);
  EXPECT_TRUE(journal.Calls().empty());
}

TEST(AsyncCallQueueTest, StopCancelsTheRunningCallAndReportsTheQueuedOnes) {
  Journal journal;
  FakeTarget target("a", journal);
  CAsyncCallQueue queue;
  ASSERT_EQ(queue.Start(), S_OK);
  target.next = Behaviour::waitForStop;
  ASSERT_EQ(PostText(queue, &target, u"running"), S_OK);
  ASSERT_TRUE(target.gate.WaitReached());
  ASSERT_EQ(PostText(queue, &target, u"queued 1", kAsyncCallDownload), S_OK);
  ASSERT_EQ(PostText(queue, &target, u"queued 2", kAsyncCallClean), S_OK);

  DebugOutputCapture capture;
  // The running call sleeps 60 seconds at a time but the limit here is 10, so the worker can only
  // end in time if the stop request cuts the sleep short.
  const CAsyncCallQueue::StopResult stopped = queue.Stop(10000);
  EXPECT_TRUE(stopped.workerEnded);
  ASSERT_EQ(stopped.notRun.size(), 2u);
  EXPECT_EQ(stopped.notRun[0].kind, kAsyncCallDownload);
  EXPECT_EQ(stopped.notRun[0].text, u"queued 1");
  EXPECT_EQ(stopped.notRun[1].kind, kAsyncCallClean);
  EXPECT_EQ(stopped.notRun[1].text, u"queued 2");
  const std::vector<std::u16string> lines = capture.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], u"Asynchronous call not run, the queue has stopped: kind 2, text 'queued 1'");

  const std::vector<SeenCall> calls = journal.Calls();
  ASSERT_EQ(calls.size(), 1u) << "no queued call runs once the stop is asked";
  EXPECT_TRUE(calls[0].cancelled);
  EXPECT_EQ(target.references, 1u);
  // The first Stop has already handed over the queued calls, so a second one has nothing to
  // report.
  EXPECT_TRUE(queue.Stop(1000).notRun.empty());
}

TEST(AsyncCallQueueTest, StopDoesNotWaitForeverForACallThatIgnoresIt) {
  Journal journal;
  FakeTarget target("a", journal);
  {
    CAsyncCallQueue queue;
    ASSERT_EQ(queue.Start(), S_OK);
    target.next = Behaviour::holdAtGate;
    ASSERT_EQ(PostText(queue, &target, u"stuck"), S_OK);
    ASSERT_TRUE(target.gate.WaitReached());
    ASSERT_EQ(PostText(queue, &target, u"waiting"), S_OK);
    DebugOutputCapture capture;
    // The held call ignores the stop, so 50 milliseconds pass and the worker is reported as still
    // running. The queued call is given back all the same and will not run later.
    const CAsyncCallQueue::StopResult stopped = queue.Stop(50);
    EXPECT_FALSE(stopped.workerEnded);
    ASSERT_EQ(stopped.notRun.size(), 1u);
    EXPECT_EQ(stopped.notRun[0].text, u"waiting");
  }
  // The queue object is gone; the worker still finishes its call safely and lets go.
  target.gate.Open();
  ASSERT_TRUE(journal.WaitFor(1));
  // The journal entry comes before the worker releases its reference, so the count is polled for
  // up to about 2000 * 5 ms = 10 seconds. The wait also keeps the target and journal alive until
  // the worker is done with them.
  for (int i = 0; i < 2000 && target.references != 1u; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(target.references, 1u);
  EXPECT_EQ(journal.Texts(), (std::vector<std::u16string>{u"stuck"}));
}

TEST(AsyncCallQueueTest, AThrowingTargetDoesNotEndTheWorker) {
  Journal journal;
  FakeTarget target("a", journal);
  CAsyncCallQueue queue;
  ASSERT_EQ(queue.Start(), S_OK);
  target.next = Behaviour::throwException;
  ASSERT_EQ(PostText(queue, &target, u"throws"), S_OK);
  ASSERT_EQ(PostText(queue, &target, u"after"), S_OK);
  // Both calls are counted, since the throwing one is journalled before its exception leaves it.
  ASSERT_TRUE(journal.WaitFor(2));
  EXPECT_EQ(journal.Texts(), (std::vector<std::u16string>{u"throws", u"after"}));
  queue.Stop(5000);
  // The reference is given back for the call that threw as well.
  EXPECT_EQ(target.references, 1u);
}

TEST(AsyncCallQueueTest, TheProcessHasOneStartedQueue) {
  Journal journal;
  FakeTarget target("a", journal);
  // Instance() hands out a queue that is already started, so no Start is needed. The test does not
  // stop it either, because a stopped queue cannot be started again; that is why the reference
  // count is polled below.
  CAsyncCallQueue* queue = CAsyncCallQueue::Instance();
  ASSERT_NE(queue, nullptr);
  EXPECT_EQ(CAsyncCallQueue::Instance(), queue);
  ASSERT_EQ(PostText(*queue, &target, u"process"), S_OK);
  ASSERT_TRUE(journal.WaitFor(1));
  for (int i = 0; i < 2000 && target.references != 1u; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(target.references, 1u);
}

TEST(AsyncCallQueueDeathTest, ExitStopsTheProcessQueueAndReportsQueuedCalls) {
  // This style runs the test binary afresh for the child process instead of continuing from a
  // plain fork, which suits code that uses threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The sink writes to stderr because that is where EXPECT_EXIT looks for the message. The journal
  // and target are static and built before the queue is asked for, so anything that Instance()
  // registers for exit in this fresh process runs before they are destroyed. The first call waits
  // for the stop, so the journal is still empty when the exit code is chosen; 3 would mean that a
  // call had finished too early.
  EXPECT_EXIT(
      {
        KxSetDebugOutputSink([](std::u16string_view text) { std::fprintf(stderr, "%s\n", KxToUtf8(text).c_str()); });
        static Journal journal;
        static FakeTarget target("a", journal);
        CAsyncCallQueue* queue = CAsyncCallQueue::Instance();
        target.next = Behaviour::waitForStop;
        PostText(*queue, &target, u"running at exit");
        target.gate.WaitReached();
        PostText(*queue, &target, u"left at exit");
        std::exit(journal.Calls().empty() ? 0 : 3);
      },
      testing::ExitedWithCode(0), "not run, the queue has stopped: kind 1, text 'left at exit'");
}

}  // namespace
