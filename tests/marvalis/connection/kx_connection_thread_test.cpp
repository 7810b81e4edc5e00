// The connection on several threads: settings imported while another thread initialises, and the
// transport's request notices, which arrive on its worker thread while the initialising caller
// holds the connection lock and waits for that worker, with sinks advised and unadvised meanwhile.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "connection/connection_settings.h"
#include "kx/codepage.h"
#include "kx_connection_fixture.h"
#include "support/bounded_worker.h"

namespace {

using kxtest::AdvisedSink;
using kxtest::Bstr;
using kxtest::ErrorText;

// Bounds the wait on the initialising worker, so a deadlock shows up as WaitFor returning false
// instead of a wait without end.
constexpr auto kDeadlockLimit = std::chrono::seconds(60);

class ConnectionThreadTest : public kxtest::ConnectionTest {};

TEST_F(ConnectionThreadTest, SettingsImportedWhileAnotherThreadInitialises) {
  constexpr int kRounds = 8;
  // One scripted settings call for each InitConnectionEx below, with BRAND running from B0 to B7,
  // so consecutive rounds differ in value.
  for (int i = 0; i < kRounds; ++i) ScriptSettings({{"BRAND", "B" + std::to_string(i)}});
  std::atomic<bool> initialising{true};
  std::atomic<int> imports{0};
  std::thread importer([&] {
    int n = 0;
    // The n < 2 part makes two passes happen even if initialisation ends first: n = 0 imports the
    // non-interactive mode and n = 1 the interactive one, so the count of at least 2 below does
    // not hang on scheduling.
    while (initialising.load() || n < 2) {
      CComObject<CConnectionSettings>* settings = nullptr;
      if (FAILED(CComObject<CConnectionSettings>::CreateInstance(&settings))) break;
      // CreateInstance returns an object with a reference count of zero, so the reference taken
      // here is what keeps it alive for the pass. The inner cast names the base through which
      // IConnectionSettings is reached.
      CComPtr<IConnectionSettings> held(static_cast<IConnectionSettings*>(static_cast<IConnectionSettingsInternal*>(settings)));
      held->put_ExecutionMode(n % 2 ? EXECUTION_MODE_INTERACTIVE : EXECUTION_MODE_NON_INTERACTIVE);
      if (Connection()->ImportConnectionSettings(held.get()) == S_OK) ++imports;
      ++n;
    }
  });
  int succeeded = 0;
  {
    kx::test::BoundedWorker initialiser("initialising while settings are imported", [&] {
      for (int i = 0; i < kRounds; ++i)
        if (Connection()->InitConnectionEx(Bstr(Address())) == S_OK) ++succeeded;
      initialising = false;
    });
    const bool finished = initialiser.WaitFor(kDeadlockLimit);
    // After a time-out the worker has not cleared the flag, and the importer would loop for ever
    // under join. The join comes before ASSERT_TRUE because a failed ASSERT returns, and
    // destroying a joinable std::thread terminates the process.
    if (!finished) initialising = false;
    importer.join();
    ASSERT_TRUE(finished) << "initialisation hangs";
  }
  EXPECT_EQ(succeeded, kRounds);
  EXPECT_GE(imports.load(), 2);
  EXPECT_EQ(Server().CallCount("GetServerSettings"), static_cast<size_t>(kRounds));
}

// What a request-reporter sink saw: event, request type, thread.
struct RequestNotice {
  DISPID dispid;
  std::u16string requestType;
  std::thread::id thread;
};

TEST_F(ConnectionThreadTest, RequestNoticesArriveWhileTheCallerHoldsTheLock) {
  std::mutex lock;
  std::vector<RequestNotice> notices;
  // The callback captures lock and notices by reference, so both are declared before the sink and
  // outlive it.
  AdvisedSink reporter =
      Advise(Connection(), DIID__DIRequestReporterEvents, [&](DISPID dispid, DISPPARAMS* params, VARIANT*) -> HRESULT {
        std::u16string type;
        // OnSending/OnReceived: (login id, project id, request id, request type), reversed.
        if (dispid != RequestReporterEventId::UpdateRequestPerformanceInfo && params->cArgs == 4)
          type = kxtest::BstrText(params->rgvarg[0]);
        std::lock_guard<std::mutex> guard(lock);
        notices.push_back({dispid, type, std::this_thread::get_id()});
        return S_OK;
      });

  // Another thread advises and unadvises sinks on both relayed points meanwhile.
  std::atomic<bool> running{true};
  std::atomic<int> churns{0};
  std::thread churner([&] {
    while (running.load()) {
      // Both sinks live for one pass of the loop; leaving the scope is what unadvises them.
      AdvisedSink progress = Advise(Connection(), DIID__DIProgressEvents,
                                    [](DISPID, DISPPARAMS*, VARIANT*) -> HRESULT { return S_OK; });
      AdvisedSink requests = Advise(Connection(), DIID__DIRequestReporterEvents,
                                    [](DISPID, DISPPARAMS*, VARIANT*) -> HRESULT { return S_OK; });
      ++churns;
    }
  });

  constexpr int kRounds = 4;
  for (int i = 0; i < kRounds; ++i) ScriptSettings({{"BRAND", "B1"}});
  std::thread::id caller;
  int succeeded = 0;
  std::string error;
  {
    kx::test::BoundedWorker initialiser("initialising while request notices are relayed", [&] {
      // Taken inside the worker, because that thread makes the InitConnectionEx calls, not the
      // test's own thread.
      caller = std::this_thread::get_id();
      for (int i = 0; i < kRounds; ++i)
        if (Connection()->InitConnectionEx(Bstr(Address())) == S_OK) ++succeeded;
      error = KxToUtf8(ErrorText());
    });
    const bool finished = initialiser.WaitFor(kDeadlockLimit);
    // The churner is stopped and joined before the ASSERT, which may leave the function.
    running = false;
    churner.join();
    ASSERT_TRUE(finished) << "initialisation hangs while request notices are relayed";
  }
  EXPECT_EQ(succeeded, kRounds) << error;
  EXPECT_GT(churns.load(), 0);

  // The reporter is still advised here, so the notices are read under the same lock the callback
  // takes.
  std::lock_guard<std::mutex> guard(lock);
  // Every answer is reported (a request going out only when its body is streamed).
  int received = 0;
  for (const RequestNotice& notice : notices) {
    if (notice.requestType != u"GetServerSettings") continue;
    EXPECT_NE(notice.thread, caller) << "a request notice arrived on the caller's thread";
    if (notice.dispid == RequestReporterEventId::OnReceivedResponseFromServer) ++received;
  }
  // The exact count, 4 answers for 4 rounds, also keeps the thread check above from passing on an
  // empty list.
  EXPECT_EQ(received, kRounds);
}

}  // namespace
