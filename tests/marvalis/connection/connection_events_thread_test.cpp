// The event sources under threads: advising and unadvising while notices are relayed and events
// fired, and notices arriving on other threads while the connection's lock is held. Run under the
// sanitizers; every wait is bounded, so a deadlock fails instead of hanging, and a worker that
// stays stuck is reported with every thread's stack (support/bounded_worker.h).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "connection_events_host.h"
#include "kx/com/combstr.h"
#include "kx/com/comvariant.h"
#include "runtime/constants/module_values.h"
#include "support/bounded_worker.h"

namespace {

using kx::test::BoundedWorker;
using kxtest::EventsHost;

constexpr auto kBound = std::chrono::seconds(20);

CComPtr<IDispatch> CountingSink(REFIID iid, std::atomic<int>& count) {
  CComPtr<IDispatch> sink;
  EXPECT_EQ(KxCreateDispatchSink(
                iid,
                [&count](DISPID, DISPPARAMS*, VARIANT*) -> HRESULT {
                  ++count;
                  return S_OK;
                },
                &sink),
            S_OK);
  return sink;
}

class EventThreads : public kxtest::EventsHostTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EventsHostTest::SetUp());
    for (const IID* iid : {&DIID__DIProgressEvents, &DIID__DIZelEvents, &DIID__DIRequestReporterEvents}) {
      CComPtr<IConnectionPoint> point;
      ASSERT_EQ(container_->FindConnectionPoint(*iid, &point), S_OK);
      points_.push_back(point);
    }
  }

  std::vector<CComPtr<IConnectionPoint>> points_;  // progress, zel, request reporter
};

// One thread relays progress and messages, one request reports, one fires server events, while
// another advises and unadvises sinks on all three points. The sinks advised throughout hear
// every notice.
TEST_F(EventThreads, AdviseAndUnadviseWhileNoticesAreRelayed) {
  constexpr int kRounds = 300;
  std::atomic<int> progressHeard{0}, zelHeard{0}, reportsHeard{0}, churnHeard{0};
  CComPtr<IDispatch> progressSink = CountingSink(DIID__DIProgressEvents, progressHeard);
  CComPtr<IDispatch> zelSink = CountingSink(DIID__DIZelEvents, zelHeard);
  CComPtr<IDispatch> reportSink = CountingSink(DIID__DIRequestReporterEvents, reportsHeard);
  DWORD cookies[3] = {};
  ASSERT_EQ(points_[0]->Advise(progressSink, &cookies[0]), S_OK);
  ASSERT_EQ(points_[1]->Advise(zelSink, &cookies[1]), S_OK);
  ASSERT_EQ(points_[2]->Advise(reportSink, &cookies[2]), S_OK);

  std::atomic<bool> stop{false};
  std::atomic<int> failures{0};
  std::thread churn([&] {
    const IID* iids[] = {&DIID__DIProgressEvents, &DIID__DIZelEvents, &DIID__DIRequestReporterEvents};
    while (!stop) {
      for (int p = 0; p < 3; ++p) {
        CComPtr<IDispatch> sink = CountingSink(*iids[p], churnHeard);
        DWORD cookie = 0;
        if (points_[p]->Advise(sink, &cookie) != S_OK || points_[p]->Unadvise(cookie) != S_OK) ++failures;
      }
    }
  });
  std::thread progress([&] {
    for (int i = 0; i < kRounds; ++i) {
      if (notify_->OnProgress(i, kRounds, CComBSTR(u"p")) != S_OK) ++failures;
      if (notify_->OnMessage(CComBSTR(u"m")) != S_OK) ++failures;
    }
  });
  std::thread reports([&] {
    for (int i = 0; i < kRounds; ++i)
      if (reporter_->OnSendingRequestToServer(1, 2, CComBSTR(u"r"), CComBSTR(u"t")) != S_OK) ++failures;
  });
  std::thread server([&] {
    for (int i = 0; i < kRounds; ++i) host_->Fire_OnAddItem(CComBSTR(u"BUG"), CComVariant(i));
  });
  progress.join();
  reports.join();
  server.join();
  stop = true;
  churn.join();

  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(progressHeard.load(), 2 * kRounds);
  EXPECT_EQ(zelHeard.load(), kRounds);
  EXPECT_EQ(reportsHeard.load(), kRounds);
  for (int p = 0; p < 3; ++p) EXPECT_EQ(points_[p]->Unadvise(cookies[p]), S_OK);
}

// A member holds the connection's lock during a server call and waits for the transport's worker
// thread, on which the call's request notices arrive meanwhile: the notices reach their sinks
// without the connection's lock, and sinks can still be advised there.
TEST_F(EventThreads, RequestNoticesOnTheWorkerThreadNeverWaitForTheConnectionsLock) {
  std::atomic<int> heard{0};
  CComPtr<IDispatch> sink = CountingSink(DIID__DIRequestReporterEvents, heard);
  DWORD cookie = 0;
  ASSERT_EQ(points_[2]->Advise(sink, &cookie), S_OK);

  std::atomic<int> late{0};
  host_->Lock();  // the member's lock, held across the "server call"
  BoundedWorker worker("request notices on the transport's worker", [&] {
    reporter_->OnSendingRequestToServer(1, 2, CComBSTR(u"r-9"), CComBSTR(u"KxapiInitEx"));
    CComPtr<IDispatch> lateSink = CountingSink(DIID__DIRequestReporterEvents, late);
    DWORD lateCookie = 0;
    points_[2]->Advise(lateSink, &lateCookie);
    reporter_->OnReceivedResponseFromServer(1, 2, CComBSTR(u"r-9"), CComBSTR(u"KxapiInitEx"));
    points_[2]->Unadvise(lateCookie);
  });
  const bool finished = worker.WaitFor(kBound);
  host_->Unlock();
  ASSERT_TRUE(finished) << "the worker waited for the connection's lock";
  EXPECT_EQ(late.load(), 1);
  EXPECT_EQ(heard.load(), 2);
  EXPECT_EQ(points_[2]->Unadvise(cookie), S_OK);
}

// A final answer with an error code arrives as a progress notice while the transport holds its
// call lock; the server-error event it fires must not wait for the connection's lock, which a
// member may hold while it waits for that call lock.
TEST_F(EventThreads, AServerErrorNoticeNeverWaitsForTheConnectionsLock) {
  std::atomic<int> heard{0};
  CComPtr<IDispatch> sink = CountingSink(DIID__DIZelEvents, heard);
  DWORD cookie = 0;
  ASSERT_EQ(points_[1]->Advise(sink, &cookie), S_OK);

  host_->Lock();
  BoundedWorker worker("a server-error notice",
                       [&] { notify_->OnDataAvailable(static_cast<LONG>(0x80040640u)); });
  const bool finished = worker.WaitFor(kBound);
  host_->Unlock();
  ASSERT_TRUE(finished) << "the server-error event waited for the connection's lock";
  EXPECT_EQ(heard.load(), 1);
  EXPECT_EQ(points_[1]->Unadvise(cookie), S_OK);
}

// Progress notices arrive while the transport holds its call lock; a progress sink that waits
// for another thread to advise on the progress point, or to take the connection's lock, is not
// blocked by the firing.
TEST_F(EventThreads, AProgressFiringBlocksNeitherAdviseNorTheConnectionsLock) {
  std::atomic<int> heard{0};
  bool othersFinished = false;
  std::optional<BoundedWorker> others;  // outlives the firing
  CComPtr<IDispatch> waiting;
  ASSERT_EQ(KxCreateDispatchSink(
                DIID__DIProgressEvents,
                [&](DISPID, DISPPARAMS*, VARIANT*) -> HRESULT {
                  if (others) return S_OK;  // only the first notice
                  others.emplace("advising and locking during a progress firing", [&] {
                    CComPtr<IDispatch> extra = CountingSink(DIID__DIProgressEvents, heard);
                    DWORD cookie = 0;
                    points_[0]->Advise(extra, &cookie);
                    host_->Lock();
                    host_->Unlock();
                    points_[0]->Unadvise(cookie);
                  });
                  othersFinished = others->WaitFor(kBound);
                  return S_OK;
                },
                &waiting),
            S_OK);
  DWORD cookie = 0;
  ASSERT_EQ(points_[0]->Advise(waiting, &cookie), S_OK);
  EXPECT_EQ(notify_->OnProgress(1, 2, CComBSTR(u"half")), S_OK);
  EXPECT_TRUE(othersFinished);
  EXPECT_EQ(points_[0]->Unadvise(cookie), S_OK);
}

}  // namespace
