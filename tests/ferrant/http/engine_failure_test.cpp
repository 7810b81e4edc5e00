// Requests that fail: aborted from another thread, a server that never answers (on the test
// clock), refused connections, unusable host names, and redirects that are not followed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "engine_test_support.h"
#include "kx/clock.h"
#include "kx/net/trust.h"
#include "support/server/refusing_port.h"

namespace {

using kxtest::HttpRequest;
using kxtest::HttpResponse;
using kxtest::ServerOptions;
using kxtest::TestServer;
using namespace std::chrono_literals;

// An answer the server holds back. The request arrives and is counted, but the client is left
// waiting.
HttpResponse Stall() {
  HttpResponse answer;
  answer.stall = true;
  return answer;
}

TEST(EngineFailure, AbortFromAnotherThreadEndsAHeldRequestPromptly) {
  const struct {
    const char* name;
    bool streamed;
  } cases[] = {{"memory body", false}, {"streamed body", true}};
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    TestServer server;
    server.Enqueue("/hold", Stall());
    auto http = MakeComponent(server, "/hold");
    EventRecorder events(*http);
    http->SetMethod(u"POST");
    PatternStream body(1000);
    if (each.streamed) http->SetComplexStream(&body);
    // The async policy is needed: a deferred call would start only in get, and no request would
    // ever arrive. The future is declared after the component, so on an early exit its destructor
    // waits for the thread before the component is destroyed.
    std::future<bool> result = std::async(std::launch::async, [&http] { return http->StartAndCheck(600000); });
    // Abort has to hit a request that is under way, so the test waits until the server has it.
    ASSERT_TRUE(server.WaitForRequests(1, 10s));
    EXPECT_EQ(result.wait_for(100ms), std::future_status::timeout);  // held by the server
    http->Abort();
    // Ended by the abort: the call's own limit is ten minutes away.
    ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(result.get());
    EXPECT_EQ(http->LastError(), 12017u);
    EXPECT_GE(events.Count("Error"), 1);
    EXPECT_EQ(events.Count("RequestComplete"), 0);
    // The request handle must be gone after the abort, or a later call could meet a dead request.
    EXPECT_EQ(http->RequestHandle(), nullptr);
  }
}

// An abort must leave no lasting mark: the same component takes a new URL and succeeds.
TEST(EngineFailure, TheComponentServesAgainAfterAnAbort) {
  TestServer server;
  server.Enqueue("/hold", Stall());
  server.Enqueue("/next", HttpResponse::Text(200, "again"));
  auto http = MakeComponent(server, "/hold");
  std::future<bool> held = std::async(std::launch::async, [&http] { return http->StartAndCheck(600000); });
  ASSERT_TRUE(server.WaitForRequests(1, 10s));
  http->Abort();
  ASSERT_EQ(held.wait_for(10s), std::future_status::ready);
  // Taking the result first makes sure the other thread is done with the component before its URL
  // is changed.
  EXPECT_FALSE(held.get());
  http->SetURL(Utf16(server.BaseUrl() + "/next"));
  EXPECT_TRUE(http->StartAndCheck(20000)) << http->LastError();
  EXPECT_EQ(http->Text(), "again");
}

TEST(EngineFailure, AServerThatNeverAnswersTimesOutOnTheTestClock) {
  // From here the request's limits run on a clock that moves only when the test advances it. The
  // waits on the future still use real time.
  KxInstallTestClock();
  TestServer server;
  server.Enqueue("/silent", Stall());
  auto http = MakeComponent(server, "/silent");
  EventRecorder events(*http);
  // Half of the time-out given to Start is the send and receive limit: 5 s here.
  std::future<bool> result = std::async(std::launch::async, [&http] { return http->StartAndCheck(10000); });
  ASSERT_TRUE(server.WaitForRequests(1, 10s));
  // The limit runs from the start of the receive: move the clock only once the call waits in it.
  ASSERT_TRUE(KxWaitForTestClockPolls(1, 10000));
  KxAdvanceTestClock(4000);
  EXPECT_EQ(result.wait_for(300ms), std::future_status::timeout);  // not yet: 4 s of 5
  // 4000 and 1500 make 5500 ms, just past the limit of 5000.
  KxAdvanceTestClock(1500);
  ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(result.get());
  EXPECT_EQ(http->LastError(), 12002u);
  // The connect limit is also half of the 10000 given to Start.
  EXPECT_EQ(http->ConnectTimeout(), 5000);
  EXPECT_GE(events.Count("Error"), 1);
  EXPECT_EQ(events.Count("RequestComplete"), 0);
}

// Two requests with long limits come first, so that limits kept from an earlier Start would show:
// 60000 gives 30 s, while the last call's 10000 gives 5 s.
TEST(EngineFailure, TheTimeOutOfEachStartIsTheOneApplied) {
  KxInstallTestClock();
  TestServer server;
  server.Enqueue("/quick", HttpResponse::Text(200, "ok"));
  server.Enqueue("/quick", HttpResponse::Text(200, "ok"));
  server.Enqueue("/silent", Stall());
  auto http = MakeComponent(server, "/quick");
  ASSERT_TRUE(http->StartAndCheck(60000)) << http->LastError();  // limits of 30 s
  ASSERT_TRUE(http->StartAndCheck(60000)) << http->LastError();  // the same again
  http->SetURL(Utf16(server.BaseUrl() + "/silent"));
  std::future<bool> result = std::async(std::launch::async, [&http] { return http->StartAndCheck(10000); });
  // Three, because the server has already counted the two quick requests.
  ASSERT_TRUE(server.WaitForRequests(3, 10s));
  ASSERT_TRUE(KxWaitForTestClockPolls(1, 10000));
  KxAdvanceTestClock(5500);  // past the 5 s of this Start, far from the 30 s of the ones before
  const bool ended = result.wait_for(10s) == std::future_status::ready;
  // Without the abort a failure would hang in get: the test clock stands at 5.5 s and nothing
  // would move it on to 30.
  if (!ended) http->Abort();
  EXPECT_TRUE(ended) << "the request still ran on the earlier limits";
  EXPECT_FALSE(result.get());
  EXPECT_EQ(http->LastError(), 12002u);
}

// 12029 is the WinHTTP code for a connection that could not be made. It is stored in both cases,
// so it can also be read after the exception was caught.
TEST(EngineFailure, RaiseExceptionsDecidesWhetherErrorsLeaveStart) {
  const kxtest::RefusingPort refusing;
  const std::u16string url = Utf16(refusing.BaseUrl() + "/x");
  {
    TAdvWinHttp http;
    http.SetKeyGetProxy(TKeyGetProxy::ByPass);
    http.SetRaiseExceptions(false);
    http.SetURL(url);
    EXPECT_FALSE(http.StartAndCheck(20000));
    EXPECT_EQ(http.LastError(), 12029u);
  }
  {
    // RaiseExceptions is not set here, which pins raising as the default.
    TAdvWinHttp http;
    http.SetKeyGetProxy(TKeyGetProxy::ByPass);
    http.SetURL(url);
    EXPECT_THROW(http.StartAndCheck(20000), EInetError);
    EXPECT_EQ(http.LastError(), 12029u);
  }
}

TEST(EngineFailure, AnUnusableHostNameIsAnErrorResult) {
  const struct {
    const char16_t* host;
    bool refusedBySetter;  // no URL can be composed with it
  } cases[] = {{u"", true}, {u"bad host", false}, {u"tab\thost", false}, {u"a/b", false}};
  for (const auto& each : cases) {
    SCOPED_TRACE(Utf8(each.host));
    TAdvWinHttp http;
    http.SetKeyGetProxy(TKeyGetProxy::ByPass);
    http.SetRaiseExceptions(false);
    // The empty name is refused at once and the host stays at its default. The other names pass
    // the setter and fail only in Start, so callers have to expect errors at both places.
    if (each.refusedBySetter) {
      EXPECT_THROW(http.SetHostName(each.host), EInetError);
      EXPECT_EQ(http.HostName(), u"localhost");
      continue;
    }
    http.SetHostName(each.host);
    EventRecorder events(http);
    EXPECT_FALSE(http.StartAndCheck(20000));
    EXPECT_EQ(http.LastError(), static_cast<DWORD>(ERROR_WINHTTP_INVALID_URL));
    EXPECT_EQ(events.Count("Error"), 1);
    // The same component and host again: only the way of reporting changes, not the failure.
    http.SetRaiseExceptions(true);
    EXPECT_THROW(http.StartAndCheck(20000), EInetError);
  }
}

// A 302 counts as a completed request: the call succeeds and the caller gets status and body, and
// may follow Location on its own.
TEST(EngineFailure, RedirectsAreNotFollowedLeastOfAllFromHttpsToHttp) {
  TrustTestCa();
  TestServer plain;
  plain.SetHandler([](const HttpRequest&) { return HttpResponse::Text(200, "plain"); });
  TestServer secure(ServerOptions{.tls = true});
  HttpResponse moved = HttpResponse::Text(302, "moved");
  moved.With("Location", plain.BaseUrl() + "/landing");
  secure.Enqueue("/start", moved);
  auto http = MakeComponent(secure, "/start");
  EventRecorder events(*http);
  ASSERT_TRUE(http->StartAndCheck(20000)) << http->LastError();
  EXPECT_EQ(http->StatusCode(), 302u);
  EXPECT_EQ(http->Text(), "moved");
  // The real proof: the plain server would answer 200, so a followed redirect would show in its
  // count.
  EXPECT_EQ(plain.RequestCount(), 0u);
  EXPECT_EQ(secure.RequestCount(), 1u);
  EXPECT_EQ(events.Count("Redirect"), 0);
  // A plain TEST has no TearDown, so the root is removed by hand.
  KxClearTrustedRootCertificates();
}

}  // namespace
