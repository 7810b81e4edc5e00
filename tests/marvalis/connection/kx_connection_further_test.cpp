// The connection's further services against the loopback server: the generic calls and their
// session check, the session cookie, tokens and ids, the linked projects, the password reset,
// the data-cache clearing, the template policy objects and what is not available yet.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "connection/further_service_makers.h"
#include "connection/project_data.h"
#include "connection/user_session.h"
#include "customization/policy_makers.h"
#include "customization/template_policy_status.h"
#include "customization/user_field_names.h"
#include "framework/list.h"
#include "kx/base64.h"
#include "kx/com/comvariant.h"
#include "kx_connection_session_fixture.h"
#include "metadata/filter/filter_objects.h"
#include "runtime/containers/plain_list_maker.h"
#include "support/error_codes.h"
#include "support/seam_guard.h"
#include "support/string_text.h"

namespace {

using kxtest::Bstr;
using kxtest::ErrorText;
using kxtest::FieldItems;
using kxtest::OutBstr;
using kxtest::TextAnswer;
using kxtest::WriteFieldRecord;

// The column name the fields section gives the first new user field of BUG.
std::u16string UserFieldName(bool templateProject) {
  // For index 1 the tests expect BG_USER_01, or BG_USER_TEMPLATE_01 when the project is a
  // template.
  const CBstr name = Global::UserFieldColumnName(CBstr(u"BG"), 1, templateProject);
  return kxtest::Text(name);
}

using kxtest::kNotConnected;

// Adds the makers for lists, policy status and template manager to the session fixture. Tests pick
// their starting state themselves: fresh, initialised, logged in, or with a project open. The
// session check tells the last two apart.
class ConnectionFurtherTest : public kxtest::SessionTest {
 protected:
  void SetUp() override {
    // The date converter and the template policy status have no maker here on purpose. Tests that
    // need one install it themselves, and ObjectsOfLaterLayersAreNotAvailable counts on the date
    // converter being absent.
    seams_.Install(&Global::SetPlainListMaker, &Global::MakeFrameworkPlainList);
    seams_.Install(&Global::SetPolicyStatusMaker, &Global::MakePolicyStatus);
    seams_.Install(&Global::SetTemplateManagerMaker, &Global::MakeTemplateManager);
    SessionTest::SetUp();
  }

  // Initialised and logged in, no project.
  void LogIn(const FieldItems& more = {}) {
    Init();
    // A fatal failure inside Init returns only from Init; without this check the login would run
    // on a connection that is not ready.
    if (HasFatalFailure()) return;
    ScriptLogin("bob", more);
    ASSERT_EQ(Connection()->Login(Bstr(u"bob"), Bstr(u"pw")), S_OK) << KxToUtf8(ErrorText());
  }

  // Returns the result unjudged, so that a test can expect a refusal as well as a success. The
  // parameter is the same for every function, which leaves the function name as the only
  // difference between calls.
  HRESULT Call(const std::u16string& function, OutBstr& reply) {
    return Object().GenericOneParamCall(Bstr(function), Bstr(u"{}"), &reply);
  }

};

// Only the exact name goes without the session check, and the link's switch is never thrown:
// other calls keep their check, also after a failure of the session-free call.
TEST_F(ConnectionFurtherTest, TheSessionFreeCallLeavesTheCheckInForce) {
  LogIn();
  Server().Enqueue("GetLastChangeTimeRequest", TextAnswer("2026-12-15 10:00:00"));
  OutBstr reply;
  ASSERT_EQ(Call(u"GetLastChangeTimeRequest", reply), S_OK) << KxToUtf8(ErrorText());
  EXPECT_EQ(reply.Text(), u"2026-12-15 10:00:00");
  EXPECT_FALSE(Object().Link().SkipsSessionCheck());

  // The same name in lower case does not match the exception. It is treated like any other
  // function, and a login without a project is not enough for it.
  EXPECT_EQ(Call(u"getlastchangetimerequest", reply), kNotConnected);
  EXPECT_EQ(ErrorText(), u"Project is not connected.");

  // The error answer makes the session-free call fail after it has gone out. The lines below then
  // show that this failure path leaves the switch off and the check working for the next function.
  Server().Enqueue("GetLastChangeTimeRequest", {.packets = {kxtest::ErrorAnswer(1005, "no time")}});
  const HRESULT failed = Call(u"GetLastChangeTimeRequest", reply);
  EXPECT_TRUE(FAILED(failed)) << std::hex << failed;
  EXPECT_NE(ErrorText().find(u"no time"), std::u16string::npos) << KxToUtf8(ErrorText());
  EXPECT_FALSE(Object().Link().SkipsSessionCheck());
  EXPECT_EQ(Call(u"GetAnything", reply), kNotConnected);
  // The refusal happens on the client side, so the server must not have seen the function at all.
  EXPECT_EQ(Server().CallsOf("GetAnything").size(), 0u);
}

// With a project open, a function other than the exempt one passes the session check and its
// answer text comes back unchanged. A null result pointer gives E_POINTER for both the plain and
// the stream call, even though the session is good.
TEST_F(ConnectionFurtherTest, GenericCallsWithAProject) {
  OpenProject();
  Server().Enqueue("GetAnything", TextAnswer("answer"));
  OutBstr reply;
  ASSERT_EQ(Call(u"GetAnything", reply), S_OK) << KxToUtf8(ErrorText());
  EXPECT_EQ(reply.Text(), u"answer");
  EXPECT_EQ(Object().GenericOneParamCall(Bstr(u"GetAnything"), Bstr(u""), nullptr), E_POINTER);
  EXPECT_EQ(Object().GenericOneParamStreamDownloadCall(Bstr(u"F"), Bstr(u""), Bstr(u"x"), nullptr), E_POINTER);
}

// Follows the session ids and the cookie through two states. After the login alone there is no
// cookie and both ids are -1; after Connect both ids and the cookie are there.
TEST_F(ConnectionFurtherTest, CookieAndSessionIds) {
  LogIn();
  OutBstr cookie;
  // A missing cookie is S_FALSE with a null string, not an error, so callers have to tell S_FALSE
  // from S_OK.
  EXPECT_EQ(Object().get_ApplicativeSessionCookie(&cookie), S_FALSE);
  EXPECT_TRUE(cookie.IsNull());
  LONG id = 0;
  ASSERT_EQ(Object().get_LoginSessionId(&id), S_OK);
  EXPECT_EQ(id, -1);
  ASSERT_EQ(Object().get_ProjectSessionId(&id), S_OK);
  EXPECT_EQ(id, -1);

  ScriptConnect("DOM", "PROJ");
  ASSERT_EQ(Connection()->Connect(Bstr(u"DOM"), Bstr(u"PROJ")), S_OK) << KxToUtf8(ErrorText());
  // The login id also becomes visible only now: it was still -1 after Login, and turns to 41
  // together with the project id 77.
  ASSERT_EQ(Object().get_LoginSessionId(&id), S_OK);
  EXPECT_EQ(id, 41);
  ASSERT_EQ(Object().get_ProjectSessionId(&id), S_OK);
  EXPECT_EQ(id, 77);

  ASSERT_EQ(Object().get_ApplicativeSessionCookie(&cookie), S_OK) << KxToUtf8(ErrorText());
  const std::u16string text = cookie.Text();
  // The cookie must be one unbroken line, so Base64 text wrapped with line breaks would fail here.
  EXPECT_EQ(text.find_first_of(u"\r\n"), std::u16string::npos);
  std::vector<BYTE> bytes;
  ASSERT_EQ(KxBase64Decode(text, u"", bytes), KxBase64Status::Ok);
  // An odd byte count would make the loop below read one byte past the end.
  ASSERT_EQ(bytes.size() % 2, 0u);
  std::u16string xml;
  // The decoded bytes are UTF-16 with the low byte first: the pair 3C 00 becomes 0x003C, the
  // character "<".
  for (size_t i = 0; i < bytes.size(); i += 2) xml.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
  EXPECT_NE(xml.find(u"ZnApplicativeSessionCookie"), std::u16string::npos) << KxToUtf8(xml);
  EXPECT_NE(xml.find(u"<LOGIN_SESSION_ID>41</LOGIN_SESSION_ID>"), std::u16string::npos) << KxToUtf8(xml);
  EXPECT_NE(xml.find(u"<LOGIN_SESSION_KEY>LOGIN-KEY-41</LOGIN_SESSION_KEY>"), std::u16string::npos) << KxToUtf8(xml);
}

// Runs the three token getters through one table of member pointers, first without a project and
// then with one. Each getter has to ask for its own server function and pass the answer through as
// the token.
TEST_F(ConnectionFurtherTest, TokensComeFromTheServerThroughTheSessionCheck) {
  struct Case {
    const char* function;
    HRESULT (CKxConnection::*getter)(BSTR*);
  } cases[] = {
      {"CreateGrendiToken", &CKxConnection::get_AuthenticationToken},
      {"CreateLdapGrendiToken", &CKxConnection::get_LDAPToken},
      {"GetSessionToken", &CKxConnection::get_SessionToken},
  };
  LogIn();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    OutBstr token;
    EXPECT_EQ((Object().*c.getter)(&token), kNotConnected);
    // There is still no project at this point, yet the answer is E_POINTER: a null pointer is
    // noticed before the session is judged.
    EXPECT_EQ((Object().*c.getter)(nullptr), E_POINTER);
  }
  ScriptConnect("DOM", "PROJ");
  ASSERT_EQ(Connection()->Connect(Bstr(u"DOM"), Bstr(u"PROJ")), S_OK) << KxToUtf8(ErrorText());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    Server().Enqueue(c.function, TextAnswer(std::string("token-of-") + c.function));
    OutBstr token;
    ASSERT_EQ((Object().*c.getter)(&token), S_OK) << KxToUtf8(ErrorText());
    EXPECT_EQ(token.Utf8(), std::string("token-of-") + c.function);
    const std::vector<kxtest::ServerCall> calls = Server().CallsOf(c.function);
    // The calls are not cleared between the two loops, so a count of one also proves that the
    // refused getters of the first loop sent nothing.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].arguments.at(0).value, "");
  }
}

// Checks the request record item by item, so a link type sent when none was given would show as an
// extra item. Without a session the call is refused and nothing reaches the server.
TEST_F(ConnectionFurtherTest, LinkedProjectsSendTheLinkTypeOnlyWhenGiven) {
  Init();
  CComPtr<IList> list;
  EXPECT_EQ(Object().GetLinkedProjects(Bstr(u"DOM"), Bstr(u"P"), nullptr, &list), kNotConnected);
  EXPECT_EQ(Server().CallsOf("GetPuidsOfLinkedProjects").size(), 0u);
  OpenProject();
  struct Case {
    const char* name;
    const char16_t* linkType;
    FieldItems sent;
  } cases[] = {
      {"no link type", nullptr, {{"DOMAIN_NAME", "DOM"}, {"PROJECT_NAME", "P"}, {"PROJECT_LINK_DIRECTION", "TO"}}},
      {"a link type",
       u"CUSTOMIZATION",
       {{"DOMAIN_NAME", "DOM"}, {"PROJECT_NAME", "P"}, {"PROJECT_LINK_DIRECTION", "TO"}, {"PROJECT_LINK_TYPE", "CUSTOMIZATION"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the calls of the previous round, so that RecordOf finds the request of this one.
    Server().ClearCalls();
    Server().Enqueue("GetPuidsOfLinkedProjects", TextAnswer(WriteFieldRecord({{"1", "UID-A"}, {"2", "UID-B"}})));
    // Lets go of the previous round's list before its address is passed out again; writing over a
    // held pointer would lose that reference.
    list = nullptr;
    // A missing link type is passed as a real null BSTR. The string stays the caller's, so it is
    // freed after the call, and SysFreeString accepts null.
    BSTR linkType = c.linkType ? SysAllocString(c.linkType) : nullptr;
    ASSERT_EQ(Object().GetLinkedProjects(Bstr(u"DOM"), Bstr(u"P"), linkType, &list), S_OK) << KxToUtf8(ErrorText());
    SysFreeString(linkType);
    EXPECT_EQ(RecordOf("GetPuidsOfLinkedProjects"), c.sent);
    LONG count = 0;
    ASSERT_EQ(list->get_Count(&count), S_OK);
    std::vector<std::u16string> items;
    // List positions start at 1, so the loop runs from 1 up to and including the count.
    for (LONG i = 1; i <= count; ++i) {
      CComVariant item;
      ASSERT_EQ(list->get_Item(i, &item), S_OK);
      EXPECT_EQ(item.vt, VT_BSTR);
      items.push_back(kxtest::BstrText(item));
    }
    EXPECT_EQ(items, (std::vector<std::u16string>{u"UID-A", u"UID-B"}));
  }
}

// Both password services work on a connection that was initialised but never logged in. The test
// pins down the records they send and how a server error comes back.
TEST_F(ConnectionFurtherTest, PasswordResetGoesWithoutLogin) {
  Init();
  Server().Enqueue("SSPRChangePassword", TextAnswer(""));
  ASSERT_EQ(Object().SSPRChangePassword(Bstr(u"n3w"), Bstr(u"cipher-1"), Bstr(u"bob")), S_OK) << KxToUtf8(ErrorText());
  const FieldItems sent = RecordOf("SSPRChangePassword");
  ASSERT_EQ(sent.size(), 3u);
  // The record starts with the user name although the method takes it last; the order of the items
  // is part of what is checked.
  EXPECT_EQ(sent[0], (std::pair<std::string, std::string>{"USER_NAME", "bob"}));
  EXPECT_EQ(sent[1], (std::pair<std::string, std::string>{"SSPR_CIPHER", "cipher-1"}));
  EXPECT_EQ(sent[2].first, "US_PASSWORD");
  // rfind with position 0 can only match at the start, so this asks for the prefix alone and
  // leaves the rest of the value open.
  EXPECT_EQ(sent[2].second.rfind("OBFUSCATED", 0), 0u) << sent[2].second;

  Server().Enqueue("SSPRSendMail", TextAnswer(""));
  ASSERT_EQ(Object().SSPRSendMail(Bstr(u"")), S_OK) << KxToUtf8(ErrorText());
  EXPECT_EQ(RecordOf("SSPRSendMail"), FieldItems{});
  Server().Enqueue("SSPRSendMail", {.packets = {kxtest::ErrorAnswer(1201, "unknown user")}});
  EXPECT_TRUE(FAILED(Object().SSPRSendMail(Bstr(u"bob@x"))));
  // Index 1 is the second SSPRSendMail, as calls count from 0. The server refused it, but its
  // record was still sent and can be read.
  EXPECT_EQ(RecordOf("SSPRSendMail", 1), (FieldItems{{"TO", "bob@x"}}));
  EXPECT_NE(ErrorText().find(u"unknown user"), std::u16string::npos) << KxToUtf8(ErrorText());
}

// A session whose project left the map gets 5010; the session's own project clears.
TEST_F(ConnectionFurtherTest, ClearDataCacheNeedsTheProjectInTheMap) {
  OpenProject();
  EXPECT_EQ(Object().ClearDataCache(Bstr(u"BUG")), S_OK) << KxToUtf8(ErrorText());
  const CBstr key = Object().Link().UserSession()->ProjectKey();
  RefPtr<CProjectData> kept;
  // The project map is process-wide and guarded by this critical section. The lock is held only
  // while the map is touched, and is released before ClearDataCache is called.
  EnterCriticalSection(&ProjectMapStructure_CS);
  auto entry = ProjectMap->find(key);
  ASSERT_NE(entry, ProjectMap->end());
  // The extra reference keeps the project data alive when the entry is erased, so the very same
  // object can be put back below.
  kept = entry->second;
  ProjectMap->erase(entry);
  LeaveCriticalSection(&ProjectMapStructure_CS);
  // The low part holds the error number: 0x1392 is 5010.
  EXPECT_EQ(Object().ClearDataCache(Bstr(u"BUG")), static_cast<HRESULT>(0x80041392));
  EXPECT_EQ(ErrorText(), u"Invalid project data pointer.");
  // Puts the entry back under the same key, so the map is as OpenProject left it when the fixture
  // comes down.
  EnterCriticalSection(&ProjectMapStructure_CS);
  ProjectMap->emplace(key, kept);
  LeaveCriticalSection(&ProjectMapStructure_CS);
}

// The objects of later layers: without a project 1021, with one the missing maker's error.
TEST_F(ConnectionFurtherTest, ObjectsOfLaterLayersAreNotAvailable) {
  Init();
  ScriptLogin("bob");
  ASSERT_EQ(Connection()->Login(Bstr(u"bob"), Bstr(u"pw")), S_OK);
  CComPtr<IDispatch> object;
  OutBstr converted;
  // Neither a project nor a maker exists here, and the session check's error wins. The policy
  // status below has its maker installed and is refused just the same.
  EXPECT_EQ(Object().get_ApplicationEntityTreeManager(&object), kNotConnected);
  EXPECT_EQ(Object().ConvertVisualToLogicalDate(Bstr(u"BG_DATE"), Bstr(u"Today"), &converted), kNotConnected);
  EXPECT_EQ(Object().ConvertLogicalToVisualDateType(5, VARIANT_FALSE, Bstr(u"x"), &converted), kNotConnected);
  EXPECT_EQ(Object().get_PolicyStatus(&object), kNotConnected);
  ScriptConnect("DOM", "PROJ");
  ASSERT_EQ(Connection()->Connect(Bstr(u"DOM"), Bstr(u"PROJ")), S_OK) << KxToUtf8(ErrorText());
  // Each case pairs a call with its own error text. All of them answer E_NOTIMPL, so only the text
  // tells which object was missing.
  struct Case {
    const char* name;
    std::function<HRESULT()> call;
    std::u16string error;
  } cases[] = {
      {"application entity tree", [&] { return Object().get_ApplicationEntityTreeManager(&object); },
       u"The application entity tree manager is not available."},
      {"change entity tree", [&] { return Object().get_ChangeEntityTreeManager(&object); },
       u"The change entity tree manager is not available."},
      {"report manager", [&] { return Object().get_ReportManager(&object); }, u"The report manager is not available."},
      {"excel report manager", [&] { return Object().get_BusinessViewsExcelReportManager(&object); },
       u"The business views Excel report manager is not available."},
      {"date converter", [&] { return Object().ConvertVisualToLogicalDateType(5, VARIANT_TRUE, Bstr(u"x"), &converted); },
       u"The date converter is not available."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(), E_NOTIMPL);
    EXPECT_EQ(ErrorText(), c.error);
  }
}

// With the module's date converter installed, the connection converts through a filter of its
// project; without a connected project it answers 1021 as before.
TEST_F(ConnectionFurtherTest, DatesConvertThroughAFilterOfTheProject) {
  // Installed in this test only, since another test of this fixture expects the converter to be
  // missing.
  kxtest::SeamGuard dates(&Global::SetDateConverterMaker, &Global::MakeDateConverter);
  LogIn();
  if (HasFatalFailure()) return;
  OutBstr converted;
  EXPECT_EQ(Object().ConvertVisualToLogicalDateType(5, VARIANT_FALSE, Bstr(u"3/5/2024"), &converted), kNotConnected);
  ScriptConnect("DOM", "PROJ");
  ASSERT_EQ(Connection()->Connect(Bstr(u"DOM"), Bstr(u"PROJ")), S_OK) << KxToUtf8(ErrorText());
  OutBstr logical;
  ASSERT_EQ(Object().ConvertVisualToLogicalDateType(5, VARIANT_FALSE, Bstr(u"3/5/2024"), &logical), S_OK)
      << KxToUtf8(ErrorText());
  // The visible date is read month first: 3/5/2024 is the 5th of March and becomes 2024-03-05.
  EXPECT_EQ(logical.Text(), u"2024-03-05");
  OutBstr allowed;
  // With the flag set, a filter expression is accepted and comes back as it was written.
  ASSERT_EQ(Object().ConvertVisualToLogicalDateType(5, VARIANT_TRUE, Bstr(u"= [ThisWeek]"), &allowed), S_OK);
  EXPECT_EQ(allowed.Text(), u"= [ThisWeek]");
  OutBstr refused;
  // The text is the one that type 5 converted above, so the refusal comes from the type.
  EXPECT_EQ(Object().ConvertVisualToLogicalDateType(7, VARIANT_FALSE, Bstr(u"3/5/2024"), &refused), E_INVALIDARG);
}

// The status is made and loaded once; the manager is kept and the customization's template
// question reads the kept status.
TEST_F(ConnectionFurtherTest, PolicyStatusIsLoadedOnceAndAnswersTheTemplateQuestion) {
  OpenProject();
  // Only one answer is queued for the two reads below; the second has to be served from the object
  // kept after the first.
  Server().Enqueue("GetPolicyStatus", TextAnswer(WriteFieldRecord({{"PROJECT_NAME", "PROJ"}, {"IS_TEMPLATE", "Y"}})));
  CComPtr<IDispatch> first, second;
  ASSERT_EQ(Object().get_PolicyStatus(&first), S_OK) << KxToUtf8(ErrorText());
  ASSERT_EQ(Object().get_PolicyStatus(&second), S_OK) << KxToUtf8(ErrorText());
  EXPECT_EQ(first, second);
  EXPECT_EQ(Server().CallsOf("GetPolicyStatus").size(), 1u);

  {
    kxtest::SeamGuard status(&Global::SetTemplatePolicyStatusMaker, &Global::MakeConnectionTemplatePolicyStatus);
    bool isTemplate = false;
    EXPECT_EQ(Global::IsTemplateProject(Object().Link(), isTemplate), S_OK);
    EXPECT_TRUE(isTemplate);
  }
  // Still one call: the template question was answered from the status already loaded and did not
  // ask the server again.
  EXPECT_EQ(Server().CallsOf("GetPolicyStatus").size(), 1u);

  CComPtr<IDispatch> manager, again;
  ASSERT_EQ(Object().get_TemplateManager(&manager), S_OK) << KxToUtf8(ErrorText());
  ASSERT_EQ(Object().get_TemplateManager(&again), S_OK);
  EXPECT_EQ(manager, again);
}

// The policy status and the template manager belong to the project they were loaded for: after
// Disconnect and Connect to another project both are new, and the template question that names
// the new user fields of the fields section hears the second project's answer.
TEST_F(ConnectionFurtherTest, TheTemplateObjectsGoWithTheirProject) {
  OpenProject();
  if (HasFatalFailure()) return;
  kxtest::SeamGuard status(&Global::SetTemplatePolicyStatusMaker, &Global::MakeConnectionTemplatePolicyStatus);
  Server().Enqueue("GetPolicyStatus", TextAnswer(WriteFieldRecord({{"PROJECT_NAME", "PROJ"}, {"IS_TEMPLATE", "Y"}})));
  // The first objects are held until the end of the test. Were they released, a new object could
  // get the same address and the comparisons for inequality below would mean nothing.
  CComPtr<IDispatch> firstStatus, firstManager;
  ASSERT_EQ(Object().get_PolicyStatus(&firstStatus), S_OK) << KxToUtf8(ErrorText());
  ASSERT_EQ(Object().get_TemplateManager(&firstManager), S_OK) << KxToUtf8(ErrorText());
  bool isTemplate = false;
  EXPECT_EQ(Global::IsTemplateProject(Object().Link(), isTemplate), S_OK);
  EXPECT_TRUE(isTemplate);
  EXPECT_EQ(UserFieldName(isTemplate), u"BG_USER_TEMPLATE_01");

  ASSERT_EQ(Connection()->Disconnect(), S_OK) << KxToUtf8(ErrorText());
  // Queued before the second project is opened and differing in IS_TEMPLATE, so a status kept from
  // the first project would show as a wrong answer.
  Server().Enqueue("GetPolicyStatus", TextAnswer(WriteFieldRecord({{"PROJECT_NAME", "OTHER"}, {"IS_TEMPLATE", "N"}})));
  ScriptConnect("DOM", "OTHER");
  ASSERT_EQ(Connection()->Connect(Bstr(u"DOM"), Bstr(u"OTHER")), S_OK) << KxToUtf8(ErrorText());
  CComPtr<IDispatch> secondStatus, secondManager;
  ASSERT_EQ(Object().get_PolicyStatus(&secondStatus), S_OK) << KxToUtf8(ErrorText());
  ASSERT_EQ(Object().get_TemplateManager(&secondManager), S_OK) << KxToUtf8(ErrorText());
  EXPECT_NE(secondStatus, firstStatus);
  EXPECT_NE(secondManager, firstManager);
  EXPECT_EQ(Server().CallsOf("GetPolicyStatus").size(), 2u) << "the second project's status is loaded";
  EXPECT_EQ(Global::IsTemplateProject(Object().Link(), isTemplate), S_OK);
  EXPECT_FALSE(isTemplate);
  // The same question now leads to the other column name, so a stale status would have put a user
  // field under the template name.
  EXPECT_EQ(UserFieldName(isTemplate), u"BG_USER_01");
}

// Before InitConnectionEx there is no transport: the calls that go without the session check
// answer the connection's state error with error information, as its other members do.
TEST_F(ConnectionFurtherTest, SessionFreeCallsOnAFreshConnectionAnswerTheStateError) {
  OutBstr reply;
  const struct {
    const char* name;
    std::function<HRESULT()> call;
  } cases[] = {
      {"GetLastChangeTimeRequest", [&] { return Call(u"GetLastChangeTimeRequest", reply); }},
      {"SSPRSendMail", [&] { return Object().SSPRSendMail(Bstr(u"bob@x")); }},
      {"SSPRChangePassword", [&] { return Object().SSPRChangePassword(Bstr(u"n3w"), Bstr(u"c"), Bstr(u"bob")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // 0x640 is 1600, the connection's state error, and not the 1021 that a missing project gives.
    EXPECT_EQ(c.call(), static_cast<HRESULT>(0x80040640));
    EXPECT_EQ(ErrorText(), u"Zel server is not connected.");
  }
  // The reply still reads as null, so the refused call wrote nothing to it.
  EXPECT_EQ(reply.Text(kxtest::kNull), kxtest::kNull);
  EXPECT_TRUE(FunctionsCalled().empty());
}

// A failed first load is answered; the kept object is not loaded again on the next read.
TEST_F(ConnectionFurtherTest, AFailedFirstLoadIsAnswered) {
  OpenProject();
  Server().Enqueue("GetPolicyStatus", {.packets = {kxtest::ErrorAnswer(1005, "no policy")}});
  CComPtr<IDispatch> status;
  // The load fails, so the caller gets the error and no object, although the connection keeps the
  // one it made.
  EXPECT_TRUE(FAILED(Object().get_PolicyStatus(&status)));
  EXPECT_EQ(status, nullptr);
  // This read succeeds without a second request. A caller that ignores the first error therefore
  // gets an object whose load failed.
  ASSERT_EQ(Object().get_PolicyStatus(&status), S_OK) << KxToUtf8(ErrorText());
  EXPECT_NE(status, nullptr);
  EXPECT_EQ(Server().CallsOf("GetPolicyStatus").size(), 1u);
}

// The login reply's AUTHENTICATION parameter decides the answer: missing, blank or "zenthra"
// counts as internal with S_OK, while "LDAP" gives S_FALSE. Before any login the question fails
// with E_FAIL.
TEST_F(ConnectionFurtherTest, InternalAuthenticationByTheLoginParameter) {
  bool internal = true;
  EXPECT_EQ(Object().IsInternalAuthentication(&internal), E_FAIL);
  struct Case {
    const char* mode;  // null: the parameter is not sent
    HRESULT result;
  } cases[] = {{nullptr, S_OK}, {" ", S_OK}, {"zenthra", S_OK}, {"LDAP", S_FALSE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode ? c.mode : "none");
    // Every round starts on a new connection, so the parameter of one login cannot carry over to
    // the next.
    connection_ = MakeConnection();
    FieldItems more;
    // The parameter is a record within a record: the KxParams item of the login reply holds a name
    // and value pair as its text.
    if (c.mode) more = {{"KxParams", WriteFieldRecord({{"PARAM_NAME", "AUTHENTICATION"}, {"PARAM_VALUE", c.mode}})}};
    Init();
    ScriptLogin("bob", more);
    ASSERT_EQ(Connection()->Login(Bstr(u"bob"), Bstr(u"pw")), S_OK) << KxToUtf8(ErrorText());
    ScriptConnect("DOM", "PROJ");
    ASSERT_EQ(Connection()->Connect(Bstr(u"DOM"), Bstr(u"PROJ")), S_OK) << KxToUtf8(ErrorText());
    EXPECT_EQ(Object().IsInternalAuthentication(&internal), c.result);
    // The flag has to agree with the result. LDAP comes last, after rounds that left the flag
    // true, so its false must have been written by the call.
    EXPECT_EQ(internal, c.result == S_OK);
    ASSERT_EQ(Connection()->Disconnect(), S_OK);
  }
}

}  // namespace
