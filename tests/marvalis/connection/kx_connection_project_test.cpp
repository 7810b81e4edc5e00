// The connection's project connection against the loopback server: the events and requests of
// ConnectProject and Connect, the server's warnings, the disconnections, the project map after
// the server connection ends, and a failed customization load.
#include <gtest/gtest.h>

#include <algorithm>

#include "connection/project_data.h"
#include "connection/user_session.h"
#include "connection_common_settings.h"
#include "connection/server_link_login.h"
#include "kx/dispatch/dispatch_call.h"
#include "kx_connection_session_fixture.h"
#include "runtime/log/log_mq.h"
#include "runtime/log/log_record.h"
#include "runtime/protect/protected_string.h"

namespace {

using kxtest::AdvisedSink;
using kxtest::Bstr;
using kxtest::ErrorText;
using kxtest::FieldItems;
using kxtest::OutBstr;
using kxtest::ProjectEventLog;

class ProjectConnectionTest : public kxtest::SessionTest {
 protected:
  // Changes a user setting of the open project and closes its category.
  void ChangeUserSetting() {
    CComPtr<IDispatch> object;
    ASSERT_EQ(Connection()->get_UserSettings(&object), S_OK) << KxToUtf8(ErrorText());
    CComPtr<ISettings> settings = object.try_as<ISettings>();
    ASSERT_TRUE(settings);
    ASSERT_EQ(settings->Open(Bstr(u"Filters")), S_OK) << KxToUtf8(ErrorText());
    ASSERT_EQ(settings->put_Value(Bstr(u"Open"), Bstr(u"status = open")), S_OK) << KxToUtf8(ErrorText());
    ASSERT_EQ(settings->Close(), S_OK) << KxToUtf8(ErrorText());
  }
  // A settings reply of one category holding one entry.
  static std::string CategoryText(const std::string& category, const std::string& name, const std::string& value) {
    return kxtest::WriteFieldRecord(
        {{"Category", category},
         {"Settings", kxtest::WriteFieldRecord({{"Name", name}, {"Value", value}, {"IS_SYSTEM", "N"}})}});
  }

  // The project map's key of DOM.PROJ on the loopback server.
  CBstr ProjectKey() const {
    const std::u16string url = Address() + u"/wcomsrv.dll";
    CBstr key = Global::HostOfServerAddress(CBstr(url.c_str()));
    key += u"@@DOM@@PROJ";
    return key;
  }
  bool ProjectInMap() const {
    ProjectDataRef data;
    return SUCCEEDED(CProjectData::FindByKey(ProjectKey(), data));
  }
};

// The caller's values, then the login's, then the connection; the password of both events is the
// clear one although the caller gave its protected form, and the object model's log never holds it.
TEST_F(ProjectConnectionTest, ConnectProjectAnnouncesTwiceConnectsTheSplitNamesAndLoadsTheCustomization) {
  Init();
  ProjectEventLog events;
  AdvisedSink sink = Advise(Connection(), DIID__DIZelEvents, events.Handler());
  const std::u16string password = u"S3cret-Pa55";
  CBstr protectedPassword(password.c_str());
  ASSERT_EQ(Global::ProtectString(protectedPassword), 0);
  Server().ClearCalls();
  ScriptLogin("bob");
  ScriptConnect("DOM", "PROJ");

  CLogMQ queue(CLogMQ::kEverything);
  CLogMQ* previous = g_pLogMQ;
  g_pLogMQ = &queue;
  const HRESULT hr = Connection()->ConnectProject(Bstr(u"DOM.PROJ"), Bstr(u"bob"), Bstr(protectedPassword.GetString()));
  g_pLogMQ = previous;
  ASSERT_EQ(hr, S_OK) << KxToUtf8(ErrorText());

  EXPECT_EQ(events.Lines(), (std::vector<std::u16string>{u"OnConnectingProject(DOM.PROJ,bob," + password + u")",
                                                         u"OnConnectingProject(PROJ,bob," + password + u")",
                                                         u"OnConnectProject()"}));
  EXPECT_EQ(RecordOf("ConnectProject"), (FieldItems{{"DOMAIN_NAME", "DOM"}, {"PROJECT_NAME", "PROJ"}}));
  const std::vector<std::string> calls = FunctionsCalled();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 3),
            (std::vector<std::string>{"Login", "ConnectProject", "GetProjectCustomizationData"}));
  EXPECT_EQ(Flag(&IKxConnection::get_ProjectConnected), VARIANT_TRUE);
  OutBstr name;
  EXPECT_EQ(Connection()->get_ProjectName(&name), S_OK);
  EXPECT_EQ(name.Text(), u"PROJ");

  CBstr logged;
  queue.TakeBatch(queue.Size(), logged);
  const std::u16string log(logged.GetString());
  EXPECT_NE(log.find(u"ConnectProject"), std::u16string::npos) << KxToUtf8(log);
  EXPECT_EQ(log.find(password), std::u16string::npos) << KxToUtf8(log);
}

// Two names joined by one dot name the domain and the project; anything else is the project name.
TEST_F(ProjectConnectionTest, ProjectNamesSplitIntoDomainAndProjectOnlyAtOneDot) {
  struct Case {
    std::u16string given;
    std::string domain;
    std::string project;
  } cases[] = {{u"A.B.C", "DEFAULT", "A.B.C"}, {u"D.P", "D", "P"}, {u"Plain", "DEFAULT", "Plain"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.given));
    connection_ = MakeConnection();
    Init();
    Server().ClearCalls();
    ScriptLogin("bob");
    ScriptConnect(c.domain, c.project);
    ASSERT_EQ(Connection()->ConnectProject(Bstr(c.given), Bstr(u"bob"), Bstr(u"pw")), S_OK) << KxToUtf8(ErrorText());
    EXPECT_EQ(RecordOf("ConnectProject"), (FieldItems{{"DOMAIN_NAME", c.domain}, {"PROJECT_NAME", c.project}}));
    OutBstr domain;
    EXPECT_EQ(Connection()->get_DomainName(&domain), S_OK);
    EXPECT_EQ(domain.Utf8(), c.domain);
  }
}

// A warning of the server is the result, and the project stays connected.
TEST_F(ProjectConnectionTest, ServerWarningFailsTheConnectButKeepsTheProject) {
  Init();
  ScriptLogin("bob");
  ASSERT_EQ(Connection()->Login(Bstr(u"bob"), Bstr(u"pw")), S_OK) << KxToUtf8(ErrorText());
  ScriptConnect("DOM", "PROJ", {{"Warnings", kxtest::WriteFieldRecord({{"1234", "late"}})}});
  EXPECT_EQ(Connection()->Connect(Bstr(u"DOM"), Bstr(u"PROJ")), static_cast<HRESULT>(0x800404D2));
  EXPECT_EQ(ErrorText(), u"late");
  EXPECT_EQ(Flag(&IKxConnection::get_ProjectConnected), VARIANT_TRUE);
}

TEST_F(ProjectConnectionTest, RefusedAnnouncementSendsNothing) {
  Init();
  ProjectEventLog events;
  events.Answer(VARIANT_FALSE);
  AdvisedSink sink = Advise(Connection(), DIID__DIZelEvents, events.Handler());
  Server().ClearCalls();
  EXPECT_EQ(Connection()->ConnectProject(Bstr(u"DOM.PROJ"), Bstr(u"bob"), Bstr(u"pw")), static_cast<HRESULT>(0x80040708));
  EXPECT_EQ(ErrorText(), u"This method is disabled by event handler.");
  EXPECT_TRUE(FunctionsCalled().empty());
}

TEST_F(ProjectConnectionTest, ConnectWithoutLoginIsRefused) {
  Init();
  EXPECT_EQ(Connection()->Connect(Bstr(u"DOM"), Bstr(u"PROJ")), static_cast<HRESULT>(0x80047531));
  EXPECT_EQ(ErrorText(), u"Can't connect to project. Log-in required.");
  EXPECT_EQ(Server().CallCount("ConnectProject"), 0u);
}

// Logout ends an open project with its events and without a server call of its own for it; the
// user's changed settings are not posted.
TEST_F(ProjectConnectionTest, LogoutWithAProjectOpenFiresTheDisconnectionEventsAndLogsOut) {
  OpenProject();
  ChangeUserSetting();
  ProjectEventLog events;
  AdvisedSink sink = Advise(Connection(), DIID__DIZelEvents, events.Handler());
  Server().ClearCalls();
  ASSERT_EQ(Connection()->Logout(), S_OK) << KxToUtf8(ErrorText());
  EXPECT_EQ(events.Lines(), (std::vector<std::u16string>{u"OnDisconnectingProject()", u"OnDisconnectProject()"}));
  EXPECT_EQ(FunctionsCalled(), std::vector<std::string>{"Logout"});
  EXPECT_EQ(Flag(&IKxConnection::get_LoggedIn), VARIANT_FALSE);
  EXPECT_FALSE(ProjectInMap());
}

TEST_F(ProjectConnectionTest, DisconnectProjectLeavesTheProjectThenLogsOut) {
  OpenProject();
  Server().ClearCalls();
  ASSERT_EQ(Connection()->DisconnectProject(), S_OK) << KxToUtf8(ErrorText());
  EXPECT_EQ(FunctionsCalled(), (std::vector<std::string>{"DisconnectProject", "Logout"}));
  EXPECT_EQ(Flag(&IKxConnection::get_LoggedIn), VARIANT_FALSE);
  CComPtr<IProjectDescriptor> descriptor;
  EXPECT_EQ(Connection()->get_ConnectedProjectDescriptor(&descriptor), static_cast<HRESULT>(0x800403FD));
  EXPECT_FALSE(ProjectInMap());
}

// Disconnect keeps the login; the project map no longer counts the connection.
TEST_F(ProjectConnectionTest, DisconnectKeepsTheLogin) {
  OpenProject();
  EXPECT_TRUE(ProjectInMap());
  Server().ClearCalls();
  ASSERT_EQ(Connection()->Disconnect(), S_OK) << KxToUtf8(ErrorText());
  EXPECT_EQ(FunctionsCalled(), std::vector<std::string>{"DisconnectProject"});
  EXPECT_EQ(Flag(&IKxConnection::get_LoggedIn), VARIANT_TRUE);
  EXPECT_EQ(Flag(&IKxConnection::get_ProjectConnected), VARIANT_FALSE);
  EXPECT_FALSE(ProjectInMap());
}

// A failed disconnection on the server still ends the project here, so that a second one does not
// uncount it again.
TEST_F(ProjectConnectionTest, FailedServerDisconnectionStillEndsTheProjectOnce) {
  OpenProject();
  Server().Enqueue("DisconnectProject", {.packets = {kxtest::ErrorAnswer(1005, "gone")}});
  EXPECT_TRUE(FAILED(Connection()->Disconnect()));
  EXPECT_EQ(Flag(&IKxConnection::get_ProjectConnected), VARIANT_FALSE);
  EXPECT_FALSE(ProjectInMap());
  EXPECT_EQ(Connection()->Disconnect(), S_OK) << "nothing is left to disconnect";
}

// The server connection's end (a release, a new initialisation or the connection's last release)
// ends the project part first: the project map does not keep the project for this connection.
TEST_F(ProjectConnectionTest, EndOfTheServerConnectionLeavesTheProjectMap) {
  enum class End { kRelease, kInit, kLastReference };
  for (End end : {End::kRelease, End::kInit, End::kLastReference}) {
    SCOPED_TRACE(static_cast<int>(end));
    connection_ = MakeConnection();
    const LONG before = CProjectData::LiveCount();
    OpenProject();
    ASSERT_TRUE(ProjectInMap());
    switch (end) {
      case End::kRelease:
        ASSERT_EQ(Connection()->ReleaseConnection(), S_OK) << KxToUtf8(ErrorText());
        break;
      case End::kInit:
        Init();
        EXPECT_EQ(Flag(&IKxConnection::get_LoggedIn), VARIANT_FALSE);
        break;
      case End::kLastReference:
        connection_ = nullptr;
        break;
    }
    EXPECT_FALSE(ProjectInMap());
    EXPECT_EQ(CProjectData::LiveCount(), before);
  }
}

// Connecting another project ends the open one first, with its events, and posts what its user
// changed in the user settings before the new project is asked for.
TEST_F(ProjectConnectionTest, ConnectWhileAProjectIsOpenDisconnectsItAndPostsTheChangedUserSettings) {
  OpenProject();
  ChangeUserSetting();
  ProjectEventLog events;
  AdvisedSink sink = Advise(Connection(), DIID__DIZelEvents, events.Handler());
  Server().ClearCalls();
  ScriptConnect("DOM", "OTHER");
  ASSERT_EQ(Connection()->Connect(Bstr(u"DOM"), Bstr(u"OTHER")), S_OK) << KxToUtf8(ErrorText());

  EXPECT_EQ(events.Lines(), (std::vector<std::u16string>{u"OnConnectingProject(OTHER,bob,pw)", u"OnDisconnectingProject()",
                                                         u"OnDisconnectProject()", u"OnConnectProject()"}));
  const std::vector<std::string> calls = FunctionsCalled();
  const auto at = [&](const std::string& name) { return std::find(calls.begin(), calls.end(), name) - calls.begin(); };
  ASSERT_LT(at("PostCommonSetting"), static_cast<ptrdiff_t>(calls.size())) << "the changes were not posted";
  EXPECT_LT(at("PostCommonSetting"), at("ConnectProject"));
  EXPECT_LT(at("DisconnectProject"), at("ConnectProject"));
  const FieldItems posted = RecordOf("PostCommonSetting");
  EXPECT_NE(std::find(posted.begin(), posted.end(), std::pair<std::string, std::string>{"Private", "Y"}), posted.end());
  EXPECT_NE(std::find(posted.begin(), posted.end(), std::pair<std::string, std::string>{"Value", "status = open"}),
            posted.end());
  OutBstr name;
  EXPECT_EQ(Connection()->get_ProjectName(&name), S_OK);
  EXPECT_EQ(name.Text(), u"OTHER");
}

// The version-control view paths come from the "ClearCase" settings, from the connect reply when
// it carries them, else from the server (each kind asked once); either way as folders.
TEST_F(ProjectConnectionTest, ViewPathsComeFromTheClearCaseSettings) {
  const std::string common = CategoryText("ClearCase", "View", "D:\\shared\\");
  const std::string user = CategoryText("ClearCase", "View", "C:\\v");
  for (bool inReply : {true, false}) {
    SCOPED_TRACE(inReply ? "in the connect reply" : "asked of the server");
    connection_ = MakeConnection();
    Server().ClearCalls();
    Server().SetCallHandler("GetCommonSetting", [common, user](const kxtest::ServerCall& call) {
      const FieldItems request = kxtest::ReadFieldRecord(call.arguments.at(0).value);
      const bool isPrivate = std::find(request.begin(), request.end(),
                                       std::pair<std::string, std::string>{"Private", "Y"}) != request.end();
      return kxtest::TextAnswer(isPrivate ? user : common);
    });
    FieldItems items;
    if (inReply) items = {{"GetCommonSettingsPublic", common}, {"GetCommonSettingsPrivate", user}};
    OpenProject("bob", items);
    if (HasFatalFailure()) return;

    CKxUserSession* session = Object().Link().UserSession();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(std::u16string(session->UserViewPath().GetString()), u"C:\\v\\");
    EXPECT_EQ(std::u16string(session->CommonViewPath().GetString()), u"D:\\shared\\");
    const std::vector<kxtest::ServerCall> asked = Server().CallsOf("GetCommonSetting");
    if (inReply) {
      EXPECT_TRUE(asked.empty());
    } else {
      ASSERT_EQ(asked.size(), 2u);
      const FieldItems first = kxtest::ReadFieldRecord(asked[0].arguments.at(0).value);
      const FieldItems second = kxtest::ReadFieldRecord(asked[1].arguments.at(0).value);
      EXPECT_EQ(first, (FieldItems{{"Category", ""}, {"Private", "N"}}));
      EXPECT_EQ(second, (FieldItems{{"Category", ""}, {"Private", "Y"}}));
    }
    CComPtr<IDispatch> settings;
    ASSERT_EQ(Connection()->get_UserSettings(&settings), S_OK) << KxToUtf8(ErrorText());
    EXPECT_EQ(Server().CallsOf("GetCommonSetting").size(), asked.size()) << "the settings are not asked again";
  }
}

// After the server dropped the session, Reconnect logs in again and reopens the same project
// without events; the project map keeps counting the connection once.
TEST_F(ProjectConnectionTest, ReconnectLogsInAgainAndReopensTheSameProject) {
  const LONG before = CProjectData::LiveCount();
  OpenProject();
  ProjectEventLog events;
  AdvisedSink sink = Advise(Connection(), DIID__DIZelEvents, events.Handler());
  Server().ClearCalls();
  ScriptLogin("bob");
  ScriptConnect("DOM", "PROJ");
  ASSERT_EQ(Connection()->Reconnect(Bstr(u"pw2")), S_OK) << KxToUtf8(ErrorText());
  EXPECT_EQ(FunctionsCalled(), (std::vector<std::string>{"Logout", "Login", "ConnectProject"}));
  EXPECT_EQ(RecordOf("ConnectProject"), (FieldItems{{"DOMAIN_NAME", "DOM"}, {"PROJECT_NAME", "PROJ"}}));
  EXPECT_TRUE(events.Lines().empty());
  EXPECT_EQ(Flag(&IKxConnection::get_ProjectConnected), VARIANT_TRUE);
  EXPECT_EQ(CProjectData::LiveCount(), before + 1);
  ASSERT_EQ(Connection()->Disconnect(), S_OK) << KxToUtf8(ErrorText());
  EXPECT_FALSE(ProjectInMap()) << "one disconnection ends the project";
}

// Under external authentication the single-sign-on session logs in as SSO_USER, and the project's
// session answers every credential request with a fresh token of the server.
TEST_F(ProjectConnectionTest, ExternalAuthenticationLogsInBySingleSignOnAndAsksForTokens) {
  Init({{"EXTERNAL_AUTH_MODE", "Y"}});
  ScriptLogin("sso");
  ASSERT_EQ(Connection()->CreateSession(), S_OK) << KxToUtf8(ErrorText());
  const FieldItems login = RecordOf("Login");
  ASSERT_FALSE(login.empty());
  EXPECT_EQ(login[0], (std::pair<std::string, std::string>{"USER_NAME", "SSO_USER"}));
  ScriptConnect("DOM", "PROJ");
  ASSERT_EQ(Connection()->Connect(Bstr(u"DOM"), Bstr(u"PROJ")), S_OK) << KxToUtf8(ErrorText());

  Server().Enqueue("CreateTarnAuthToken", kxtest::TextAnswer("token-1"));
  Server().Enqueue("CreateTarnAuthToken", kxtest::TextAnswer("token-2"));
  CKxUserSession* session = Object().Link().UserSession();
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(std::u16string(session->Credential().GetString()), u"token-1");
  EXPECT_EQ(std::u16string(session->Credential().GetString()), u"token-2");
  EXPECT_EQ(Server().CallCount("CreateTarnAuthToken"), 2u);
}

// ConnectProjectEx names the domain; an empty one is the default domain.
TEST_F(ProjectConnectionTest, ConnectProjectExSetsTheDomainFirst) {
  const std::pair<std::u16string, std::string> cases[] = {{u"QA", "QA"}, {u"", "DEFAULT"}};
  for (const auto& [given, expected] : cases) {
    SCOPED_TRACE(expected);
    connection_ = MakeConnection();
    Init();
    Server().ClearCalls();
    ScriptLogin("bob");
    ScriptConnect(expected, "P");
    ASSERT_EQ(Connection()->ConnectProjectEx(Bstr(given), Bstr(u"P"), Bstr(u"bob"), Bstr(u"pw")), S_OK)
        << KxToUtf8(ErrorText());
    EXPECT_EQ(RecordOf("ConnectProject"), (FieldItems{{"DOMAIN_NAME", expected}, {"PROJECT_NAME", "P"}}));
  }
}

// A customization that cannot be loaded fails the connection; the next read starts a new root.
TEST_F(ProjectConnectionTest, FailedCustomizationLoadIsReturnedAndTheNextReadLoadsAgain) {
  Init();
  ScriptLogin("bob");
  ASSERT_EQ(Connection()->Login(Bstr(u"bob"), Bstr(u"pw")), S_OK) << KxToUtf8(ErrorText());
  ScriptConnect("DOM", "PROJ");
  Server().Enqueue("GetProjectCustomizationData", {.packets = {kxtest::ErrorAnswer(1234, "not today")}});
  EXPECT_TRUE(FAILED(Connection()->Connect(Bstr(u"DOM"), Bstr(u"PROJ"))));
  EXPECT_NE(KxToUtf8(ErrorText()).find("not today"), std::string::npos) << KxToUtf8(ErrorText());

  CComPtr<IDispatch> customization;
  ASSERT_EQ(Connection()->get_Customization(&customization), S_OK) << KxToUtf8(ErrorText());
  EXPECT_TRUE(customization);
  EXPECT_EQ(Server().CallCount("GetProjectCustomizationData"), 2u);
  // A loaded root is kept: the connection's next customization object is over the same root (the
  // same sections), and nothing is loaded again.
  CComPtr<IDispatch> again;
  ASSERT_EQ(Connection()->get_Customization(&again), S_OK);
  const _variant_t users = KxDispatchCall(customization, u"Users", DISPATCH_PROPERTYGET, {});
  const _variant_t usersAgain = KxDispatchCall(again, u"Users", DISPATCH_PROPERTYGET, {});
  ASSERT_EQ(users.vt, VT_DISPATCH);
  ASSERT_EQ(usersAgain.vt, VT_DISPATCH);
  EXPECT_EQ(usersAgain.pdispVal, users.pdispVal);
  EXPECT_EQ(Server().CallCount("GetProjectCustomizationData"), 2u);
}

TEST_F(ProjectConnectionTest, ConnectedProjectDescriptorComesFromTheConnectReply) {
  Init();
  CComPtr<IProjectDescriptor> descriptor;
  EXPECT_EQ(Connection()->get_ConnectedProjectDescriptor(&descriptor), static_cast<HRESULT>(0x800403FD));
  EXPECT_EQ(ErrorText(), u"Project is not connected.");
  OpenProject();
  ASSERT_EQ(Connection()->get_ConnectedProjectDescriptor(&descriptor), S_OK) << KxToUtf8(ErrorText());
  OutBstr text;
  EXPECT_EQ(descriptor->get_UId(&text), S_OK);
  EXPECT_EQ(text.Text(), u"UID-PROJ");
  EXPECT_EQ(descriptor->get_Name(&text), S_OK);
  EXPECT_EQ(text.Text(), u"PROJ");
  VARIANT_BOOL flag = VARIANT_FALSE;
  EXPECT_EQ(descriptor->get_IsUnicode(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  CComPtr<IProjectDescriptor2> second = descriptor.try_as<IProjectDescriptor2>();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->get_CanLogin(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
}

}  // namespace
