// Requests of one session one after another, each changing what the last one set (method, body,
// headers, object name and flags, proxy, credentials, keep-alive, user agent): each must send what
// the same request sends from a session of its own, and be answered alike.
#include <gtest/gtest.h>

#include <algorithm>

#include "net_test_support.h"
#include "session.h"

using namespace nettest;
using kxtest::HttpRequest;
using kxtest::HttpResponse;
using kxtest::TestServer;

namespace {

// kNone and kStreamed take the same send call, the one without data. With kNone the content is
// empty, so the announced length is 0 and no write follows.
enum class Body { kNone, kInMemory, kStreamed };

// Settings of one request, filled by position in Steps(), so a field added in the middle shifts
// the values of every initializer that reaches past it. The defaults count as much as the values:
// a step that leaves a field out asks for the plain setting right after a neighbour that changed
// it.
struct Step {
  const char* name;
  const char16_t* verb;
  const char16_t* object;
  Body body = Body::kNone;
  std::string content{};
  const char16_t* headers = nullptr;
  DWORD flags = 0;
  bool via_proxy = false;
  bool server_credentials = false;  // Basic, sent with the first request
  bool proxy_credentials = false;
  bool no_keep_alive = false;
  const char16_t* agent = u"agent one";
};

// What one run of a step produced, seen from the client and from the server. `seen` means
// something only when `reached` is true. A nonzero `error` can stand beside a nonzero `status`:
// the head arrived, but reading the body failed.
struct KeptOutcome {
  DWORD error = 0;
  DWORD status = 0;
  std::string answer;
  std::vector<std::pair<DWORD, DWORD>> notices;  // status and number of the request's exchange
  HttpRequest seen;                              // as the server (or the proxy) received it
  bool reached = false;
};

// Each answer names the server that gave it and the method it received, so comparing answers also
// shows which way a request went: "origin GET" for a direct GET, "proxy POST" for a proxied POST.
// The proxy answers by itself and forwards nothing.
struct Servers {
  TestServer origin;
  TestServer proxy;
  Servers() {
    origin.SetHandler([](const HttpRequest& request) { return HttpResponse::Text(200, "origin " + request.method); });
    proxy.SetHandler([](const HttpRequest& request) { return HttpResponse::Text(200, "proxy " + request.method); });
  }
};

// What the exchange notices, without those of making a connection (a session of its own has none).
bool ExchangeNotice(DWORD status) {
  switch (status) {
    case WINHTTP_CALLBACK_STATUS_SENDING_REQUEST:
    case WINHTTP_CALLBACK_STATUS_REQUEST_SENT:
    case WINHTTP_CALLBACK_STATUS_RECEIVING_RESPONSE:
    case WINHTTP_CALLBACK_STATUS_RESPONSE_RECEIVED:
    case WINHTTP_CALLBACK_STATUS_INTERMEDIATE_RESPONSE:
      return true;
    default:
      return false;
  }
}

// Runs one step as a request of its own. Apart from the user agent, the settings go on the request
// handle, which closes on return, so whatever reaches a later step came through the session or the
// connection. A failed exchange is recorded in the outcome rather than asserted, because some
// callers expect one.
KeptOutcome RunStep(Servers& servers, HINTERNET session, HINTERNET connection, const Step& step) {
  KeptOutcome outcome;
  Recorder recorder;  // outlives the request, which notifies its closing
  const std::u16string agent = step.agent;
  // Set for each step, even when the text is the default one, because it stays on the session
  // after the step. The length counts UTF-16 units without the terminator, so 9 for "agent one".
  EXPECT_TRUE(WinHttpSetOption(session, WINHTTP_OPTION_USER_AGENT, const_cast<char16_t*>(agent.c_str()),
                               static_cast<DWORD>(agent.size())));
  OwnedHandle request(WinHttpOpenRequest(connection, step.verb, step.object, nullptr, nullptr, nullptr, step.flags));
  EXPECT_TRUE(request);
  if (!request) return outcome;
  std::u16string proxy_name = u"127.0.0.1:" + U16(std::to_string(servers.proxy.Port()));
  if (step.via_proxy) {
    WINHTTP_PROXY_INFO info{WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy_name.data(), nullptr};
    EXPECT_TRUE(WinHttpSetOption(request.get(), WINHTTP_OPTION_PROXY, &info, sizeof info));
  }
  if (step.no_keep_alive) {
    DWORD feature = WINHTTP_DISABLE_KEEP_ALIVE;
    EXPECT_TRUE(WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &feature, sizeof feature));
  }
  if (step.server_credentials) {
    EXPECT_TRUE(WinHttpSetCredentials(request.get(), WINHTTP_AUTH_TARGET_SERVER, WINHTTP_AUTH_SCHEME_BASIC, u"su",
                                      u"server secret", nullptr));
  }
  if (step.proxy_credentials) {
    EXPECT_TRUE(WinHttpSetCredentials(request.get(), WINHTTP_AUTH_TARGET_PROXY, WINHTTP_AUTH_SCHEME_BASIC, u"pu",
                                      u"proxy secret", nullptr));
  }
  if (step.headers) {
    EXPECT_TRUE(WinHttpAddRequestHeaders(request.get(), step.headers, static_cast<DWORD>(-1), WINHTTP_ADDREQ_FLAG_ADD));
  }
  // The callback finds this step's recorder through the context given to the send, so both send
  // calls below must pass it.
  WinHttpSetStatusCallback(request.get(), &Recorder::Callback, WINHTTP_CALLBACK_FLAG_ALL_NOTIFICATIONS, 0);

  TestServer& target = step.via_proxy ? servers.proxy : servers.origin;
  // The server's list grows over the whole life of `servers`, so the count taken before the send
  // is the index of this step's request. That holds only while steps run one at a time; a count
  // taken after the send could already include the request.
  const size_t before = target.RequestCount();
  const DWORD total = static_cast<DWORD>(step.content.size());
  const DWORD_PTR context = reinterpret_cast<DWORD_PTR>(&recorder);
  bool ok;
  if (step.body == Body::kInMemory) {
    ok = WinHttpSendRequest(request.get(), nullptr, 0, const_cast<char*>(step.content.data()), total, total, context);
  } else {
    // Announces the full length but hands over no data; the writes below must add up to exactly
    // that total.
    ok = WinHttpSendRequest(request.get(), nullptr, 0, nullptr, 0, total, context);
    // Streamed in two pieces.
    for (size_t at = 0; ok && at < step.content.size();) {
      // A piece is at most 3 bytes: "streamed post", 13 bytes, goes out as 3, 3, 3, 3 and 1. An
      // empty body never enters the loop.
      const DWORD piece = static_cast<DWORD>(std::min<size_t>(step.content.size() - at, 3));
      DWORD written = 0;
      // A write that takes only part of its piece ends the loop and skips the receive.
      ok = WinHttpWriteData(request.get(), step.content.data() + at, piece, &written) && written == piece;
      at += piece;
    }
  }
  ok = ok && WinHttpReceiveResponse(request.get(), nullptr);
  if (!ok) {
    // Read before another call can replace the thread's last error. The status stays 0 here, which
    // sets this case apart from a failure while reading the body.
    outcome.error = GetLastError();
  } else {
    outcome.status = StatusOf(request.get());
    // The error is written only if a read fails, and the answer then keeps the bytes that came
    // before the failure.
    ReadAll(request.get(), outcome.answer, outcome.error);
  }
  for (const Notification& notice : recorder.Take())
    if (ExchangeNotice(notice.status)) outcome.notices.emplace_back(notice.status, notice.number);
  // Gives the server up to five seconds to have the request on record; without the wait, the index
  // `before` could lie past the end of its list.
  if (target.WaitForRequests(before + 1, std::chrono::seconds(5))) {
    outcome.seen = target.Requests()[before];
    outcome.reached = true;
  }
  return outcome;
}

// The order is part of the test: a step that sets something is followed by one that does without
// it, such as ProxyCredentials by ProxyWithout, so a leftover shows in the second. The connection
// checks at the end of the test also rely on ServerWithout, NoKeepAlive, KeepAliveBack and
// KeepAliveStill being neighbours. Names must be unique, since results are looked up by name.
std::vector<Step> Steps() {
  return {
      {"PostInMemory", u"POST", u"/call", Body::kInMemory, "first body", u"X-Call: 1\r\nContent-Type: text/xml"},
      {"PostAgain", u"POST", u"/call", Body::kInMemory, "second, longer body", u"X-Call: 2"},
      {"PostOtherObject", u"POST", u"/other?q=1", Body::kInMemory, "third"},
      {"PostStreamed", u"POST", u"/call", Body::kStreamed, "streamed post"},
      {"PostEmpty", u"POST", u"/call", Body::kStreamed, ""},
      {"PostInMemoryAgain", u"POST", u"/call", Body::kInMemory, "in memory again"},
      {"PutStreamed", u"PUT", u"/call", Body::kStreamed, "streamed body"},
      {"PutInMemory", u"PUT", u"/call", Body::kInMemory, "put in memory"},
      {"Get", u"GET", u"/get", Body::kNone, "", u"Accept: text/plain"},
      {"Head", u"HEAD", u"/get"},
      {"GetAfterHead", u"GET", u"/get"},
      {"Delete", u"DELETE", u"/item"},
      {"PatchInMemory", u"PATCH", u"/item", Body::kInMemory, "patch"},
      {"PostAfterPatch", u"POST", u"/item", Body::kInMemory, "post"},
      {"EscapedPercent", u"GET", u"/p%41", Body::kNone, "", nullptr, WINHTTP_FLAG_ESCAPE_PERCENT},
      {"PercentAsIs", u"GET", u"/p%41"},
      {"OtherAgent", u"POST", u"/call", Body::kInMemory, "agent", nullptr, 0, false, false, false, false, u"agent two"},
      {"AgentBack", u"POST", u"/call", Body::kInMemory, "agent"},
      {"ViaProxy", u"POST", u"/call", Body::kInMemory, "proxied", nullptr, 0, true},
      {"ViaProxyAgain", u"POST", u"/call", Body::kInMemory, "proxied again", nullptr, 0, true},
      {"ProxyCredentials", u"POST", u"/call", Body::kInMemory, "proxy user", nullptr, 0, true, false, true},
      {"ProxyWithout", u"POST", u"/call", Body::kInMemory, "no proxy user", nullptr, 0, true},
      {"Direct", u"POST", u"/call", Body::kInMemory, "direct"},
      {"ServerCredentials", u"POST", u"/call", Body::kInMemory, "user", nullptr, 0, false, true},
      {"ServerWithout", u"POST", u"/call", Body::kInMemory, "no user"},
      {"NoKeepAlive", u"POST", u"/call", Body::kInMemory, "close", nullptr, 0, false, false, false, true},
      {"KeepAliveBack", u"POST", u"/call", Body::kInMemory, "keep"},
      {"KeepAliveStill", u"GET", u"/call"},
  };
}

// The ASSERTs leave only this function, before the fields of a request that never arrived are
// compared. The connection number is not compared, because a session of its own opens its own
// connection.
void ExpectSame(const KeptOutcome& kept, const KeptOutcome& own) {
  EXPECT_EQ(kept.error, own.error);
  EXPECT_EQ(kept.status, own.status);
  EXPECT_EQ(kept.answer, own.answer);
  EXPECT_EQ(kept.notices, own.notices);
  ASSERT_TRUE(kept.reached);
  ASSERT_TRUE(own.reached);
  EXPECT_EQ(kept.seen.method, own.seen.method);
  EXPECT_EQ(kept.seen.target, own.seen.target);
  EXPECT_EQ(kept.seen.headers, own.seen.headers);
  EXPECT_EQ(kept.seen.body, own.seen.body);
  EXPECT_EQ(kept.seen.chunked, own.seen.chunked);
}

}  // namespace

// Runs all steps on one session, then each on a fresh session, and compares the pairs. Both passes
// use the same servers, so the ports in Host headers and proxied targets are equal and the headers
// can be compared whole.
TEST(WinHttpKeptHandles, EachRequestSendsWhatItWouldFromASessionOfItsOwn) {
  Servers servers;
  const std::vector<Step> steps = Steps();
  std::vector<KeptOutcome> kept;
  {
    OwnedHandle session(WinHttpOpen(u"kx", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0));
    OwnedHandle connection(WinHttpConnect(session.get(), u"127.0.0.1", servers.origin.Port(), 0));
    ASSERT_TRUE(connection);
    // One outcome is stored for each step, failed or not, so kept[i] belongs to steps[i].
    for (const Step& step : steps) kept.push_back(RunStep(servers, session.get(), connection.get(), step));
  }
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(steps[i].name);
    OwnedHandle session(WinHttpOpen(u"kx", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0));
    OwnedHandle connection(WinHttpConnect(session.get(), u"127.0.0.1", servers.origin.Port(), 0));
    ASSERT_TRUE(connection);
    const KeptOutcome own = RunStep(servers, session.get(), connection.get(), steps[i]);
    // Two runs that failed alike would pass ExpectSame, so the run on its own session must also
    // succeed outright.
    EXPECT_EQ(own.error, 0u);
    EXPECT_EQ(own.status, 200u);
    ExpectSame(kept[i], own);
  }

  // What each step changed shows on the wire of the kept session's requests.
  auto at = [&](const char* name) -> const KeptOutcome& {
    // The name must be one from Steps(); the position found is used as an index into `kept`
    // without a check.
    const auto found = std::find_if(steps.begin(), steps.end(), [&](const Step& s) { return std::string(s.name) == name; });
    return kept[found - steps.begin()];
  };
  // With the flag the percent sign itself is escaped to %25, so "/p%41" becomes "/p%2541". The
  // next step sends the same object without the flag and must keep it unchanged.
  EXPECT_EQ(at("EscapedPercent").seen.target, "/p%2541");
  EXPECT_EQ(at("PercentAsIs").seen.target, "/p%41");
  EXPECT_EQ(at("OtherAgent").seen.Header("User-Agent").value_or(""), "agent two");
  EXPECT_EQ(at("AgentBack").seen.Header("User-Agent").value_or(""), "agent one");
  EXPECT_EQ(at("PatchInMemory").seen.method, "PATCH");
  EXPECT_EQ(at("PostAfterPatch").seen.method, "POST");
  // A HEAD answer carries no body, so a setting left over from the HEAD step would show here as an
  // empty answer.
  EXPECT_EQ(at("GetAfterHead").answer, "origin GET");
  // A proxied request names the whole URL as its target; the Direct step must return to the bare
  // path.
  EXPECT_TRUE(at("ViaProxyAgain").seen.target.starts_with("http://127.0.0.1:"));
  EXPECT_TRUE(at("ProxyCredentials").seen.Header("Proxy-Authorization").has_value());
  EXPECT_FALSE(at("ProxyWithout").seen.Header("Proxy-Authorization").has_value());
  EXPECT_EQ(at("Direct").seen.target, "/call");
  EXPECT_TRUE(at("ServerCredentials").seen.Header("Authorization").has_value());
  EXPECT_FALSE(at("ServerWithout").seen.Header("Authorization").has_value());
  // A request that does not keep its connection leaves the next one a new connection, and that
  // one is kept again.
  EXPECT_EQ(at("NoKeepAlive").seen.connection, at("ServerWithout").seen.connection);
  EXPECT_NE(at("KeepAliveBack").seen.connection, at("NoKeepAlive").seen.connection);
  EXPECT_EQ(at("KeepAliveStill").seen.connection, at("KeepAliveBack").seen.connection);
}

// One request sent again with another kind of body sends each time what that send asks.
TEST(WinHttpKeptHandles, ASendAgainOnOneRequestTakesItsOwnBody) {
  Servers servers;
  OwnedHandle session(WinHttpOpen(u"kx", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0));
  OwnedHandle connection(WinHttpConnect(session.get(), u"127.0.0.1", servers.origin.Port(), 0));
  OwnedHandle request(WinHttpOpenRequest(connection.get(), u"PUT", u"/again", nullptr, nullptr, nullptr, 0));
  ASSERT_TRUE(request);
  // The kinds alternate and the lengths differ (9, 8, 12 and 0 bytes), so data or a length left
  // from the send before would show in the next one.
  const struct {
    Body body;
    std::string content;
  } kSends[] = {{Body::kInMemory, "in memory"}, {Body::kStreamed, "streamed"}, {Body::kInMemory, "memory again"},
                {Body::kStreamed, ""}};
  for (const auto& send : kSends) {
    const DWORD size = static_cast<DWORD>(send.content.size());
    if (send.body == Body::kInMemory) {
      ASSERT_TRUE(WinHttpSendRequest(request.get(), nullptr, 0, const_cast<char*>(send.content.data()), size, size, 0));
    } else {
      ASSERT_TRUE(WinHttpSendRequest(request.get(), nullptr, 0, nullptr, 0, size, 0));
      DWORD written = 0;
      // With a length of 0 the send is already the complete request, and there is nothing to
      // write.
      if (size) {
        ASSERT_TRUE(WinHttpWriteData(request.get(), send.content.data(), size, &written));
      }
    }
    ASSERT_TRUE(WinHttpReceiveResponse(request.get(), nullptr)) << GetLastError();
    std::string answer;
    DWORD error = 0;
    // Reading to the end finishes this exchange before the same handle is sent again.
    ASSERT_TRUE(ReadAll(request.get(), answer, error)) << error;
    EXPECT_EQ(answer, "origin PUT");
  }
  auto requests = servers.origin.Requests();
  // Must stop the test on a mismatch, since the loop below uses the index of a request for kSends
  // too.
  ASSERT_EQ(requests.size(), std::size(kSends));
  for (size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].method, "PUT") << i;
    EXPECT_EQ(requests[i].body, kSends[i].content) << i;
    // The last send expects "0": an empty streamed body still states its length, and a missing
    // header would read as "" and fail.
    EXPECT_EQ(requests[i].Header("Content-Length").value_or(""), std::to_string(kSends[i].content.size())) << i;
  }
}

// How a session keeps the handle of a request that ended: with its options only after a clean
// exchange on a connection it found open, reset after credentials, a challenge or a failure.
namespace {

struct EndCase {
  const char* name;
  bool server_credentials;
  bool proxy_credentials;  // through the proxy
  HttpResponse answer;
  kxnet::EasySetup::State expected;
};

class KeptHandleAfter : public testing::TestWithParam<EndCase> {};

// Sends two requests on one session, then takes the session's kept handle and looks at its
// recorded state. RunStep has closed each request by the time it returns, and the check relies on
// the handle being back with the session by then.
TEST_P(KeptHandleAfter, ARequestLeavesItsHandleAsExpected) {
  const EndCase& c = GetParam();
  Servers servers;
  // Both servers give the case's answer, because a case with proxy credentials goes to the proxy
  // and never reaches the origin.
  servers.origin.SetHandler([&](const HttpRequest&) { return c.answer; });
  servers.proxy.SetHandler([&](const HttpRequest&) { return c.answer; });
  OwnedHandle session(WinHttpOpen(u"kx", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0));
  OwnedHandle connection(WinHttpConnect(session.get(), u"127.0.0.1", servers.origin.Port(), 0));
  ASSERT_TRUE(connection);
  // The first request opens the connection; the second finds it open.
  const Step opening{"Opening", u"GET", u"/open", Body::kNone, "", nullptr, 0, c.proxy_credentials};
  // The outcomes of both runs are dropped: a case such as CutShort fails on purpose, and only the
  // handle left behind matters. This request takes the same route as the second but carries no
  // credentials.
  RunStep(servers, session.get(), connection.get(), opening);
  Step step{"Case", u"POST", u"/case", Body::kInMemory, "body", nullptr, 0, c.proxy_credentials, c.server_credentials,
            c.proxy_credentials};
  RunStep(servers, session.get(), connection.get(), step);

  auto found = std::dynamic_pointer_cast<kxnet::Session>(kxnet::FindHandle(session.get()));
  ASSERT_TRUE(found);
  kxnet::KeptEasy easy = found->TakeEasy();
  ASSERT_NE(easy.handle, nullptr);
  EXPECT_EQ(easy.setup.state, c.expected);
  if (c.expected == kxnet::EasySetup::State::kKept) {
    // The opening request was a GET, so POST shows that the options kept are those of the second
    // request.
    EXPECT_EQ(easy.setup.lasting.method, "POST");
  }
  // Returns the handle taken above, so the session owns it again before it closes.
  found->GiveBackEasy(std::move(easy));
}

// The status alone does not decide: a complete 500 answer leaves the handle kept like a 200, while
// a challenge resets it even though no credentials were set.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeptHandleAfter,
    testing::Values(
        EndCase{"CleanExchange", false, false, HttpResponse::Text(200, "ok"), kxnet::EasySetup::State::kKept},
        EndCase{"ServerCredentials", true, false, HttpResponse::Text(200, "ok"), kxnet::EasySetup::State::kFresh},
        EndCase{"ProxyCredentials", false, true, HttpResponse::Text(200, "ok"), kxnet::EasySetup::State::kFresh},
        EndCase{"Challenged", false, false, HttpResponse::BasicChallenge(), kxnet::EasySetup::State::kFresh},
        EndCase{"ServerError", false, false, HttpResponse::Text(500, "no"), kxnet::EasySetup::State::kKept},
        EndCase{"CutShort", false, false,
                [] {
                  // The answer is built with 100 body bytes but the connection drops after 10, so
                  // the client's read ends in an error.
                  HttpResponse cut = HttpResponse::Text(200, std::string(100, 'x'));
                  cut.dropAfterBodyBytes = 10;
                  return cut;
                }(),
                kxnet::EasySetup::State::kFresh}),
    [](const testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

}  // namespace
