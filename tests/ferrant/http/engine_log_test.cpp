// What the engine writes to the transport's log: its steps, and never a password or a cookie
// value; weakened security settings leave a warning.
#include <gtest/gtest.h>

#include <string>

#include "engine_test_support.h"
#include "ferrant/transport_log_capture.h"
#include "kx/net/trust.h"
#include "support/logger.h"

namespace {

using kxtest::HttpRequest;
using kxtest::HttpResponse;
using kxtest::ServerOptions;
using kxtest::TestServer;

// The log_ member is constructed before SetUp runs, so SetUp can insist that the log is on.
// Without that check, the tests that look for missing text would pass on an empty log. TearDown
// clears the trusted roots because they outlive the fixture and one test here adds the test CA.
class EngineLog : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(TransportLogForTest::Enabled()); }
  void TearDown() override { KxClearTrustedRootCertificates(); }
  static std::string LogText() { return TransportLogForTest::AllText(); }

  TransportLogForTest log_;
};

TEST_F(EngineLog, StepsAreLoggedAndSecretsAreNot) {
  SetWebText(u"AllowBasicOverHttp", u"Y");
  TestServer server;
  server.RequireBasicAuth("user", "pw-secret-4711");
  server.SetHandler([](const HttpRequest&) { return HttpResponse::Text(200, "ok"); });
  auto http = MakeComponent(server, "/log");
  http->SetCookie(u"JSESSIONID=cookie-value-0815");
  // The credentials are set only when the engine asks for them, so the first request goes out
  // without them. That gives the log both the 401 status and the authentication steps looked for
  // below.
  http->OnNeedAuth = [](TAdvHttp& sender) {
    sender.SetUserName(u"user");
    sender.SetPassword(u"pw-secret-4711");
  };
  ASSERT_TRUE(http->StartAndCheck(20000)) << http->LastError();
  const std::string log = LogText();
  // Each fragment is searched for from the start of the log, so this proves presence and not
  // order. The two masked fragments show that the user name and the cookie's name stay readable
  // while only the values become ***.
  for (const char* step : {"[TAdvWinHttp.Initialize]", "[TAdvWinHttp.SendRequest] SendRequest",
                           "[TAdvWinHttp.GetResponseStatusCode] status = 401",
                           "[TAdvWinHttp.PerformAuthentication] HTTP_STATUS_DENIED",
                           "[TAdvWinHttp.SetServerAuthenticationParams] UserName = user, Password = ***",
                           "cookie = JSESSIONID=***", "Receiving non compressed body..."}) {
    EXPECT_NE(log.find(step), std::string::npos) << step;
  }
  // These searches cover the whole captured text, so a value written in clear by some other line
  // would also fail the test.
  EXPECT_EQ(log.find("pw-secret-4711"), std::string::npos);
  EXPECT_EQ(log.find("cookie-value-0815"), std::string::npos);
}

// Lines whose text costs something to compose are composed only while the log is on; switching
// it off and on again between requests is followed at once.
TEST_F(EngineLog, ComposedLinesFollowTheLogSwitch) {
  TestServer server;
  server.SetHandler([](const HttpRequest&) { return HttpResponse::Text(200, "ok"); });
  auto http = MakeComponent(server, "/switch");
  const std::string statusLine = "[TAdvWinHttp.GetResponseStatusCode] status = 200";
  // The search resumes one character after each hit, so further copies of the part are counted
  // too. The captured text is never emptied between the three rounds, so the expected counts are
  // running totals: 1, then still 1, then 2.
  const auto countOf = [](const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
  };
  ASSERT_TRUE(LogWanted());
  ASSERT_TRUE(http->StartAndCheck(20000)) << http->LastError();
  EXPECT_EQ(countOf(LogText(), statusLine), 1u);

  // The same component is used before, during and after the switch, so a component that remembered
  // the log state from its creation would fail here.
  DebugLog()->SetMask(u"NONE");
  EXPECT_FALSE(LogWanted());
  ASSERT_TRUE(http->StartAndCheck(20000)) << http->LastError();
  http->SetUserAgent(u"agent while off");
  // The request made while the log was off succeeded, yet the total is still the 1 from the first
  // round.
  EXPECT_EQ(countOf(LogText(), statusLine), 1u);
  EXPECT_EQ(LogText().find("agent while off"), std::string::npos);

  DebugLog()->SetMask(u"ALL");
  EXPECT_TRUE(LogWanted());
  ASSERT_TRUE(http->StartAndCheck(20000)) << http->LastError();
  http->SetUserAgent(u"agent while on");
  EXPECT_EQ(countOf(LogText(), statusLine), 2u);
  EXPECT_NE(LogText().find("agent while on"), std::string::npos);
}

TEST_F(EngineLog, WeakenedSecuritySettingsAreWarnedAbout) {
  // The row about older protocols leaves certificate checking on, so its request succeeds only if
  // the test CA is trusted.
  TrustTestCa();
  const struct {
    const char* name;
    const char16_t* setting;
    DWORD value;
    const char* warning;
  } cases[] = {
      {"ignored checks", u"IgnoreSecurityFlags", 2, "Warning: server certificate checks are skipped"},
      {"older protocols", u"EnabledSecureProtocols", 0xAA0, "enables protocols older than TLS 1.2"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    // The log keeps growing over the rows, and the first row's setting is still stored during the
    // second. Checking for absence first ties the warning found below to this row's setting.
    EXPECT_EQ(LogText().find(each.warning), std::string::npos);
    SetWebDWord(each.setting, each.value);
    TestServer server(ServerOptions{.tls = true});
    server.SetHandler([](const HttpRequest&) { return HttpResponse::Text(200, "ok"); });
    auto http = MakeComponent(server, "/w");
    ASSERT_TRUE(http->StartAndCheck(20000)) << http->LastError();
    EXPECT_NE(LogText().find(each.warning), std::string::npos);
  }
}

}  // namespace
