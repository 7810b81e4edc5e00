// The connection's login and logout against the loopback server: what reaches the transport
// before the login request, the refusal of outdated testing tools, token logins, the login's
// state getters, the logout and the password getter.
#include <gtest/gtest.h>

#include "framework_seams.h"
#include "kx_connection_session_fixture.h"
#include "runtime/protect/protected_string.h"
#include "support/recording_transport.h"

namespace {

using kxtest::Bstr;
using kxtest::ErrorText;
using kxtest::FieldItems;
using kxtest::OutBstr;

class LoginTest : public kxtest::SessionTest {};

// The login mode goes to the transport before the request, and the stored keep-connection mode
// after it; the server sees the login request and nothing else. (A forced SSL login goes to the
// SSL port, where the loopback server does not listen: only the order of the calls is looked at.)
TEST_F(LoginTest, LoginSetsTheTransportModesAroundTheRequestAndSendsOnlyTheLogin) {
  struct Case {
    FieldItems init;
    std::u16string loginMode;
    bool reachesServer;
  } cases[] = {{{{"FORCE_LOGIN_SSL_MODE", "Y"}, {"LOGIN_SSL_PORT", "8443"}}, u"SetLoginMode:-1,8443", false},
               {{}, u"SetLoginMode:0,0", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.loginMode));
    kxtest::RecordingTransport recording(TransportModule());
    connection_ = MakeConnection();
    Init(c.init);
    ASSERT_EQ(Connection()->put_KeepConnection(VARIANT_TRUE), S_OK) << KxToUtf8(ErrorText());
    Server().ClearCalls();
    ScriptLogin("bob");

    const HRESULT hr = Connection()->Login(Bstr(u"bob"), Bstr(u"pw"));
    const auto calls = recording.CallsAmong({u"SetLoginMode", u"Login", u"PingToServer"});
    if (!c.reachesServer) {
      EXPECT_TRUE(FAILED(hr));
      EXPECT_EQ(calls, (std::vector<std::u16string>{u"PingToServer:Keep", c.loginMode, u"Login"}));
      continue;
    }
    ASSERT_EQ(hr, S_OK) << KxToUtf8(ErrorText());
    EXPECT_EQ(calls,
              (std::vector<std::u16string>{u"PingToServer:Keep", c.loginMode, u"Login", u"PingToServer:Keep"}));
    EXPECT_EQ(FunctionsCalled(), std::vector<std::string>{"Login"});
    const FieldItems sent = RecordOf("Login");
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent[0], (std::pair<std::string, std::string>{"USER_NAME", "bob"}));
    EXPECT_EQ(sent[1].first, "PASSWORD");
    EXPECT_NE(sent[1].second, "pw") << "the password travels scrambled";
    EXPECT_EQ(sent[2], (std::pair<std::string, std::string>{"CLIENTTYPE", "Marvalis"}));
    EXPECT_EQ(Flag(&IKxConnection::get_LoggedIn), VARIANT_TRUE);
  }
}

// Outdated testing tools are refused before anything is sent; the names are compared exactly.
TEST_F(LoginTest, OutdatedTestingToolsAreRefusedBeforeTheRequest) {
  struct Case {
    std::u16string type;
    std::u16string version;  // empty: not set
    bool refused;
  } cases[] = {
      {u"super@FENNICK_TEST", u"9.5", true}, {u"super@FENNICK_TEST", u"", true},
      {u"super@FENNICK_TEST", u"10", false}, {u"FENNICK_TEST", u"9", true},
      {u"SW-SCENARIO", u"10.9", true},       {u"SW-SCENARIO", u"11", false},
      {u"fennick_test", u"1", false},        {u"super@SW-SCENARIO", u"abc", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.type + u" " + c.version));
    connection_ = MakeConnection();
    ASSERT_EQ(Connection()->put_ClientType(Bstr(c.type)), S_OK);
    if (!c.version.empty()) { ASSERT_EQ(Connection()->put_ClientVersion(Bstr(c.version)), S_OK); }
    Init();
    Server().ClearCalls();
    if (!c.refused) ScriptLogin("bob");
    const HRESULT hr = Connection()->Login(Bstr(u"bob"), Bstr(u"pw"));
    if (c.refused) {
      EXPECT_EQ(hr, static_cast<HRESULT>(0x800451D6));
      EXPECT_EQ(ErrorText(),
                u"You cannot log in to this version of Tarnwell from the current version of your testing tool.");
      EXPECT_EQ(Server().CallCount("Login"), 0u);
    } else {
      EXPECT_EQ(hr, S_OK) << KxToUtf8(ErrorText());
      EXPECT_EQ(Server().CallCount("Login"), 1u);
    }
  }
}

// A user name holding the token marker anywhere is sent whole as the token.
TEST_F(LoginTest, UserNameWithTheTokenMarkerLogsInWithTheWholeNameAsToken) {
  Init();
  ScriptLogin("bob");
  const std::u16string token = u"abc TAGRIN_NRM=xyz";
  ASSERT_EQ(Connection()->Login(Bstr(token), Bstr(u"ignored")), S_OK) << KxToUtf8(ErrorText());
  const FieldItems sent = RecordOf("Login");
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0], (std::pair<std::string, std::string>{"AUTHENTICATION_TOKEN", KxToUtf8(token)}));
  for (const auto& item : sent) EXPECT_NE(item.first, "PASSWORD");
}

TEST_F(LoginTest, LoginStateGettersFollowLoginAndLogout) {
  // Before initialisation every getter refuses with the state check.
  VARIANT_BOOL flag = VARIANT_FALSE;
  EXPECT_EQ(Connection()->get_LoggedIn(&flag), static_cast<HRESULT>(0x80040640));
  Init();
  EXPECT_EQ(Flag(&IKxConnection::get_LoggedIn), VARIANT_FALSE);
  OutBstr name;
  EXPECT_EQ(Connection()->get_UserName(&name), S_OK);
  EXPECT_TRUE(name.IsNull());

  ScriptLogin("Bob");  // the server's form of the name
  ASSERT_EQ(Connection()->Login(Bstr(u"bob"), Bstr(u"pw")), S_OK) << KxToUtf8(ErrorText());
  EXPECT_EQ(Flag(&IKxConnection::get_LoggedIn), VARIANT_TRUE);
  EXPECT_EQ(Connection()->get_UserName(&name), S_OK);
  EXPECT_EQ(name.Text(), u"Bob");
  EXPECT_EQ(Flag(&IKxConnection::get_ProjectConnected), VARIANT_FALSE);

  ASSERT_EQ(Connection()->Logout(), S_OK) << KxToUtf8(ErrorText());
  EXPECT_EQ(Server().CallCount("Logout"), 1u);
  EXPECT_EQ(Flag(&IKxConnection::get_LoggedIn), VARIANT_FALSE);
  // A second logout has nothing to end and sends nothing.
  ASSERT_EQ(Connection()->Logout(), S_OK);
  EXPECT_EQ(Server().CallCount("Logout"), 1u);
}

TEST_F(LoginTest, SessionsWithoutExternalAuthenticationAreRefused) {
  Init();
  EXPECT_EQ(Connection()->CreateSession(), static_cast<HRESULT>(0x800403EA));
  EXPECT_EQ(ErrorText(), u"Unsupported operation. External authentication is disabled.");
  CComPtr<IList> list;
  EXPECT_EQ(Connection()->CreateSessionEx(&list), static_cast<HRESULT>(0x800403EA));
  EXPECT_FALSE(list);
  EXPECT_EQ(Server().CallCount("Login"), 0u);
}

// The password is handed out only in a privileged session, protected unless the server switched
// scrambling off, and never under the reconnect lock.
TEST_F(LoginTest, PasswordIsHandedOutToPrivilegedSessionsOnly) {
  struct Case {
    std::u16string clientType;
    FieldItems init;
    bool lockReconnect;
    HRESULT expected;
    std::u16string error;  // the refusal's text
    bool protectedPassword;  // the answer is the protected form
  } cases[] = {
      {u"Marvalis", {}, false, static_cast<HRESULT>(0x80040514),
       u"You do not have the required permissions to create the Command object. Contact your site administrator "
       u"to make sure that the relevant Command settings are correct.",
       false},
      {u"super@TOOL", {}, true, static_cast<HRESULT>(0x80040514),
       u"You do not have the required permissions to execute this action.", false},
      {u"super@TOOL", {}, false, S_OK, u"", true},
      {u"super@TOOL", {{"DISABLE_PASSWORD_ZEL_ENCRYPTION", "Y"}}, false, S_OK, u"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.clientType));
    connection_ = MakeConnection();
    if (c.clientType != u"Marvalis") { ASSERT_EQ(Connection()->put_ClientType(Bstr(c.clientType)), S_OK); }
    Init(c.init);
    ScriptLogin("bob");
    ASSERT_EQ(Connection()->Login(Bstr(u"bob"), Bstr(u"secret")), S_OK) << KxToUtf8(ErrorText());
    OutBstr password;
    // Without a project there is no session to ask about.
    EXPECT_EQ(Connection()->get_Password(&password), S_OK);
    EXPECT_TRUE(password.IsNull());
    ScriptConnect("DOM", "PROJ");
    ASSERT_EQ(Connection()->Connect(Bstr(u"DOM"), Bstr(u"PROJ")), S_OK) << KxToUtf8(ErrorText());
    if (c.lockReconnect) { ASSERT_EQ(Connection()->put_AllowReconnect(VARIANT_FALSE), S_OK) << KxToUtf8(ErrorText()); }

    const HRESULT hr = Connection()->get_Password(&password);
    EXPECT_EQ(hr, c.expected);
    if (FAILED(hr)) {
      EXPECT_EQ(ErrorText(), c.error);
      EXPECT_TRUE(password.IsNull());
      continue;
    }
    if (c.protectedPassword) {
      EXPECT_TRUE(Global::IsProtectedText(password.Get()));
      CBstr clear(password.Get(), true);
      ASSERT_EQ(Global::UnprotectIfProtected(clear), 0);
      EXPECT_EQ(std::u16string(clear.GetString()), u"secret");
    } else {
      EXPECT_EQ(password.Text(), u"secret");
    }
  }
}

}  // namespace
