/*
 * Implements the fixture helpers that build requests, start workers, and wait for them. Two clocks
 * are in play: the waiting loops are bounded by real time, while timeouts under test run on a test
 * clock that moves only when a helper advances it.
 */
#include "exchange_test_support.h"

#include <thread>

#include "kx/clock.h"
#include "kx/codepage.h"
#include "transport/call_arguments.h"
#include "transport/kx_web_params_string.h"

namespace kxtest {

std::string ToUtf8(const std::u16string& text) { return KxToUtf8(text); }
std::u16string FromUtf8(const std::string& text) { return KxFromUtf8(text); }

TRequestMetadata ExchangeTest::Metadata(const std::u16string& function, int32_t session,
                                        const std::u16string& timeoutName) {
  TRequestMetadata metadata;
  metadata.RequestId = NewRequestId();
  metadata.RequestType = function;
  metadata.LoginSessionId = session;
  // A call before login has no session text. The other calls share one fixed text, which the log
  // test searches for.
  metadata.SessionText = session == -1 ? u"" : u"session-text-of-test";
  metadata.ProjectSessionId = -1;
  metadata.RequestCounter = 1;
  metadata.TimeoutName = timeoutName;
  metadata.ExecutionMode = u"NON_INTERACTIVE";
  return metadata;
}

std::u16string ExchangeTest::Request(const TRequestMetadata& metadata, const std::u16string& argument) {
  const TKxArg arguments[] = {TKxArg::Wide(argument)};
  const TKxValueKind outs[] = {TKxValueKind::WideString};
  return KxWebParamsString::BuildRequest(metadata, arguments, outs);
}

std::u16string ExchangeTest::EntryUrl() const { return FromUtf8(server_.EntryUrl()); }

std::unique_ptr<RecordingHttpThr> ExchangeTest::StartCall(const TRequestMetadata& metadata, TAdvHttp* component,
                                                          const std::u16string& url) {
  // The worker gets plain pointers to the owner and the component, so it must be destroyed before
  // the fixture. An empty URL or a null component selects the fixture's own.
  auto worker = std::make_unique<RecordingHttpThr>(&owner_, kFlagsPost, metadata, Request(metadata),
                                                   url.empty() ? EntryUrl() : url,
                                                   component ? component : &component_);
  worker->Start();
  return worker;
}

// The state is checked before the deadline, so a finished worker gives true even with a zero
// timeout. On false the worker is still running.
bool ExchangeTest::WaitDone(const TGeneralHttpThr& worker, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!worker.Finished()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void ExchangeTest::AdvanceWhenParked(uint64_t milliseconds, int waiters) {
  // A failed assertion returns from this helper only: the clock stays put, and the calling test
  // goes on with the failure recorded.
  ASSERT_TRUE(KxWaitForTestClockWaiters(waiters, 10000)) << "nothing waits on the clock";
  KxAdvanceTestClock(milliseconds);
}

// The condition is tested before the first step, so one that already holds leaves the clock alone.
// With the default step of 500, ten passes move the test clock 5000 ms while only some 50 ms of
// real time are slept, which gives worker threads a chance to react between steps.
bool ExchangeTest::PumpClockUntil(const std::function<bool()>& done, uint64_t step,
                                  std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    KxAdvanceTestClock(step);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace kxtest
