// The site login of the site-administration API (DSApi_Connect) against the loopback server:
// what it sends, the session it keeps, its answer text, the keep-alive thread it starts, the
// idle check that follows the server's interval, the handshake it does not need, and failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "api/jweb_dom_api.h"
#include "api_test_support.h"
#include "kx/clock.h"
#include "kx/environment.h"
#include "kx/files.h"
#include "support/logger.h"
#include "kx/variant.h"

namespace kxtest {
namespace {

// As a signed 32-bit number this is -2147220427, the code the server's error record carries in the
// disconnect test below.
constexpr HRESULT kDisconnectedByAdmin = static_cast<HRESULT>(0x80040435u);

// The items stand in the order of the four out parameters: session id, session text, ping
// interval, inactivity limit. The client tells them apart by position, so the order must not
// change.
WireAnswer SiteLoginAnswer(long long sessionId, const std::string& sessionText, long long pingInterval = 0,
                           long long inactivityLimit = 0) {
  return {.packets = {FinalAnswer({TypedItem::Pint(sessionId), TypedItem::Str(sessionText),
                                   TypedItem::Pint(pingInterval), TypedItem::Pint(inactivityLimit)})}};
}

class SiteLoginTest : public ApiTest<TJWebDomApi> {
 protected:
  // The answer is queued before the call, because the call waits for the server's reply.
  HRESULT Connect(const WireAnswer& answer, OutBstr& response, const char16_t* request = u"site-record") {
    server_.Enqueue("DSApi_Connect", answer);
    return api_->DSApi_Connect(Bstr(request), &response);
  }
  // A rule member with the session check; true when it reached the server and succeeded.
  HRESULT DomainsList() {
    // A call refused before any request goes out leaves this answer in the queue, so tests that
    // expect a refusal and go on using the server should call GetDomainsList directly.
    server_.Enqueue("GetDomainsList", TextAnswer("domains"));
    OutBstr out;
    return api_->GetDomainsList(Bstr(u""), &out);
  }
};

// Follows one login through request, stored session and next request. The counter runs on through
// all of them: settings 1, login 2, domain list 3.
TEST_F(SiteLoginTest, SendsTheRecordAndFourOutTemplatesAndKeepsTheSession) {
  Initialise();
  OutBstr response;
  ASSERT_EQ(Connect(SiteLoginAnswer(42, "site-42", 60000, 900000), response), S_OK) << ErrorText();
  EXPECT_EQ(response.Text(), u"42");

  const std::vector<ServerCall> calls = server_.CallsOf("DSApi_Connect");
  ASSERT_EQ(calls.size(), 1u);
  const ServerCall& call = calls[0];
  // No session exists yet, so the login itself goes out with -1.
  EXPECT_EQ(call.sessionId, -1);
  EXPECT_EQ(call.counter, 2) << "one more than GetServerSettings";
  EXPECT_EQ(call.http.path, "/znbin/servlet/kxsiteadminservlet/KxAPI_GeneralWebTreatment");
  ASSERT_EQ(call.arguments.size(), 5u) << "the record only, no computer name";
  EXPECT_EQ(call.arguments[0].value, "site-record");
  const char* outTypes[] = {"pint", "str", "pint", "pint"};
  // Argument 0 is the record, so the out templates start at 1.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(call.arguments[1 + i].type, outTypes[i]) << i;

  EXPECT_EQ(api_->LoginSessionId(), 42);
  EXPECT_EQ(api_->SessionText(), u"site-42");
  EXPECT_EQ(api_->PingInterval(), 60000);
  // The fourth item, the inactivity limit, ends up in OnlyPingTimeout.
  EXPECT_EQ(api_->OnlyPingTimeout(), 900000);
  EXPECT_FALSE(api_->HasPingThread()) << "PING_ENABLE is N";

  ASSERT_EQ(DomainsList(), S_OK) << ErrorText();
  const ServerCall next = server_.CallsOf("GetDomainsList").at(0);
  EXPECT_EQ(next.sessionId, 42);
  EXPECT_EQ(next.sessionText, "site-42");
  EXPECT_EQ(next.counter, 3);
}

TEST_F(SiteLoginTest, TheAnswerIsTheSessionIdInDecimal) {
  Initialise();
  // All rows run on one object, so each login also has to replace the id of the row before. Zero
  // and negative ids count as valid, and 2147483647 is the largest signed 32-bit value.
  const struct {
    long long id;
    const char16_t* text;
  } cases[] = {{0, u"0"}, {7, u"7"}, {2147483647, u"2147483647"}, {-12, u"-12"}};
  for (const auto& c : cases) {
    OutBstr response;
    ASSERT_EQ(Connect(SiteLoginAnswer(c.id, "t"), response), S_OK) << ErrorText();
    EXPECT_EQ(response.Text(), c.text);
    EXPECT_EQ(api_->LoginSessionId(), c.id);
  }
}

TEST_F(SiteLoginTest, NeedsNoHandshakeUnlikeLogin) {
  // On a fresh object Login is refused by the handshake; the site login gets past it and fails
  // only because no server was named yet.
  OutBstr login;
  // The fixture's Initialise is left out here on purpose of the case: the object has neither
  // handshake nor server.
  EXPECT_EQ(api_->Login(Bstr(u"r"), &login), E_UNEXPECTED);
  EXPECT_EQ(ErrorDescription(), u"Unauthorized use");
  OutBstr site;
  const HRESULT hr = api_->DSApi_Connect(Bstr(u"r"), &site);
  EXPECT_TRUE(FAILED(hr));
  // The failure's code is left open. It only must not be a missing implementation or the
  // handshake's refusal.
  EXPECT_NE(hr, E_NOTIMPL);
  const std::u16string description = ErrorDescription();
  EXPECT_NE(description, u"Unauthorized use");
  EXPECT_NE(description, u"<none>");
  EXPECT_TRUE(site.IsNull());
  // The failed call leaves the object without a session and does not count as a handshake.
  EXPECT_EQ(api_->LoginSessionId(), -1);
  EXPECT_FALSE(api_->Authorized());
}

TEST_F(SiteLoginTest, ReachedLateBoundByItsFixedId) {
  Initialise();
  server_.Enqueue("DSApi_Connect", SiteLoginAnswer(55, "late"));
  // The cast goes through IDomApi4 to pick the IDispatch of that interface.
  IDispatch* dispatch = static_cast<IDispatch*>(static_cast<IDomApi4*>(api_.get()));
  // Written in lower case, so the lookup has to ignore case.
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"dsapi_connect")};
  DISPID id = DISPID_UNKNOWN;
  ASSERT_EQ(dispatch->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK);
  EXPECT_EQ(id, 22);
  Bstr request(u"late-record");
  OutBstr response;
  // Automation passes arguments last to first: args[1] is the request and args[0] the response.
  VARIANT args[2];
  VariantInit(&args[0]);
  VariantInit(&args[1]);
  // By reference, so Invoke writes the answer into response; no result variant is passed.
  args[0].vt = VT_BYREF | VT_BSTR;
  args[0].pbstrVal = &response;
  args[1].vt = VT_BSTR;
  args[1].bstrVal = request;
  DISPPARAMS params{args, nullptr, 2, 0};
  ASSERT_EQ(dispatch->Invoke(22, GUID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK)
      << ErrorText();
  EXPECT_EQ(response.Text(), u"55");
  EXPECT_EQ(server_.CallsOf("DSApi_Connect").at(0).arguments.at(0).value, "late-record");
}

TEST_F(SiteLoginTest, TheKeepAliveThreadTakesTheServersIntervalAndTheKeepConnectionFlag) {
  // SetUp has switched the keep-alive off, so it is switched on again before the object is
  // initialised.
  WriteKxRegistryString(u"WEB", u"PING_ENABLE", u"Y");
  Initialise();
  // The flag changes in each round and the interval with it, 45000 or 70000. A thread left over
  // from the round before would show the wrong values.
  for (const bool keep : {true, false, true}) {
    // Here the text only sets the flag: a non-empty one asks to keep the connection, an empty one
    // takes that back. The login that follows hands the flag to its new thread.
    ASSERT_EQ(api_->PingToServer(Bstr(keep ? u"keep" : u""), nullptr), S_OK);
    const long long interval = keep ? 45000 : 70000;
    OutBstr response;
    ASSERT_EQ(Connect(SiteLoginAnswer(8, "p", interval, 600000), response), S_OK) << ErrorText();
    ASSERT_TRUE(api_->HasPingThread());
    EXPECT_EQ(api_->PingThreadKeepsConnection(), keep);
    EXPECT_EQ(api_->PingThreadInterval(), interval) << "the earlier thread was replaced";
    EXPECT_EQ(api_->KeepConnection(), keep);
  }
}

TEST_F(SiteLoginTest, TheIdleCheckUsesTheIntervalOfTheAnswer) {
  // With the test clock, time moves only by the steps given below, so the limits can be checked to
  // the millisecond.
  KxInstallTestClock();
  Initialise();
  OutBstr response;
  // The allowed idle time is the sum of both values: 4000 + 1000 = 5000.
  ASSERT_EQ(Connect(SiteLoginAnswer(9, "idle", 4000, 1000), response), S_OK) << ErrorText();
  // Idle longer than the inactivity limit alone, but within limit and interval.
  KxAdvanceTestClock(4500);
  ASSERT_EQ(DomainsList(), S_OK) << ErrorText();
  // One past 5000, even when counted from the call that has just succeeded.
  KxAdvanceTestClock(5001);
  // Counted before the call, so that an equal count afterwards proves the refusal was made on the
  // client side.
  const size_t calls = server_.Calls().size();
  OutBstr out;
  EXPECT_EQ(api_->GetDomainsList(Bstr(u""), &out), kDisconnectedByAdmin);
  EXPECT_EQ(server_.Calls().size(), calls) << "refused without a request";
}

// Both logins store the new session 32, but only Login clears the disconnected mark. After a site
// login the next rule member is still refused, so a new session id alone does not make the object
// usable again.
TEST_F(SiteLoginTest, UnlikeLoginItLeavesTheDisconnectedState) {
  const struct {
    const char* name;
    bool siteLogin;
    bool disconnectedAfter;
  } cases[] = {{"Login", false, false}, {"DSApi_Connect", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row needs an object of its own, since the mark set in one row would carry over into the
    // next.
    api_ = Make();
    ASSERT_TRUE(api_);
    LogIn(31, "s31");
    // The signed form of kDisconnectedByAdmin; receiving it is what puts the object into the
    // disconnected state.
    server_.Enqueue("GetDomainsList", {.packets = {ErrorAnswer(-2147220427LL, "disconnected by admin")}});
    OutBstr dropped;
    ASSERT_EQ(api_->GetDomainsList(Bstr(u""), &dropped), kDisconnectedByAdmin);
    ASSERT_TRUE(api_->Disconnected());
    OutBstr response;
    if (c.siteLogin) {
      ASSERT_EQ(Connect(SiteLoginAnswer(32, "again"), response), S_OK) << ErrorText();
    } else {
      server_.Enqueue("Login", LoginAnswer(32, "again"));
      ASSERT_EQ(api_->Login(Bstr(u"r"), &response), S_OK) << ErrorText();
    }
    EXPECT_EQ(api_->LoginSessionId(), 32);
    EXPECT_EQ(api_->Disconnected(), c.disconnectedAfter);
    EXPECT_EQ(DomainsList(), c.disconnectedAfter ? kDisconnectedByAdmin : S_OK);
    api_->KxapiRelease();
  }
}

TEST_F(SiteLoginTest, AFailedSiteLoginKeepsTheSessionAndStillSendsTheFinalNotice) {
  // The items are well formed and only the signature is wrong, so nothing else can cause the
  // refusal.
  Packet unsigned_ = FinalAnswer({TypedItem::Pint(5), TypedItem::Str("x"), TypedItem::Pint(0), TypedItem::Pint(0)});
  unsigned_.signature = Packet::Signature::Wrong;
  const struct {
    const char* name;
    WireAnswer answer;
    HRESULT expected;  // S_FALSE: any failure
    const char16_t* description;
  } cases[] = {
      {"error record", {.packets = {ErrorAnswer(-2147220900, "site refused")}}, static_cast<HRESULT>(-2147220900),
       u"site refused"},
      {"bad signature", {.packets = {unsigned_}}, S_FALSE, nullptr},
  };
  Initialise();
  OutBstr first;
  // A login that succeeds first, with values of its own, gives the failing ones a session they
  // could damage.
  ASSERT_EQ(Connect(SiteLoginAnswer(11, "first", 2000, 3000), first), S_OK) << ErrorText();
  auto sink = CountingSink<IDomApiProgressNotify>::Make();
  CComPtr<IConnectionPoint> point;
  ASSERT_EQ(api_->FindConnectionPoint(IID_IDomApiProgressNotify, &point), S_OK);
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(static_cast<IDomApiProgressNotify*>(sink.get()), &cookie), S_OK);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set back for each row, so the 1 expected below means one notice for each login attempt.
    sink->dataAvailable = 0;
    OutBstr response;
    const HRESULT hr = Connect(c.answer, response);
    if (c.expected == S_FALSE) {
      EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
    } else {
      EXPECT_EQ(hr, c.expected);
    }
    if (c.description) {
      EXPECT_EQ(ErrorDescription(), c.description);
    }
    EXPECT_TRUE(response.IsNull());
    EXPECT_EQ(sink->dataAvailable.load(), 1);
    // The badly signed answer carried 5, "x" and 0. None of them may show up here, so an answer
    // has to be accepted before its values are stored.
    EXPECT_EQ(api_->LoginSessionId(), 11);
    EXPECT_EQ(api_->SessionText(), u"first");
    EXPECT_EQ(api_->PingInterval(), 2000);
  }
  // The connection point is given up with the cookie from Advise, before the sink goes away.
  point->Unadvise(cookie);
}

TEST_F(SiteLoginTest, TheSessionTextOfTheAnswerStaysOutOfTheLog) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\logs", nullptr));
  SetEnvironmentVariableW(u"QUILLON_LOG_MASK", u"ALL");
  SetEnvironmentVariableW(u"QUILLON_LOG_PATH", u"C:\\logs");
  // Both variables must be set before this call for the log to pick them up.
  ReinitDebugLogForTesting();
  ASSERT_TRUE(DebugLog()->Enabled());
  Initialise();
  OutBstr response;
  ASSERT_EQ(Connect(SiteLoginAnswer(46, "site-Text-Secret-44"), response), S_OK) << ErrorText();
  // This request carries the session text too, so the check covers later calls as well as the
  // login answer.
  ASSERT_EQ(DomainsList(), S_OK) << ErrorText();
  api_->KxapiRelease();

  std::string log;
  for (const auto& entry : std::filesystem::directory_iterator(KxHostPath(u"C:\\logs"))) {
    std::ifstream file(entry.path(), std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    log += content.str();
  }
  // Switches the log off again, so the tests that follow run without it.
  SetEnvironmentVariableW(u"QUILLON_LOG_MASK", nullptr);
  ReinitDebugLogForTesting();
  // Without this check an empty log would let the next one pass.
  ASSERT_NE(log.find("DSApi_Connect"), std::string::npos) << "the site login was logged";
  EXPECT_EQ(log.find("site-Text-Secret-44"), std::string::npos);
}

}  // namespace
}  // namespace kxtest
