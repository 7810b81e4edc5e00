// The server link's project connection against the loopback server: the request, what is
// refused before anything is sent, the user session and the project map entry made from the
// answer, the data constants, the warnings, the reconnection and the log-out.
#include <gtest/gtest.h>

#include <string>

#include "connection/login_info.h"
#include "connection/project_data.h"
#include "connection/project_map_steps.h"
#include "connection/remapi_context.h"
#include "connection/server_link_login.h"
#include "connection/user_session.h"
#include "idlgen/raising_call.h"
#include "kx/sync.h"
#include "login_link_fixture.h"
#include "runtime/containers/factory_cache.h"
#include "runtime/records/cfrec.h"
#include "support/error_codes.h"

namespace {

using kxtest::FieldItems;

// The fixture's link is logged in without a request, the server is given a ConnectProject answer,
// and Connect runs the call with the shared warnings record and reply text. What came of it is
// then read from the link's user session, its login flags and the project's connection count. That
// count lives in a project map shared by all links, so a link that connected has to leave the map
// again before its test ends. TearDown does this for the fixture's link, and a test that connects
// a second one takes care of that itself.
constexpr HRESULT kNotLoggedIn = static_cast<HRESULT>(0x80047531);
using kxtest::kNotConnected;

// The answer is a single final packet with two results in fixed order: the reply record as text,
// then the project session id as a number.
kxtest::WireAnswer ConnectAnswer(const FieldItems& reply, long long projectSessionId = 9) {
  return {.packets = {kxtest::FinalAnswer({kxtest::TypedItem::Str(kxtest::WriteFieldRecord(reply)),
                                           kxtest::TypedItem::Pint(projectSessionId)})}};
}

// A list value is its records written back to back, without a separator or a count.
std::string Records(const std::vector<FieldItems>& records) {
  std::string text;
  for (const FieldItems& record : records) text += kxtest::WriteFieldRecord(record);
  return text;
}

// A connect answer: the session record carries the data constants and a project setting.
FieldItems FullAnswer(const FieldItems& dataConstants = {}, const FieldItems& extra = {}) {
  // The records are nested: the data constants are a record inside the Session record, which is
  // itself a value of the reply. Extra items go to the end and replace nothing, so they should not
  // repeat a name used here.
  FieldItems items = {
      {"PROJECT_SESSION_ID", "9"},
      {"User", kxtest::WriteFieldRecord({{"Group", "0f"}})},
      {"UsersReportRole", Records({{{"US_REPORT_ROLE", "viewer"}}, {{"US_REPORT_ROLE", "editor"}}})},
      {"DBName", "proj_db"},
      {"SearchSupported", "Y"},
      {"SearchableTables", Records({{{"Table", "BUG"}}, {{"Table", "TEST"}}})},
      {"Session", kxtest::WriteFieldRecord({{"DATACONST", kxtest::WriteFieldRecord(dataConstants)},
                                            {"DBType", "ORACLE"}})},
  };
  items.insert(items.end(), extra.begin(), extra.end());
  return items;
}

// A project that is not in the map counts as 0, so the result does not tell a missing entry from
// one without connections. The count is read under the map's lock, and as the reference is
// declared before the lock, it is released only after the lock is given up.
LONG CountOf(const CBstr& key) {
  ProjectDataRef data;
  if (FAILED(CProjectData::FindByKey(key, data))) return 0;
  KxSectionLock lock(ProjectMap_CS);
  return data->ConnectionCount();
}

class LinkConnectTest : public logintest::LoginLinkTest {
 protected:
  void SetUp() override {
    logintest::LoginLinkTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, and the link cannot be
    // relied on after it.
    if (HasFatalFailure()) return;
    Login(link, 0);
  }
  void TearDown() override {
    // Leaving comes before the base TearDown, while the fixture's link and its context are still
    // in place.
    LeaveAll(link);
    logintest::LoginLinkTest::TearDown();
  }

  // The login info goes straight into the context, so no log-in request reaches the server. Kind 0
  // is an ordinary client whose two bypass flags start at 0, and kinds 1 and 2 are privileged
  // ones.
  static void Login(CRemApiLinkXPtr& target, LONG kind, const CBstr& address = kAddress) {
    target.Context()->SetLoginInfo(new CLoginInfo(address, u"bob", u"pw", kind, 45000.0, u"", u"31", u"s31", u""));
  }
  // Leaves the project map as a disconnection does, so no count outlives the test.
  static void LeaveAll(CRemApiLinkXPtr& target) {
    // Without a session there is nothing to leave, so this can be called before the first
    // connection and more than once.
    if (!target.UserSession()) return;
    KxSectionLock lock(ProjectMap_CS);
    // The session holds the project key, so the map has to be left before the session is released.
    // The context's serial tells the map which connection is going.
    Global::LeaveProjectMap(target.UserSession()->ProjectKey(), target.Context()->Serial());
    target.ReleaseUserSession();
  }

  HRESULT Connect(CRemApiLinkXPtr& target, const CBstr& domain, const CBstr& project, bool reconnect = false) {
    // Opening the record on an empty text clears what an earlier connection in the same test left
    // in it.
    warnings.Open(u"");
    return target.ConnectProject(domain, project, warnings, reply, reconnect);
  }

  static inline const CBstr kAddress = u"http://srv.example.com:8080/znbin/wcomsrv.dll";
  CFRec warnings;
  CBstr reply;
};

TEST_F(LinkConnectTest, TheAnswerBecomesTheUserSessionAndTheProjectsEntry) {
  const FieldItems answer = FullAnswer();
  Server().Enqueue("ConnectProject", ConnectAnswer(answer));

  ASSERT_EQ(Connect(link, u"DOM", u"PROJ"), S_OK);

  EXPECT_EQ(RecordOfCall("ConnectProject"), (FieldItems{{"DOMAIN_NAME", "DOM"}, {"PROJECT_NAME", "PROJ"}}));
  // The caller gets the answer's text unchanged, not a record rebuilt from the parts that were
  // understood.
  EXPECT_EQ(kxtest::Text(reply), logintest::U16(kxtest::WriteFieldRecord(answer)));
  CKxUserSession* session = link.UserSession();
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->LoginInfo(), link.LoginInfo());
  EXPECT_EQ(kxtest::Text(session->ProjectSessionId()), u"9");
  EXPECT_EQ(kxtest::Text(session->ServerHost()), u"srv.example.com");
  EXPECT_EQ(kxtest::Text(session->DomainName()), u"DOM");
  EXPECT_EQ(kxtest::Text(session->ProjectName()), u"PROJ");
  // The key is host, domain and project joined by @@. The host has lost the scheme, port and path
  // of the login's address.
  EXPECT_EQ(kxtest::Text(session->ProjectKey()), u"srv.example.com@@DOM@@PROJ");
  EXPECT_EQ(kxtest::Text(session->DBName()), u"proj_db");
  EXPECT_EQ(kxtest::Text(session->Group()), u"0f");
  EXPECT_EQ(kxtest::Text(session->ReportRole()), u"viewer") << "the first record's role";
  EXPECT_TRUE(session->SearchSupported());
  // The answer lists TEST in capitals, so the lookup ignores case.
  EXPECT_TRUE(session->IsSearchableTable(u"test"));
  EXPECT_FALSE(session->IsSearchableTable(u"REQ"));

  ProjectDataRef data;
  ASSERT_EQ(CProjectData::FindByKey(session->ProjectKey(), data), S_OK);
  // The database type sits only in the answer's Session record, so finding it here shows that the
  // record reached the project's data.
  EXPECT_EQ(kxtest::Text(data->Settings().DBType()), u"ORACLE") << "made from the answer's session record";
  EXPECT_EQ(CountOf(session->ProjectKey()), 1);
}

// The answers here have no User, Session, DBName or table list, and the connection still has to
// succeed with empty texts. For the search support Y and yes count as true, while N, an empty text
// and 1 do not.
TEST_F(LinkConnectTest, TheAnswersOptionalPartsMayBeMissing) {
  struct Case {
    std::string searchSupported;
    bool expected;
  } cases[] = {{"Y", true}, {"yes", true}, {"N", false}, {"", false}, {"1", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("SearchSupported " + c.searchSupported);
    Server().Enqueue("ConnectProject", ConnectAnswer({{"PROJECT_SESSION_ID", "9"}, {"SearchSupported", c.searchSupported},
                                                      {"UsersReportRole", ""}}));
    // The session of the round before is dropped, so the values checked below can only come from
    // this round's answer. In the first round there is none yet and the call does nothing.
    LeaveAll(link);
    ASSERT_EQ(Connect(link, u"DOM", u"PROJ"), S_OK);
    ASSERT_NE(link.UserSession(), nullptr);
    EXPECT_EQ(link.UserSession()->SearchSupported(), c.expected);
    EXPECT_EQ(kxtest::Text(link.UserSession()->ReportRole()), u"");
    EXPECT_EQ(kxtest::Text(link.UserSession()->Group()), u"");
  }
}

TEST_F(LinkConnectTest, TheHostComesFromTheLoginsServerAddress) {
  struct Case {
    const WCHAR* address;
    const WCHAR* host;
  } cases[] = {
      {u"http://srv.example.com:8080/znbin/wcomsrv.dll", u"srv.example.com"},
      {u"https://srv/znbin", u"srv"},
      {u"http://srv:81", u"srv"},
      {u"srv.example.com", u"srv.example.com"},
      {u"srv:8080", u"srv:8080"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(KxToUtf8(std::u16string(c.address)));
    EXPECT_EQ(kxtest::Text(Global::HostOfServerAddress(c.address)), std::u16string(c.host));
  }
  LeaveAll(link);
  Login(link, 0, u"plainhost");
  Server().Enqueue("ConnectProject", ConnectAnswer(FullAnswer()));
  ASSERT_EQ(Connect(link, u"D", u"P"), S_OK);
  EXPECT_EQ(kxtest::Text(link.UserSession()->ProjectKey()), u"plainhost@@D@@P");
}

// A project name of blanks is refused like an empty one. The order of the set-up matters for the
// later cases: one link has no login at all, the other has a login but loses its transport.
TEST_F(LinkConnectTest, RefusalsSendNothingAndLeaveTheContextAlone) {
  struct Case {
    const WCHAR* domain;
    const WCHAR* project;
    const WCHAR* field;
  } cases[] = {{u"", u"PROJ", u"Domain Name"}, {u"DOM", u"", u"Project Name"}, {u"DOM", u"   ", u"Project Name"}};
  for (const Case& c : cases) {
    EXPECT_EQ(Connect(link, c.domain, c.project), E_INVALIDARG);
    EXPECT_EQ(kxtest::TakeErrorDescription(), u"Empty <" + std::u16string(c.field) + u"> is not allowed");
  }

  CRemApiLinkXPtr notLoggedIn = servertest::NewContextLink(link_, &connection);
  EXPECT_EQ(Connect(notLoggedIn, u"DOM", u"PROJ"), kNotLoggedIn);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Can't connect to project. Log-in required.");

  // Logged in but without transport: E_POINTER raised, the context untouched.
  CRemApiLinkXPtr withoutTransport = servertest::NewContextLink(link_, &connection);
  Login(withoutTransport, 0);
  withoutTransport.BindTransport(nullptr);
  // The missing transport is raised as an exception, while the refusals above come back as return
  // values. Raised turns the exception into its code so that it can be compared.
  EXPECT_EQ(servertest::Raised([&] { static_cast<void>(Connect(withoutTransport, u"DOM", u"PROJ")); }), E_POINTER);
  EXPECT_EQ(withoutTransport.UserSession(), nullptr);

  // The count covers all the attempts above together, so it is enough to check it once at the end.
  EXPECT_EQ(Server().CallCount("ConnectProject"), 0u);
  EXPECT_EQ(link.UserSession(), nullptr);
  EXPECT_EQ(notLoggedIn.UserSession(), nullptr);
}

// The domain is refused only when it is empty. Blanks pass and are not trimmed, in contrast to the
// project name.
TEST_F(LinkConnectTest, ADomainOfBlanksIsSentAsGiven) {
  Server().Enqueue("ConnectProject", ConnectAnswer(FullAnswer()));
  ASSERT_EQ(Connect(link, u"  ", u"PROJ"), S_OK);
  EXPECT_EQ(RecordOfCall("ConnectProject"), (FieldItems{{"DOMAIN_NAME", "  "}, {"PROJECT_NAME", "PROJ"}}));
}

// For a privileged kind an N in either case clears the first flag, while Y or a missing item
// leaves it at 1. With kind 0 it is 0 even when the item is missing, so a missing item does not
// grant the bypass to an ordinary client.
TEST_F(LinkConnectTest, TheDataConstantsDecideTheFirstPrivilegedFlagOnly) {
  struct Case {
    LONG kind;
    FieldItems constants;
    BYTE first;
  } cases[] = {
      {1, {{"ALLOW_LEGACY_INTEGRATION_MODE", "N"}}, 0},
      {1, {{"ALLOW_LEGACY_INTEGRATION_MODE", "n"}}, 0},
      {1, {{"ALLOW_LEGACY_INTEGRATION_MODE", "Y"}}, 1},
      {1, {}, 1},
      {2, {{"ALLOW_LEGACY_INTEGRATION_MODE", "N"}}, 0},
      {2, {{"ALLOW_LEGACY_INTEGRATION_MODE", "Y"}}, 1},
      {0, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind) + (c.constants.empty() ? "" : " " + c.constants[0].second));
    LeaveAll(link);
    // A new login info for each case starts both flags from the kind, so a flag cleared by the
    // round before does not carry over.
    Login(link, c.kind);
    Server().Enqueue("ConnectProject", ConnectAnswer(FullAnswer(c.constants)));
    ASSERT_EQ(Connect(link, u"DOM", u"PROJ"), S_OK);
    EXPECT_EQ(*link.LoginInfo()->FieldCheckBypassFlag(), c.first);
    EXPECT_EQ(*link.LoginInfo()->WorkflowBypassFlag(), c.kind != 0 ? 1 : 0) << "the second flag is never touched";
  }
  // A privileged client whose flag a guard cleared gets it back from a project without the item.
  LeaveAll(link);
  Login(link, 1);
  *link.LoginInfo()->FieldCheckBypassFlag() = 0;
  Server().Enqueue("ConnectProject", ConnectAnswer(FullAnswer()));
  ASSERT_EQ(Connect(link, u"DOM", u"PROJ"), S_OK);
  // The connection sets the flag and does not just clear it: it was 0 before the call and is 1
  // after it, though the answer has no such item.
  EXPECT_EQ(*link.LoginInfo()->FieldCheckBypassFlag(), 1);
}

TEST_F(LinkConnectTest, TheWarningsRecordIsOpenedOnTheAnswersWarnings) {
  Server().Enqueue("ConnectProject",
                   ConnectAnswer(FullAnswer({}, {{"Warnings", kxtest::WriteFieldRecord({{"1234", "late"}})}})));
  ASSERT_EQ(Connect(link, u"DOM", u"PROJ"), S_OK);
  // ReadRecord returns 1 when it has read a record. The warning's number is the attribute name and
  // its text the value.
  ASSERT_EQ(warnings.ReadRecord(), 1);
  EXPECT_EQ(warnings.GetNumberOfAttributes(), 1);
  EXPECT_EQ(std::u16string(warnings.GetAttributeName(0)), u"1234");
  EXPECT_EQ(std::u16string(warnings.GetValue(u"1234")), u"late");

  LeaveAll(link);
  Server().Enqueue("ConnectProject", ConnectAnswer(FullAnswer()));
  ASSERT_EQ(Connect(link, u"DOM", u"PROJ"), S_OK);
  EXPECT_NE(warnings.ReadRecord(), 1) << "no warnings: nothing to read";
}

// The count goes from 1 to 2 with the second link and stays 2 over its reconnection. The first
// link's leaving takes it to 1, and its new connection brings it back to 2.
TEST_F(LinkConnectTest, TwoConnectionsCountTheProjectTwiceAndAReconnectionKeepsTheCount) {
  CRemApiLinkXPtr second = servertest::NewContextLink(link_, &connection);
  Login(second, 0);
  Server().Enqueue("ConnectProject", ConnectAnswer(FullAnswer()));
  Server().Enqueue("ConnectProject", ConnectAnswer(FullAnswer()));
  ASSERT_EQ(Connect(link, u"DOM", u"PROJ"), S_OK);
  ASSERT_EQ(Connect(second, u"DOM", u"PROJ"), S_OK);
  const CBstr key = link.UserSession()->ProjectKey();
  EXPECT_EQ(CountOf(key), 2);

  // The factory cache survives a reconnection only; the session is made anew.
  second.Context()->FactoryCache();
  Server().Enqueue("ConnectProject", ConnectAnswer(FullAnswer()));
  ASSERT_EQ(Connect(second, u"DOM", u"PROJ", true), S_OK);
  EXPECT_EQ(CountOf(key), 2);
  EXPECT_NE(second.Context()->FactoryCacheIfAny(), nullptr);
  ASSERT_NE(second.UserSession(), nullptr);

  link.Context()->FactoryCache();
  LeaveAll(link);
  Server().Enqueue("ConnectProject", ConnectAnswer(FullAnswer()));
  ASSERT_EQ(Connect(link, u"DOM", u"PROJ"), S_OK);
  EXPECT_EQ(link.Context()->FactoryCacheIfAny(), nullptr) << "a new connection drops the factories";
  EXPECT_EQ(CountOf(key), 2);
  // TearDown leaves the map for the fixture's own link only, so the second one has to be taken out
  // here.
  LeaveAll(second);
}

// The count runs 2, 1, 1, 2, 1. The step that matters is the second disconnection of the same
// link: were it to count down again, the project would drop to 0 while the first link is still
// connected to it.
TEST_F(LinkConnectTest, ASessionIsUncountedOnceAndAReconnectionAfterwardsCountsItAgain) {
  CRemApiLinkXPtr second = servertest::NewContextLink(link_, &connection);
  Login(second, 0);
  Server().Enqueue("ConnectProject", ConnectAnswer(FullAnswer()));
  Server().Enqueue("ConnectProject", ConnectAnswer(FullAnswer()));
  ASSERT_EQ(Connect(link, u"DOM", u"PROJ"), S_OK);
  ASSERT_EQ(Connect(second, u"DOM", u"PROJ"), S_OK);
  const CBstr key = link.UserSession()->ProjectKey();

  // A state refresh found the server gone and left the project; the connection disconnects later.
  second.DisconnectProject(false);
  EXPECT_EQ(CountOf(key), 1);
  second.DisconnectProject(false);
  EXPECT_EQ(CountOf(key), 1) << "the first connection's count stays";

  // The reconnection re-opens the project it had left: counted again.
  Server().Enqueue("ConnectProject", ConnectAnswer(FullAnswer()));
  // The reconnect flag alone does not mean that the connection is still counted. This link had
  // left the map, so the same call that kept the count in the test before has to add one here.
  ASSERT_EQ(Connect(second, u"DOM", u"PROJ", true), S_OK);
  EXPECT_EQ(CountOf(key), 2);
  LeaveAll(second);
  EXPECT_EQ(CountOf(key), 1);
}

// The link goes from OLD to NEW without disconnecting first. OLD had only this connection, so its
// entry disappears and CountOf finds nothing under its key.
TEST_F(LinkConnectTest, ANewProjectOverAStillCountedSessionUncountsTheOldProject) {
  Server().Enqueue("ConnectProject", ConnectAnswer(FullAnswer()));
  ASSERT_EQ(Connect(link, u"DOM", u"OLD"), S_OK);
  const CBstr oldKey = link.UserSession()->ProjectKey();
  ASSERT_EQ(CountOf(oldKey), 1);

  Server().Enqueue("ConnectProject", ConnectAnswer(FullAnswer()));
  ASSERT_EQ(Connect(link, u"DOM", u"NEW"), S_OK);
  EXPECT_EQ(CountOf(oldKey), 0) << "the old project's data went with its last connection";
  EXPECT_EQ(CountOf(link.UserSession()->ProjectKey()), 1);

  // The same project again without reconnecting: still one count for this connection.
  Server().Enqueue("ConnectProject", ConnectAnswer(FullAnswer()));
  ASSERT_EQ(Connect(link, u"DOM", u"NEW"), S_OK);
  // Connecting again to the same project without the reconnect flag must not count this link
  // twice.
  EXPECT_EQ(CountOf(link.UserSession()->ProjectKey()), 1);
}

TEST_F(LinkConnectTest, ATransportFailureIsRaisedAndLeavesTheContextAsItWas) {
  Server().Enqueue("ConnectProject", ConnectAnswer(FullAnswer()));
  ASSERT_EQ(Connect(link, u"DOM", u"PROJ"), S_OK);
  CKxUserSession* session = link.UserSession();
  const CBstr key = session->ProjectKey();

  Server().Enqueue("ConnectProject", logintest::ServerError(-2147220990, "no such project"));
  // The exception is caught here and not through Raised, because its interface id is checked as
  // well as the fact that it was raised.
  try {
    static_cast<void>(Connect(link, u"DOM", u"OTHER"));
    FAIL() << "nothing raised";
  } catch (const KxInterfaceError& error) {
    EXPECT_EQ(error.InterfaceId(), IID_IKxServerApi);
  }
  // The very same session object is still in place, so nothing was replaced before the server had
  // answered. The project that could not be opened has no entry either.
  EXPECT_EQ(link.UserSession(), session);
  EXPECT_EQ(CountOf(key), 1);
  EXPECT_EQ(CountOf(u"srv.example.com@@DOM@@OTHER"), 0);
}

// The map is shared by the whole program, so it has to be created again for the tests that follow.
// The checks in between are EXPECTs, as a fatal one would return before that line.
TEST_F(LinkConnectTest, WithoutAProjectMapTheSessionIsNotKept) {
  Global::DestroyProjectMap();
  Server().Enqueue("ConnectProject", ConnectAnswer(FullAnswer()));
  EXPECT_EQ(Connect(link, u"DOM", u"PROJ"), E_UNEXPECTED);
  EXPECT_EQ(link.UserSession(), nullptr);
  Global::CreateProjectMap();
}

TEST_F(LinkConnectTest, LogoutCallsTheTransportWithoutTheSessionCheck) {
  Server().Enqueue("Logout", kxtest::EmptyAnswer());
  EXPECT_EQ(link.UserSession(), nullptr);
  EXPECT_EQ(link.Logout(), S_OK);
  EXPECT_EQ(Server().CallCount("Logout"), 1u);
  // Only one answer was queued, so the second log-out finds none and fails with an exception whose
  // code is negative.
  EXPECT_EQ(servertest::Raised([&] { static_cast<void>(link.Logout()); }) < 0, true)
      << "an unanswered log-out raises";

  // A link made without a context has no transport to call, which gives E_POINTER and not the code
  // for a missing project connection.
  CRemApiLinkXPtr noTransport;
  EXPECT_EQ(servertest::Raised([&] { static_cast<void>(noTransport.Logout()); }), E_POINTER);
  // The log-outs ended the transport's session; log in again so the fixture's own log-out works.
  Server().Enqueue("Login", kxtest::LoginAnswer(31, "s31"));
  kxtest::OutBstr response;
  ASSERT_EQ(link_.Api()->Login(kxtest::Bstr(u"{}"), &response), S_OK);
}

// The arrow operator checks for a user session before it gives access. Raised returns S_OK when
// nothing was thrown, so the same expression shows the refusal before the connection and the pass
// after it.
TEST_F(LinkConnectTest, AProjectConnectionWithoutUserSessionSucceedsThroughTheSessionCheckAfterwards) {
  EXPECT_EQ(servertest::Raised([&] { link.operator->(); }), kNotConnected);
  Server().Enqueue("ConnectProject", ConnectAnswer(FullAnswer()));
  ASSERT_EQ(Connect(link, u"DOM", u"PROJ"), S_OK);
  EXPECT_EQ(servertest::Raised([&] { link.operator->(); }), S_OK);
}

}  // namespace
