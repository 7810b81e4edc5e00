// Authentication challenges through the engine: re-sends counted against AuthRetries, Basic only
// where it is allowed, Digest, pre-set Basic credentials, proxy credentials kept apart, and no
// integrated logon unless the setting allows it.
#include <gtest/gtest.h>

#include "engine_test_support.h"
#include "kx/net/trust.h"
#include "kx/registry.h"

namespace {

using kxtest::HttpRequest;
using kxtest::HttpResponse;
using kxtest::ServerOptions;
using kxtest::TestServer;

// Counts requests, not header lines: a request adds one when the header is present, even with an
// empty value. Pass Proxy-Authorization to count credentials meant for a proxy.
int WithAuthorization(const std::vector<HttpRequest>& requests, const char* header = "Authorization") {
  int count = 0;
  for (const HttpRequest& request : requests) count += request.Header(header).has_value() ? 1 : 0;
  return count;
}

// Trusted roots outlive a single test, so the fixture clears them. TearDown also runs after a
// failed ASSERT has left the test body early, so a root added by one test does not help the next
// one to connect.
class EngineAuth : public testing::Test {
 protected:
  void TearDown() override { KxClearTrustedRootCertificates(); }
};

// Each case of a table starts without settings and trusted roots.
void ResetCase() {
  KxClearTrustedRootCertificates();
  // The result is not looked at, because a case that stored no setting may leave no key to delete.
  RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Brindle\\Corvana\\WEB");
}

// AuthRetries is left at its default here, and the counts pin that default to three: one first
// request plus three answered challenges make four requests. Where Basic is not allowed the
// retries are used up just the same, only without credentials in them.
TEST_F(EngineAuth, WrongBasicCredentialsAreResentAuthRetriesTimesThenCancelled) {
  const struct {
    const char* name;
    bool tls;
    const char16_t* allowBasicOverHttp;  // null: not stored
    // Requests that carry Authorization, out of the four sent. Zero does not mean that nothing was
    // re-sent, only that the re-sends went out without the header.
    int authenticatedResends;
  } cases[] = {
      {"https", true, nullptr, 3},
      {"http with AllowBasicOverHttp", false, u"Y", 3},
      {"http without the setting", false, nullptr, 0},
      {"http with the setting off", false, u"N", 0},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    // Must come before the request, or the https case would fail on the certificate instead of on
    // the credentials.
    if (each.tls) TrustTestCa();
    if (each.allowBasicOverHttp) SetWebText(u"AllowBasicOverHttp", each.allowBasicOverHttp);
    TestServer server(ServerOptions{.tls = each.tls});
    server.RequireBasicAuth("user", "right");
    server.SetHandler([](const HttpRequest&) { return HttpResponse::Text(200, "never"); });
    auto http = MakeComponent(server, "/auth");
    EventRecorder events(*http);
    int needAuth = 0;
    // Gives the same wrong password at each challenge, so the requests end only when the retries
    // are used up. The counter shows that the handler is asked once for each challenge, also where
    // Basic may not be sent.
    http->OnNeedAuth = [&needAuth](TAdvHttp& sender) {
      ++needAuth;
      sender.SetUserName(u"user");
      sender.SetPassword(u"wrong");
    };
    EXPECT_FALSE(http->StartAndCheck(20000));
    // 12017 is the WinHTTP code for a cancelled operation: running out of retries is reported as a
    // cancel, not as a logon failure.
    EXPECT_EQ(http->LastError(), 12017u);
    const std::vector<HttpRequest> requests = server.Requests();
    EXPECT_EQ(requests.size(), 4u);  // the first answer and three answered challenges
    EXPECT_EQ(WithAuthorization(requests), each.authenticatedResends);
    EXPECT_EQ(needAuth, 3);
    EXPECT_GE(events.Count("Error"), 1);
    EXPECT_EQ(events.Count("RequestComplete"), 0);
    // The status of the last answer stays readable although the call failed, so a caller can still
    // tell a 401 from a broken connection.
    EXPECT_EQ(http->StatusCode(), 401u);
    ResetCase();
  }
}

// The credentials are set beforehand and no handler is installed, so the limit must hold without
// one. With 0 the first 401 is final and the server sees one request; with 5 it sees six.
TEST_F(EngineAuth, AuthRetriesBoundsTheResends) {
  const int retries[] = {0, 1, 5};
  SetWebText(u"AllowBasicOverHttp", u"Y");
  for (int allowed : retries) {
    SCOPED_TRACE(allowed);
    // A new server and component in each pass keep the request count of one limit out of the next.
    TestServer server;
    server.RequireBasicAuth("user", "right");
    auto http = MakeComponent(server, "/auth");
    http->SetAuthRetries(allowed);
    http->SetUserName(u"user");
    http->SetPassword(u"wrong");
    EXPECT_FALSE(http->StartAndCheck(20000));
    EXPECT_EQ(http->LastError(), 12017u);
    EXPECT_EQ(server.RequestCount(), static_cast<size_t>(allowed + 1));
  }
}

TEST_F(EngineAuth, RightCredentialsFromTheHandlerGetThrough) {
  const struct {
    const char* name;
    bool digest;
  } cases[] = {{"Basic", false}, {"Digest", true}};
  // Both servers speak plain HTTP, so Basic needs this setting. It is stored once and stays for
  // both passes, since the loop does not reset between them.
  SetWebText(u"AllowBasicOverHttp", u"Y");
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    TestServer server;
    if (each.digest) {
      server.RequireDigestAuth("user", "right");
    } else {
      server.RequireBasicAuth("user", "right");
    }
    server.SetHandler([](const HttpRequest&) { return HttpResponse::Text(200, "welcome"); });
    auto http = MakeComponent(server, "/auth");
    EventRecorder events(*http);
    http->OnNeedAuth = [](TAdvHttp& sender) {
      sender.SetUserName(u"user");
      sender.SetPassword(u"right");
    };
    ASSERT_TRUE(http->StartAndCheck(20000)) << http->LastError();
    EXPECT_EQ(http->Text(), "welcome");
    // One request that is challenged and one that answers it. A third would mean that right
    // credentials were refused or sent twice.
    EXPECT_EQ(server.RequestCount(), 2u);
    const auto authorization = server.Requests().back().Header("Authorization");
    ASSERT_TRUE(authorization.has_value());
    // rfind with position 0 matches only at the very start, so this is a prefix test on the scheme
    // name.
    EXPECT_EQ(authorization->rfind(each.digest ? "Digest " : "Basic ", 0), 0u);
    EXPECT_EQ(events.Count("RequestComplete"), 1);
  }
}

// Digest sends a hash instead of the password, so it does not depend on AllowBasicOverHttp. The
// test leaves that setting alone and still expects success.
TEST_F(EngineAuth, DigestNeedsNoSettingOverPlainHttp) {
  TestServer server;
  server.RequireDigestAuth("user", "right");
  server.SetHandler([](const HttpRequest&) { return HttpResponse::Text(200, "ok"); });
  auto http = MakeComponent(server, "/d");
  http->SetUserName(u"user");
  http->SetPassword(u"right");
  EXPECT_TRUE(http->StartAndCheck(20000)) << http->LastError();
}

// The server asks for no authentication, so an Authorization header can only come from the pre-set
// credentials. In each case a single request is sent, and only the header's presence differs.
TEST_F(EngineAuth, PresetBasicCredentialsGoWithTheFirstRequestOnlyWhereAllowed) {
  const struct {
    const char* name;
    bool tls;
    bool allowOverHttp;
    bool sentAtOnce;
  } cases[] = {
      {"https", true, false, true},
      {"http with the setting", false, true, true},
      {"http without the setting", false, false, false},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    if (each.tls) TrustTestCa();
    if (each.allowOverHttp) SetWebText(u"AllowBasicOverHttp", u"Y");
    TestServer server(ServerOptions{.tls = each.tls});
    server.SetHandler([](const HttpRequest&) { return HttpResponse::Text(200, "ok"); });
    auto http = MakeComponent(server, "/pre");
    EventRecorder events(*http);
    http->SetUserName(u"user");
    http->SetPassword(u"pw");
    http->SetUseBasicAuthHeader(true);
    ASSERT_TRUE(http->StartAndCheck(20000)) << http->LastError();
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(server.Requests()[0].Header("Authorization").has_value(), each.sentAtOnce);
    // Where Basic is not allowed the flag stays set, as the credentials were not used.
    EXPECT_EQ(http->UseBasicAuthHeader(), !each.sentAtOnce);  // cleared once the credentials were set
    // Expected once even though no 401 is ever sent, so here the event belongs to the pre-set
    // credentials and not to a challenge.
    EXPECT_EQ(events.Count("NeedAuth"), 1);
    ResetCase();
  }
}

TEST_F(EngineAuth, ProxyCredentialsStayProxyCredentials) {
  // The test server plays the proxy: it takes the absolute-form request and checks
  // Proxy-Authorization.
  TestServer proxy;
  proxy.RequireBasicAuth("proxy-user", "proxy-pw", /*proxy=*/true);
  proxy.SetHandler([](const HttpRequest&) { return HttpResponse::Text(200, "through"); });
  auto http = std::make_unique<TAdvWinHttp>();
  http->SetRaiseExceptions(false);
  http->SetKeyGetProxy(TKeyGetProxy::FN);
  http->SetProxy(Utf16("127.0.0.1:" + std::to_string(proxy.Port())));
  // The .invalid domain is reserved and never resolves, so an answer can only have come through
  // the proxy.
  http->SetURL(u"http://server.invalid/p");
  EventRecorder events(*http);
  int needProxyAuth = 0;
  http->OnNeedProxyAuth = [&needProxyAuth](TAdvHttp& sender) {
    ++needProxyAuth;
    sender.SetProxyUserName(u"proxy-user");
    sender.SetProxyPassword(u"proxy-pw");
  };
  ASSERT_TRUE(http->StartAndCheck(20000)) << http->LastError();
  EXPECT_EQ(http->Text(), "through");
  EXPECT_EQ(needProxyAuth, 1);
  EXPECT_EQ(events.Count("NeedAuth"), 0);
  const std::vector<HttpRequest> requests = proxy.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target.rfind("http://server.invalid", 0), 0u);
  // Of the two requests the first goes out bare and is challenged; only the second carries the
  // proxy's credentials.
  EXPECT_EQ(WithAuthorization(requests, "Proxy-Authorization"), 1);
  EXPECT_EQ(WithAuthorization(requests, "Authorization"), 0);
  // The web server's credentials were not touched: nothing of the proxy's reaches the server.
  EXPECT_EQ(http->UserName(), u"");
  EXPECT_EQ(http->Password(), u"");
  EXPECT_EQ(http->ProxyUserName(), u"proxy-user");
}

// All three schemes are offered over TLS, where Basic needs no setting, so the choice depends only
// on whether integrated logon is allowed.
TEST_F(EngineAuth, IntegratedSchemesAreNotChosenUnlessAllowed) {
  TrustTestCa();
  TestServer server(ServerOptions{.tls = true});
  int challenges = 0;
  server.SetHandler([&challenges](const HttpRequest& request) {
    // Any Authorization value is accepted, so success alone proves nothing about the scheme; the
    // prefix test below does.
    if (request.Header("Authorization").has_value()) return HttpResponse::Text(200, "in");
    ++challenges;
    HttpResponse challenge = HttpResponse::Text(401, "who?");
    challenge.headers.push_back({"WWW-Authenticate", "NTLM"});
    challenge.headers.push_back({"WWW-Authenticate", "Negotiate"});
    challenge.headers.push_back({"WWW-Authenticate", "Basic realm=\"kx\""});
    return challenge;
  });
  auto http = MakeComponent(server, "/i");
  http->SetUserName(u"user");
  http->SetPassword(u"pw");
  ASSERT_TRUE(http->StartAndCheck(20000)) << http->LastError();
  EXPECT_FALSE(http->WebSettings().useIntegratedAuth);
  const auto authorization = server.Requests().back().Header("Authorization");
  ASSERT_TRUE(authorization.has_value());
  EXPECT_EQ(authorization->rfind("Basic ", 0), 0u);  // Basic rather than the preferred NTLM
  // A second challenge would mean that another scheme had been tried before Basic.
  EXPECT_EQ(challenges, 1);
}

// With no usable scheme on offer, the credentials must not be sent at all. The handler answers
// each request with 401, so the call can end only by giving up.
TEST_F(EngineAuth, OnlyIntegratedSchemesOfferedAndNotAllowedEndsCancelled) {
  TestServer server;
  server.SetHandler([](const HttpRequest&) {
    HttpResponse challenge = HttpResponse::Text(401, "who?");
    challenge.headers.push_back({"WWW-Authenticate", "Negotiate"});
    return challenge;
  });
  auto http = MakeComponent(server, "/i");
  http->SetUserName(u"user");
  http->SetPassword(u"pw");
  EXPECT_FALSE(http->StartAndCheck(20000));
  EXPECT_EQ(http->LastError(), 12017u);
  EXPECT_EQ(WithAuthorization(server.Requests()), 0);
}

}  // namespace
