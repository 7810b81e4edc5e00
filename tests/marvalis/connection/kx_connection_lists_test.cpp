// The connection's state refresh and its lists of domains, projects and project descriptors
// against the loopback server.
#include <gtest/gtest.h>

#include <algorithm>

#include "connection/project_data.h"
#include "framework/list.h"
#include "kx/com/comvariant.h"
#include "kx_connection_session_fixture.h"
#include "runtime/containers/plain_list_maker.h"
#include "support/recording_transport.h"

namespace {

using kxtest::Bstr;
using kxtest::ErrorText;
using kxtest::FieldItems;
using kxtest::TextAnswer;
using kxtest::WriteFieldRecord;

// Supplies the list maker that the list-returning calls need, and a helper that turns a returned
// list into texts for comparison.
class ConnectionListsTest : public kxtest::SessionTest {
 protected:
  void SetUp() override {
    seams_.Install(&Global::SetPlainListMaker, &Global::MakeFrameworkPlainList);
    SessionTest::SetUp();
  }

  // Reads the items in list order from position 1 to the count, so comparisons also check the
  // order. It returns a value, so its checks are non-fatal and a failed item still adds an entry.
  static std::vector<std::u16string> Texts(IList* list) {
    std::vector<std::u16string> texts;
    LONG count = 0;
    EXPECT_EQ(list->get_Count(&count), S_OK);
    for (LONG i = 1; i <= count; ++i) {
      CComVariant item;
      EXPECT_EQ(list->get_Item(i, &item), S_OK);
      texts.push_back(kxtest::VariantText(item));
    }
    return texts;
  }
};

// What the server reports of the session decides what the connection keeps. The refresh goes to
// the transport directly and leaves the link's session check as it was.
TEST_F(ConnectionListsTest, RefreshKeepsOnlyWhatTheServerStillHolds) {
  // Each case gives the server's answer and what must be left afterwards. In "not logged in" the
  // server still reports a project, but without a login the project goes too. The flags are read
  // in either case: "n" is no and "y" is yes.
  struct Case {
    const char* name;
    kxtest::WireAnswer answer;
    VARIANT_BOOL connected, loggedIn, projectConnected;
  } cases[] = {
      {"the check fails", {.packets = {kxtest::ErrorAnswer(30001, "gone")}}, VARIANT_FALSE, VARIANT_FALSE,
       VARIANT_FALSE},
      {"logged in without project",
       TextAnswer(WriteFieldRecord({{"CONNECTED", "Y"}, {"LOGGEDIN", "Y"}, {"PROJECTCONNECTED", "N"}})), VARIANT_TRUE,
       VARIANT_TRUE, VARIANT_FALSE},
      {"not logged in", TextAnswer(WriteFieldRecord({{"CONNECTED", "Y"}, {"LOGGEDIN", "n"}, {"PROJECTCONNECTED", "Y"}})),
       VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE},
      {"everything stands",
       TextAnswer(WriteFieldRecord({{"CONNECTED", "Y"}, {"LOGGEDIN", "Y"}, {"PROJECTCONNECTED", "y"}})), VARIANT_TRUE,
       VARIANT_TRUE, VARIANT_TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    connection_ = MakeConnection();
    // Counted after the previous round's connection was released and before a project is opened.
    // The check at the end of the round can then expect exactly one more, or none.
    const LONG projects = CProjectData::LiveCount();
    OpenProject();
    Server().ClearCalls();
    Server().Enqueue("CheckConnectionState", c.answer);
    // The refresh reports S_OK even when the server's check fails; the outcome shows only in the
    // state read below.
    EXPECT_EQ(Connection()->RefreshConnectionState(), S_OK);
    EXPECT_EQ(Server().CallCount("CheckConnectionState"), 1u);
    EXPECT_FALSE(Object().Link().SkipsSessionCheck());
    EXPECT_EQ(Flag(&IKxConnection::get_Connected), c.connected);
    EXPECT_EQ(Object().Link().LoginInfo() != nullptr, c.loggedIn != VARIANT_FALSE);
    EXPECT_EQ(Object().Link().UserSession() != nullptr, c.projectConnected != VARIANT_FALSE);
    // A project the server no longer holds is not kept counted for this connection.
    EXPECT_EQ(CProjectData::LiveCount(), projects + (c.projectConnected ? 1 : 0));
  }
}

// Without a login the refresh only pings the transport; a connection never initialised asks
// nothing.
TEST_F(ConnectionListsTest, RefreshWithoutLoginPings) {
  // The recorder is in place before Init, so the transport the connection makes there is recorded.
  // The first refresh comes before that and must not make any transport object.
  kxtest::RecordingTransport recording(TransportModule());
  EXPECT_EQ(Connection()->RefreshConnectionState(), S_OK);
  EXPECT_EQ(recording.ObjectsMade(), 0);
  Init();
  // Init makes transport calls of its own. Remembering their number lets the comparison below look
  // only at what the refresh added.
  const size_t before = recording.Calls().size();
  EXPECT_EQ(Connection()->RefreshConnectionState(), S_OK);
  const auto calls = recording.Calls();
  EXPECT_EQ(std::vector<std::u16string>(calls.begin() + static_cast<ptrdiff_t>(before), calls.end()),
            std::vector<std::u16string>{u"PingToServer:"});
  EXPECT_EQ(Flag(&IKxConnection::get_Connected), VARIANT_TRUE);
}

// The name TEMPLATES is filtered as a domain and kept as a project. The same domain answer serves
// both domain lists and the same project answer both project lists, so any difference comes from
// the connection.
TEST_F(ConnectionListsTest, DomainListsLeaveTheTemplatesOutAndProjectListsKeepEveryName) {
  Init();
  ScriptLogin("bob");
  ASSERT_EQ(Connection()->Login(Bstr(u"bob"), Bstr(u"pw")), S_OK) << KxToUtf8(ErrorText());
  const std::string domains = WriteFieldRecord({{"0", "DEFAULT"}, {"1", "TEMPLATES"}, {"2", "QA"}});
  const std::string projects = WriteFieldRecord({{"0", "Demo"}, {"1", "TEMPLATES"}});
  Answer("GetDomainList", TextAnswer(domains));
  Answer("GetVisibleDomains", TextAnswer(domains));
  Answer("GetVisibleProjects", TextAnswer(projects));
  Answer("GetProjectList", TextAnswer(projects));

  CComPtr<IList> list;
  ASSERT_EQ(Connection()->get_DomainsList(&list), S_OK) << KxToUtf8(ErrorText());
  EXPECT_EQ(Texts(list), (std::vector<std::u16string>{u"DEFAULT", u"QA"}));
  // Emptied before its address is passed out again, so that the reference to the previous list is
  // not lost.
  list.Release();
  ASSERT_EQ(Connection()->get_VisibleDomains(&list), S_OK) << KxToUtf8(ErrorText());
  EXPECT_EQ(Texts(list), (std::vector<std::u16string>{u"DEFAULT", u"QA"}));
  list.Release();
  ASSERT_EQ(Connection()->get_VisibleProjects(Bstr(u"QA"), &list), S_OK) << KxToUtf8(ErrorText());
  EXPECT_EQ(Texts(list), (std::vector<std::u16string>{u"Demo", u"TEMPLATES"}));
  list.Release();
  ASSERT_EQ(Connection()->get_ProjectsList(&list), S_OK) << KxToUtf8(ErrorText());
  EXPECT_EQ(Texts(list), (std::vector<std::u16string>{u"Demo", u"TEMPLATES"}));
  const auto asked = Server().CallsOf("GetProjectList");
  ASSERT_EQ(asked.size(), 1u);
  ASSERT_FALSE(asked[0].arguments.empty());
  // get_ProjectsList takes no domain from the caller; the connection fills in its own, here after
  // a login without a project.
  EXPECT_EQ(asked[0].arguments[0].value, "DEFAULT") << "the connection's domain";
}

// Without Init the lists answer the state error, 0x640 or 1600. A null result pointer is noticed
// first and gives E_POINTER on the same fresh connection.
TEST_F(ConnectionListsTest, ListsNeedAnInitialisedConnection) {
  CComPtr<IList> list;
  EXPECT_EQ(Connection()->get_DomainsList(&list), static_cast<HRESULT>(0x80040640));
  EXPECT_EQ(Connection()->get_VisibleProjects(Bstr(u"QA"), &list), static_cast<HRESULT>(0x80040640));
  EXPECT_EQ(Connection()->get_DomainsList(nullptr), E_POINTER);
  EXPECT_FALSE(list);
}

// The descriptors need no login; a text that cannot be read is a failure, not an empty success.
TEST_F(ConnectionListsTest, AllVisibleProjectDescriptorsAreReadOrRefused) {
  CComPtr<IList> list;
  EXPECT_EQ(Connection()->GetAllVisibleProjectDescriptors(&list), E_POINTER) << "no transport yet";
  Init();
  // Two records stand one after the other in a single answer. The second leaves out PROJECT_TYPE
  // and PR_IS_UNICODE and is still read, and the flags accept "Yes" and "y" as true.
  const std::string records =
      WriteFieldRecord({{"PROJECT_UID", "U1"}, {"DOMAIN_NAME", "DEFAULT"}, {"PROJECT_NAME", "Demo"},
                        {"PROJECT_TYPE", "STANDARD"}, {"IS_TEMPLATE", "N"}, {"PR_IS_UNICODE", "Y"}, {"CAN_LOGIN", "y"}}) +
      WriteFieldRecord({{"PROJECT_UID", "U2"}, {"DOMAIN_NAME", "TEMPLATES"}, {"PROJECT_NAME", "Starter"},
                        {"IS_TEMPLATE", "Yes"}, {"CAN_LOGIN", "N"}});
  Server().Enqueue("GetAllVisibleProjectDescriptors", TextAnswer(records));
  ASSERT_EQ(Connection()->GetAllVisibleProjectDescriptors(&list), S_OK) << KxToUtf8(ErrorText());
  LONG count = 0;
  ASSERT_EQ(list->get_Count(&count), S_OK);
  ASSERT_EQ(count, 2);
  struct Expected {
    const char16_t* name;
    VARIANT_BOOL isTemplate, canLogin;
  } expected[] = {{u"Demo", VARIANT_FALSE, VARIANT_TRUE}, {u"Starter", VARIANT_TRUE, VARIANT_FALSE}};
  for (LONG i = 1; i <= count; ++i) {
    CComVariant item;
    ASSERT_EQ(list->get_Item(i, &item), S_OK);
    ASSERT_EQ(item.vt, VT_DISPATCH);
    CComPtr<IProjectDescriptor2> descriptor;
    // The list holds plain dispatch objects, so the descriptor interface has to be asked for.
    ASSERT_EQ(item.pdispVal->QueryInterface(KxIidOf<IProjectDescriptor2>(), reinterpret_cast<void**>(&descriptor)),
              S_OK);
    kxtest::OutBstr name;
    EXPECT_EQ(descriptor->get_Name(&name), S_OK);
    // The list counts from 1 and the table from 0, so item 1 is compared with expected[0].
    EXPECT_EQ(name.Text(), expected[i - 1].name);
    VARIANT_BOOL flag = VARIANT_FALSE;
    EXPECT_EQ(descriptor->get_IsTemplate(&flag), S_OK);
    EXPECT_EQ(flag, expected[i - 1].isTemplate);
    EXPECT_EQ(descriptor->get_CanLogin(&flag), S_OK);
    EXPECT_EQ(flag, expected[i - 1].canLogin);
  }

  // Emptied first, so the checks below prove that a failed call hands out no list, rather than
  // finding the one from the successful call.
  list.Release();
  // The quoted text never ends, so the answer arrives without a server error and fails only when
  // it is read.
  Server().Enqueue("GetAllVisibleProjectDescriptors", TextAnswer("{ PROJECT_UID: \"unterminated"));
  EXPECT_TRUE(FAILED(Connection()->GetAllVisibleProjectDescriptors(&list)));
  EXPECT_FALSE(list);
  Server().Enqueue("GetAllVisibleProjectDescriptors", {.packets = {kxtest::ErrorAnswer(1005, "no list")}});
  EXPECT_TRUE(FAILED(Connection()->GetAllVisibleProjectDescriptors(&list)));
  EXPECT_FALSE(list);
}

// LoginEx asks for the descriptors with the login and hands them out.
TEST_F(ConnectionListsTest, LoginExHandsOutTheVisibleProjectsOfTheLoginReply) {
  Init();
  // The descriptors travel inside the login reply, under an item named after the function that
  // would otherwise fetch them.
  ScriptLogin("bob", {{"GetAllVisibleProjectDescriptors",
                       WriteFieldRecord({{"PROJECT_UID", "U1"}, {"DOMAIN_NAME", "DEFAULT"}, {"PROJECT_NAME", "Demo"}})}});
  CComPtr<IList> list;
  ASSERT_EQ(Connection()->LoginEx(Bstr(u"bob"), Bstr(u"pw"), &list), S_OK) << KxToUtf8(ErrorText());
  ASSERT_TRUE(list);
  LONG count = 0;
  ASSERT_EQ(list->get_Count(&count), S_OK);
  EXPECT_EQ(count, 1);
  const FieldItems sent = RecordOf("Login");
  // The login record must carry this item to ask for the extra data; its position in the record
  // does not matter.
  EXPECT_NE(std::find(sent.begin(), sent.end(), std::pair<std::string, std::string>{"RETRIEVE_ADDITIONAL_INFO", ""}),
            sent.end());
}

}  // namespace
