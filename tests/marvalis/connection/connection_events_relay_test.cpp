// The relay of the transport's notices on a stand-in host: percentages, final answers, the
// progress switch, request reports from another thread and the server-progress replay on the
// test clock.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "connection_events_host.h"
#include "kx/clock.h"
#include "kx/com/combstr.h"
#include "kx/variant.h"
#include "runtime/constants/module_values.h"
#include "runtime/records/cfrec.h"
#include "support/com_text.h"

namespace {

using kxtest::EventsHost;

// What one sink received: the event, its arguments in declaration order (texts, and the type of
// each) and the thread it ran on.
struct Event {
  DISPID dispid;
  std::vector<std::u16string> args;
  std::vector<VARTYPE> types;
  std::thread::id thread;
};

std::u16string Num(LONG n) {
  std::string digits = std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}


// A sink on one of the host's points that records into a shared, waitable list.
class Recorder {
 public:
  Recorder(IConnectionPointContainer* host, REFIID iid) {
    EXPECT_EQ(KxCreateDispatchSink(
                  iid,
                  [this](DISPID dispid, DISPPARAMS* params, VARIANT*) -> HRESULT {
                    Event e{dispid, {}, {}, std::this_thread::get_id()};
                    for (UINT i = params->cArgs; i > 0; --i) {
                      e.args.push_back(kxtest::VariantText(params->rgvarg[i - 1]));
                      e.types.push_back(params->rgvarg[i - 1].vt);
                    }
                    std::lock_guard<std::mutex> hold(mutex_);
                    events_.push_back(e);
                    changed_.notify_all();
                    return S_OK;
                  },
                  &sink_),
              S_OK);
    EXPECT_EQ(host->FindConnectionPoint(iid, &point_), S_OK);
    EXPECT_EQ(point_->Advise(sink_, &cookie_), S_OK);
  }
  ~Recorder() {
    if (point_) point_->Unadvise(cookie_);
  }
  std::vector<Event> Events() {
    std::lock_guard<std::mutex> hold(mutex_);
    return events_;
  }
  // Waits (in real time, bounded) until `count` events arrived.
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_for(hold, std::chrono::seconds(10), [&] { return events_.size() >= count; });
  }

 private:
  CComPtr<IDispatch> sink_;
  CComPtr<IConnectionPoint> point_;
  DWORD cookie_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
};

using Relay = kxtest::EventsHostTest;

TEST_F(Relay, ProgressReachesTheSinksAsAPercentageOfOneHundred) {
  Recorder progress(container_, DIID__DIProgressEvents);
  struct Case {
    LONG current, total, percent;
  } cases[] = {
      {37, 0, 37},                  // no total: the current value itself
      {150, 100, 100},              // above 100
      {-5, 0, 100},                 // below 0
      {25000000, 50000000, 50},     // current * 100 leaves the 32-bit range
      {2147483647, 2147483647, 100},
      {1, 3, 33},                   // truncated
      {-10, -20, 50},
  };
  for (const Case& c : cases) EXPECT_EQ(notify_->OnProgress(c.current, c.total, CComBSTR(u"step")), S_OK);
  std::vector<Event> events = progress.Events();
  ASSERT_EQ(events.size(), std::size(cases));
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].dispid, ProgressEventId::OnProgress);
    EXPECT_EQ(events[i].args,
              (std::vector<std::u16string>{Num(cases[i].percent), u"100", u"step"}))
        << i;
  }
  EXPECT_EQ(host_->LastPercent(), 50);
  // The relay state also keeps the transfer word the server link writes around downloads.
  EXPECT_EQ(host_->TransferWord(), 0);
  host_->SetTransferWord(0x1234);
  EXPECT_EQ(host_->TransferWord(), 0x1234);
}

// A final answer with a code fires only OnServerErrRecieved with the code's low 16 bits; code 0
// fires OnDataAvailable(0).
TEST_F(Relay, AFinalAnswerFiresEitherTheServerErrorOrDataAvailable) {
  Recorder progress(container_, DIID__DIProgressEvents);
  Recorder zel(container_, DIID__DIZelEvents);
  EXPECT_EQ(notify_->OnDataAvailable(0x80040640u), S_OK);
  std::vector<Event> errors = zel.Events();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].dispid, ZelEventId::OnServerErrRecieved);
  EXPECT_EQ(errors[0].args, std::vector<std::u16string>{u"1600"});
  EXPECT_TRUE(progress.Events().empty());

  EXPECT_EQ(notify_->OnDataAvailable(0), S_OK);
  std::vector<Event> data = progress.Events();
  ASSERT_EQ(data.size(), 1u);
  EXPECT_EQ(data[0].dispid, ProgressEventId::OnDataAvailable);
  EXPECT_EQ(data[0].args, std::vector<std::u16string>{u"0"});
  EXPECT_EQ(zel.Events().size(), 1u);
}

// With the progress switch off, progress, final answers and server progress are dropped;
// messages and request reports still arrive (the reports from the transport's worker thread).
TEST_F(Relay, TheProgressSwitchGatesProgressButNotMessagesOrRequestReports) {
  Recorder progress(container_, DIID__DIProgressEvents);
  Recorder zel(container_, DIID__DIZelEvents);
  Recorder reports(container_, DIID__DIRequestReporterEvents);
  Global::GetModuleValues().showProgress = 0;

  EXPECT_EQ(notify_->OnProgress(5, 10, CComBSTR(u"half")), S_OK);
  EXPECT_EQ(notify_->OnDataAvailable(0), S_OK);
  EXPECT_EQ(notify_->OnDataAvailable(0x80040640u), S_OK);
  EXPECT_EQ(notify_->OnServerProgress(3, CComBSTR(u"plain")), S_OK);
  EXPECT_EQ(notify_->OnMessage(CComBSTR(u"still here")), S_OK);

  std::thread worker([&] {
    EXPECT_EQ(reporter_->OnSendingRequestToServer(11, 22, CComBSTR(u"r-1"), CComBSTR(u"GetServerSettings")), S_OK);
    EXPECT_EQ(reporter_->OnReceivedResponseFromServer(11, 22, CComBSTR(u"r-1"), CComBSTR(u"GetServerSettings")),
              S_OK);
    EXPECT_EQ(reporter_->UpdateRequestPerformanceInfo(CComBSTR(u"r-1"), CComBSTR(u"t=3")), S_OK);
  });
  const std::thread::id workerId = worker.get_id();
  worker.join();

  std::vector<Event> shown = progress.Events();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].dispid, ProgressEventId::OnMessage);
  EXPECT_EQ(shown[0].args, std::vector<std::u16string>{u"still here"});
  EXPECT_TRUE(zel.Events().empty());

  std::vector<Event> reported = reports.Events();
  ASSERT_EQ(reported.size(), 3u);
  const std::vector<std::u16string> request = {u"11", u"22", u"r-1", u"GetServerSettings"};
  EXPECT_EQ(reported[0].dispid, RequestReporterEventId::OnSendingRequestToServer);
  EXPECT_EQ(reported[0].args, request);
  EXPECT_EQ(reported[0].types, (std::vector<VARTYPE>{VT_I4, VT_I4, VT_BSTR, VT_BSTR}));
  EXPECT_EQ(reported[1].dispid, RequestReporterEventId::OnReceivedResponseFromServer);
  EXPECT_EQ(reported[1].args, request);
  EXPECT_EQ(reported[2].dispid, RequestReporterEventId::UpdateRequestPerformanceInfo);
  EXPECT_EQ(reported[2].args, (std::vector<std::u16string>{u"r-1", u"t=3"}));
  for (const Event& e : reported) EXPECT_EQ(e.thread, workerId);
}

// A sink that fails or throws never fails the transport's call, and the next sink still hears.
TEST_F(Relay, AFailingSinkNeverFailsTheNotice) {
  CComPtr<IDispatch> failing;
  ASSERT_EQ(KxCreateDispatchSink(
                DIID__DIProgressEvents, [](DISPID, DISPPARAMS*, VARIANT*) -> HRESULT { throw std::runtime_error("x"); },
                &failing),
            S_OK);
  CComPtr<IConnectionPoint> point;
  ASSERT_EQ(container_->FindConnectionPoint(DIID__DIProgressEvents, &point), S_OK);
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(failing, &cookie), S_OK);
  Recorder after(container_, DIID__DIProgressEvents);
  EXPECT_EQ(notify_->OnProgress(1, 2, CComBSTR(u"m")), S_OK);
  EXPECT_EQ(notify_->OnMessage(CComBSTR(u"m")), S_OK);
  EXPECT_EQ(after.Events().size(), 2u);
  EXPECT_EQ(point->Unadvise(cookie), S_OK);
}

// A server-progress record: SIZE, then DATA holding one record per step with TIME and STRING.
std::u16string ServerProgress(const WCHAR* size, std::vector<std::u16string> texts) {
  CFRec steps;
  for (size_t i = 0; i < texts.size(); ++i) {
    steps.AddLong(u"TIME", static_cast<LONG>(i));
    steps.AddItem(u"STRING", texts[i].c_str());
    steps.WriteRecord();
  }
  CFRec head;
  if (size) head.AddItem(u"SIZE", size);
  head.AddItem(u"DATA", steps.Buffer());
  return std::u16string(head.GetRecordString().GetString());
}

class ServerProgressReplay : public Relay {
 protected:
  void SetUp() override {
    Relay::SetUp();
    KxInstallTestClock();
  }
  void TearDown() override {
    KxUninstallTestClock();
    Relay::TearDown();
  }
};

// SIZE 2: each record after 10 / 2 = 5 seconds of the platform clock.
TEST_F(ServerProgressReplay, EachRecordWaitsItsShareOfTenSeconds) {
  Recorder progress(container_, DIID__DIProgressEvents);
  CComBSTR message(ServerProgress(u"2", {u"first", u"second"}));
  HRESULT result = E_FAIL;
  std::thread caller([&] { result = notify_->OnServerProgress(0, message); });

  ASSERT_TRUE(KxWaitForTestClockWaiters(1, 10000));
  KxAdvanceTestClock(4999);
  EXPECT_TRUE(progress.Events().empty());
  KxAdvanceTestClock(1);
  ASSERT_TRUE(progress.WaitFor(1));
  EXPECT_EQ(progress.Events()[0].args, (std::vector<std::u16string>{u"10", u"100", u"first"}));

  ASSERT_TRUE(KxWaitForTestClockWaiters(1, 10000));
  KxAdvanceTestClock(4999);
  EXPECT_EQ(progress.Events().size(), 1u);
  KxAdvanceTestClock(1);
  ASSERT_TRUE(progress.WaitFor(2));
  caller.join();
  EXPECT_EQ(result, S_OK);
  std::vector<Event> events = progress.Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].args, (std::vector<std::u16string>{u"20", u"100", u"second"}));
}

// SIZE above 10 waits nothing; the eleventh record and later report 100.
TEST_F(ServerProgressReplay, ManyRecordsWaitNothingAndCapAtOneHundred) {
  Recorder progress(container_, DIID__DIProgressEvents);
  std::vector<std::u16string> texts;
  for (int i = 1; i <= 12; ++i) texts.push_back(u"step " + Num(i));
  EXPECT_EQ(notify_->OnServerProgress(0, CComBSTR(ServerProgress(u"20", texts))), S_OK);  // no clock advance
  std::vector<Event> events = progress.Events();
  ASSERT_EQ(events.size(), 12u);
  for (size_t i = 0; i < events.size(); ++i) {
    const LONG percent = i < 10 ? static_cast<LONG>((i + 1) * 10) : 100;
    EXPECT_EQ(events[i].args, (std::vector<std::u16string>{Num(percent), u"100", texts[i]})) << i;
  }
}

TEST_F(ServerProgressReplay, TextsThatAreNoUsableRecordSendOneProgressOrNothing) {
  struct Case {
    const char* what;
    std::u16string message;
    std::vector<std::vector<std::u16string>> expected;
  } cases[] = {
      {"plain text: one progress with the time", u"Working", {{u"7", u"100", u"Working"}}},
      {"empty: record text without a record", u"", {}},
      {"no SIZE", ServerProgress(nullptr, {u"a"}), {}},
      {"SIZE 0", ServerProgress(u"0", {u"a"}), {}},
      {"negative SIZE", ServerProgress(u"-3", {u"a"}), {}},
      {"SIZE that is no number", ServerProgress(u"many", {u"a"}), {}},
      {"a record with no DATA records", ServerProgress(u"11", {}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recorder progress(container_, DIID__DIProgressEvents);
    EXPECT_EQ(notify_->OnServerProgress(7, CComBSTR(c.message)), S_OK);
    std::vector<Event> events = progress.Events();
    ASSERT_EQ(events.size(), c.expected.size());
    for (size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i].args, c.expected[i]);
  }
}

}  // namespace
