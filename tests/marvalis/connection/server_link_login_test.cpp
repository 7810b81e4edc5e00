// The server link's logins against the loopback server: what the login records carry and in
// which order, what is refused before anything is sent, the server's version verdict, and the
// login answer read into the context's login info.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "connection/login_info.h"
#include "connection/remapi_context.h"
#include "connection/server_link_login.h"
#include "connection/tarn_token_holder.h"
#include "connection/user_session.h"
#include "idlgen/raising_call.h"
#include "kx/files.h"
#include "login_link_fixture.h"
#include "login_password.h"
#include "runtime/errors/gen_exception.h"
#include "runtime/errors/make_error.h"
#include "runtime/ids/date_values.h"
#include "runtime/log/log_file.h"
#include "runtime/log/log_mq.h"
#include "runtime/log/log_record.h"
#include "runtime/log/log_writer.h"
#include "runtime/records/cfrec.h"
#include "support/com_text.h"

namespace {

using kxtest::FieldItems;
using logintest::LoginReplyAnswer;

// The literal is too large for a signed 32-bit HRESULT, so it needs the cast.
constexpr HRESULT kVersionMismatch = static_cast<HRESULT>(0x80047535);

// A login answer of the server with the given extra items.
FieldItems Answer(FieldItems extra = {}) {
  // Several tests rely on these values: "Bob" differs from the typed "bob" to show whose form is
  // kept, and key-77 is one of the secrets searched for in the log. Extra items are appended after
  // these and do not replace them.
  FieldItems items = {{"LOGIN_SESSION_ID", "77"},
                      {"LOGIN_SESSION_KEY", "key-77"},
                      {"USER_NAME", "Bob"},
                      {"IS_SYSTEM", "N"},
                      {"ServerCurrentTime", "2024-03-05 06:07:08"}};
  items.insert(items.end(), extra.begin(), extra.end());
  return items;
}

// Runs logins through one shared reply and the fixture's link, then looks at both ends: the record
// the loopback server received and the login info the link holds afterwards. Since both reply and
// login info survive from one login to the next within a test, a refused login can be checked for
// leaving them alone.
class LinkLoginTest : public logintest::LoginLinkTest {
 protected:
  // Refusals such as a blank name or a version mismatch come back as the result, while a transport
  // failure leaves as an exception. Callers must expect the right one of the two.
  HRESULT PasswordLogin(const std::u16string& user, const std::u16string& password,
                        const std::u16string& clientType = u"Marvalis", bool retrieve = false) {
    return Global::LoginWithPassword(reply, kxtest::Bstr(password), link, kAddress, kxtest::Bstr(user),
                                     kxtest::Bstr(clientType), retrieve);
  }
  // The names of the last login record's items, in order.
  std::vector<std::string> NamesOfLogin(size_t n = 0) {
    std::vector<std::string> names;
    for (const auto& item : RecordOfCall("Login", n)) names.push_back(item.first);
    return names;
  }
  // n counts the recorded Login calls from 0. Tests that log in repeatedly in a loop and read the
  // record call ClearCalls first, so that the default finds the current round's login.
  std::string ItemOfLogin(const std::string& name, size_t n = 0) {
    for (const auto& item : RecordOfCall("Login", n))
      if (item.first == name) return item.second;
    // A missing item has to fail here, because the empty text returned would otherwise satisfy the
    // tests that expect an item to be present and empty.
    ADD_FAILURE() << "the login record has no " << name;
    return {};
  }

  // The version mismatch test spells this address out in its expected message, so the two must
  // change together.
  const CBstr kAddress = u"http://srv.example.com:8080/znbin/wcomsrv.dll";
  CBstr reply;
};

TEST_F(LinkLoginTest, APasswordLoginSendsItsItemsInOrderAndReadsTheAnswerIntoTheLoginInfo) {
  // KxParams is a field record nested as text inside the answer. Its name is written Mail_Format
  // and looked up below as MAIL_FORMAT, so the lookup must not depend on the server's case.
  FieldItems answer = Answer({{"KxParams", kxtest::WriteFieldRecord({{"PARAM_NAME", "Mail_Format"},
                                                                     {"PARAM_VALUE", "HTML"}})}});
  Server().Enqueue("Login", LoginReplyAnswer(answer));

  ASSERT_EQ(PasswordLogin(u"bob", u"pw"), S_OK);

  // The whole list is compared, so an added, missing or moved item fails the test.
  EXPECT_EQ(NamesOfLogin(), (std::vector<std::string>{"USER_NAME", "PASSWORD", "CLIENTTYPE", "ZEL_VERSION",
                                                      "ZEL_BUILD_NUMBER"}));
  EXPECT_EQ(ItemOfLogin("USER_NAME"), "bob");
  EXPECT_NE(ItemOfLogin("PASSWORD"), "pw") << "the password travels scrambled";
  // The scrambled text is read back instead of being compared with a fixed one, so the test does
  // not depend on its exact form.
  EXPECT_EQ(kxsample::ReadLoginPassword(ItemOfLogin("PASSWORD")), std::optional<std::string>("pw"));
  EXPECT_EQ(ItemOfLogin("CLIENTTYPE"), "Marvalis");
  EXPECT_EQ(ItemOfLogin("ZEL_VERSION"), "12.53");
  EXPECT_EQ(ItemOfLogin("ZEL_BUILD_NUMBER"), "1234");
  EXPECT_EQ(Server().CallCount("Login"), 1u);

  // The caller gets the server's record unchanged, in addition to the values read into the login
  // info.
  EXPECT_EQ(kxtest::Text(reply), logintest::U16(kxtest::WriteFieldRecord(answer)));
  CLoginInfo* info = link.LoginInfo();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(kxtest::Text(info->UserName()), u"Bob") << "the server's form of the name";
  EXPECT_EQ(kxtest::Text(info->ServerAddress()), kxtest::Text(kAddress));
  EXPECT_EQ(kxtest::Text(info->Credential()), u"pw");
  EXPECT_EQ(kxtest::Text(info->LoginSessionId()), u"77");
  EXPECT_EQ(kxtest::Text(info->LoginSessionKey()), u"key-77");
  EXPECT_EQ(info->LoginKind(), 0);
  EXPECT_EQ(info->ServerTimeAtLogin(), TextToDate(u"2024-03-05 06:07:08"));
  CBstr format;
  EXPECT_TRUE(info->TryGetParameterValue(u"MAIL_FORMAT", format));
  EXPECT_EQ(kxtest::Text(format), u"HTML");
}

TEST_F(LinkLoginTest, TheClientTypeLosesOnlyALeadingSuperPrefixWhichWithTheServersSystemMarkGivesTheLoginKind) {
  struct Case {
    std::u16string clientType;
    std::string isSystem;
    std::string sentType;
    // IS_SYSTEM of "Y" or "y" gives 2 whatever the prefix; otherwise a leading super@ gives 1, and
    // anything else 0. So super@FENNICK_TEST with "y" is sent as FENNICK_TEST and ends as 2, while
    // "yes" is no mark and SUPER@TOOL is neither stripped nor privileged.
    LONG kind;
  } cases[] = {
      {u"Marvalis", "N", "Marvalis", 0},
      {u"super@FENNICK_TEST", "N", "FENNICK_TEST", 1},
      {u"super@FENNICK_TEST", "y", "FENNICK_TEST", 2},
      {u"Marvalis", "Y", "Marvalis", 2},
      {u"Marvalis", "yes", "Marvalis", 0},
      {u"SUPER@TOOL", "N", "SUPER@TOOL", 0},
      {u"tool super@", "N", "tool super@", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.clientType) + " / " + c.isSystem);
    // Built without Answer, whose own IS_SYSTEM item would come first and compete with the one of
    // the case. The session key is missing too, and the login still succeeds.
    FieldItems answer = {{"LOGIN_SESSION_ID", "77"}, {"USER_NAME", "Bob"}, {"IS_SYSTEM", c.isSystem}};
    Server().ClearCalls();
    Server().Enqueue("Login", LoginReplyAnswer(answer));
    ASSERT_EQ(PasswordLogin(u"bob", u"pw", c.clientType), S_OK);
    EXPECT_EQ(ItemOfLogin("CLIENTTYPE"), c.sentType);
    ASSERT_NE(link.LoginInfo(), nullptr);
    EXPECT_EQ(link.LoginInfo()->LoginKind(), c.kind);
    // Kinds 1 and 2 both switch on the two bypass flags; only kind 0 leaves them at 0.
    const BYTE privileged = c.kind != 0 ? 1 : 0;
    EXPECT_EQ(*link.LoginInfo()->FieldCheckBypassFlag(), privileged);
    EXPECT_EQ(*link.LoginInfo()->WorkflowBypassFlag(), privileged);
  }
}

TEST_F(LinkLoginTest, ABlankUserNameIsRefusedBeforeAnythingIsSent) {
  // Text made only of blanks counts as empty, whatever its length.
  for (const std::u16string user : {u"", u" ", u"   "}) {
    SCOPED_TRACE("[" + KxToUtf8(user) + "]");
    EXPECT_EQ(PasswordLogin(user, u"pw"), E_INVALIDARG);
    EXPECT_EQ(kxtest::TakeErrorDescription(), u"Empty <User Name> is not allowed");
  }
  // Checked once after the loop, so it covers all the rounds together.
  EXPECT_EQ(Server().CallCount("Login"), 0u);
  EXPECT_EQ(link.LoginInfo(), nullptr);
}

TEST_F(LinkLoginTest, ABlankPasswordIsSentAsTheScrambledEmptyTextAndKeptEmpty) {
  // Unlike a blank user name, a blank password is allowed. Three blanks are reduced to the empty
  // text, both in the record and in the kept credential.
  for (const std::u16string password : {u"", u"   "}) {
    SCOPED_TRACE("[" + KxToUtf8(password) + "]");
    Server().ClearCalls();
    Server().Enqueue("Login", LoginReplyAnswer(Answer()));
    ASSERT_EQ(PasswordLogin(u"bob", password), S_OK);
    EXPECT_EQ(ItemOfLogin("PASSWORD"), "");
    ASSERT_NE(link.LoginInfo(), nullptr);
    EXPECT_EQ(kxtest::Text(link.LoginInfo()->Credential()), u"");
  }
  // A password with blanks around other characters is kept whole.
  Server().ClearCalls();
  Server().Enqueue("Login", LoginReplyAnswer(Answer()));
  // Only an entirely blank password is emptied; nothing is trimmed from this one.
  ASSERT_EQ(PasswordLogin(u"bob", u" p w "), S_OK);
  EXPECT_EQ(kxsample::ReadLoginPassword(ItemOfLogin("PASSWORD")), std::optional<std::string>(" p w "));
}

TEST_F(LinkLoginTest, AskingForTheAdditionalInformationAddsItsEmptyItemAfterTheClientType) {
  Server().Enqueue("Login", LoginReplyAnswer(Answer()));
  ASSERT_EQ(PasswordLogin(u"bob", u"pw", u"Marvalis", true), S_OK);
  // The item asks by being present, with no value. It stands fourth, ahead of the two version
  // items, and the order is part of the check.
  EXPECT_EQ(NamesOfLogin(), (std::vector<std::string>{"USER_NAME", "PASSWORD", "CLIENTTYPE",
                                                      "RETRIEVE_ADDITIONAL_INFO", "ZEL_VERSION",
                                                      "ZEL_BUILD_NUMBER"}));
  EXPECT_EQ(ItemOfLogin("RETRIEVE_ADDITIONAL_INFO"), "");
}

TEST_F(LinkLoginTest, AVersionMismatchIsRefusedWithTheServersTextsAndKeepsTheEarlierLogin) {
  Server().Enqueue("Login", LoginReplyAnswer(Answer()));
  ASSERT_EQ(PasswordLogin(u"bob", u"pw"), S_OK);
  // Kept as a pointer so that the refusals below can be shown to leave the very same object in
  // place.
  CLoginInfo* before = link.LoginInfo();

  struct Case {
    // The mere presence of ZEL_VERSION_ERROR refuses the login, even with an empty value as in the
    // first case.
    FieldItems extra;
    // Site items the server leaves out appear as empty text, which gives "Server version: , server
    // build number: ." with nothing filled in.
    std::u16string serverTexts;
  } cases[] = {
      {{{"ZEL_VERSION_ERROR", ""}}, u"Server version: , server build number: ."},
      {{{"ZEL_VERSION_ERROR", "Y"}, {"SITE_VERSION", "17.0"}, {"SITE_BUILD_NUMBER", "88"}},
       u"Server version: 17.0, server build number: 88."},
  };
  for (const Case& c : cases) {
    // A session id and user unlike those of the first login, so that any value taken over from the
    // refused answer would show.
    FieldItems answer = {{"LOGIN_SESSION_ID", "99"}, {"USER_NAME", "Eve"}};
    answer.insert(answer.end(), c.extra.begin(), c.extra.end());
    Server().Enqueue("Login", LoginReplyAnswer(answer));
    // A marker text: a refused login must not write to the caller's reply.
    reply = u"untouched";
    EXPECT_EQ(PasswordLogin(u"eve", u"x"), kVersionMismatch);
    EXPECT_EQ(kxtest::TakeErrorDescription(),
              u"The Zel version is not compatible with the current version of the Tarnwell server: "
              u"http://srv.example.com:8080/znbin/wcomsrv.dll.\nZel version: 12.53, Zel build number: 1234. " +
                  c.serverTexts);
    EXPECT_EQ(kxtest::Text(reply), u"untouched");
    // The pointer shows that the login info was not replaced, the two texts below that it was not
    // overwritten in place.
    EXPECT_EQ(link.LoginInfo(), before);
    EXPECT_EQ(kxtest::Text(link.LoginInfo()->UserName()), u"Bob");
    EXPECT_EQ(kxtest::Text(link.LoginInfo()->LoginSessionId()), u"77");
  }
}

TEST_F(LinkLoginTest, WithoutTheClientsVersionNothingIsSent) {
  // Makes the source of the client's version fail. The login needs the version for its record, so
  // it hands this error back unchanged instead of sending a record without it.
  connection.object->info->result = E_ACCESSDENIED;
  EXPECT_EQ(PasswordLogin(u"bob", u"pw"), E_ACCESSDENIED);

  // A link whose context has no connection object, so there is nothing to ask for the version;
  // that gives E_POINTER.
  CRemApiLinkXPtr noConnection = servertest::NewContextLink(link_);
  CBstr out;
  EXPECT_EQ(Global::LoginWithPassword(out, kxtest::Bstr(u"pw"), noConnection, kAddress, kxtest::Bstr(u"bob"),
                                      kxtest::Bstr(u"Marvalis"), false),
            E_POINTER);
  EXPECT_NE(kxtest::TakeErrorDescription(), u"<none>");
  EXPECT_EQ(Server().CallCount("Login"), 0u);
  EXPECT_EQ(link.LoginInfo(), nullptr);
}

TEST_F(LinkLoginTest, ATransportFailureIsRaisedWithTheTransportsInterfaceAndKeepsTheEarlierLogin) {
  Server().Enqueue("Login", LoginReplyAnswer(Answer()));
  ASSERT_EQ(PasswordLogin(u"bob", u"pw"), S_OK);
  CLoginInfo* before = link.LoginInfo();
  // The server's refusal reaches the client as a failed call, not as a login answer, and so takes
  // the raising path instead of the returned result.
  Server().Enqueue("Login", logintest::ServerError(-2147220990, "wrong password"));
  try {
    static_cast<void>(PasswordLogin(u"bob", u"bad"));
    FAIL() << "nothing raised";
  } catch (const KxInterfaceError& error) {
    EXPECT_EQ(error.InterfaceId(), IID_IKxServerApi);
    EXPECT_TRUE(FAILED(error.Error()));
  }
  EXPECT_EQ(link.LoginInfo(), before);
  // The rejected "bad" must not have taken the place of the password that worked.
  EXPECT_EQ(kxtest::Text(link.LoginInfo()->Credential()), u"pw");
}

TEST_F(LinkLoginTest, ATokenLoginSendsTheTokenWholeAndKeepsNoCredential) {
  // The token contains = and ; itself, so cutting or splitting it at such a character would show
  // in the comparison below.
  const std::u16string token = u"TAGRIN_NRM=abc==;user=bob";
  Server().Enqueue("Login", LoginReplyAnswer(Answer()));
  ASSERT_EQ(Global::LoginWithToken(link, kAddress, kxtest::Bstr(token), u"super@TOOL"), S_OK);
  auto names = NamesOfLogin();
  // The token stands in for both the user name and the password, and neither of those items is
  // sent.
  EXPECT_EQ(names, (std::vector<std::string>{"AUTHENTICATION_TOKEN", "CLIENTTYPE", "ZEL_VERSION",
                                             "ZEL_BUILD_NUMBER"}));
  EXPECT_EQ(ItemOfLogin("AUTHENTICATION_TOKEN"), KxToUtf8(token));
  EXPECT_EQ(ItemOfLogin("CLIENTTYPE"), "TOOL");
  ASSERT_NE(link.LoginInfo(), nullptr);
  EXPECT_EQ(kxtest::Text(link.LoginInfo()->Credential()), u"");
  // The prefix works here as in a password login: super@TOOL is sent as TOOL, and with IS_SYSTEM
  // at N the kind is 1.
  EXPECT_EQ(link.LoginInfo()->LoginKind(), 1);

  for (const std::u16string blank : {u"", u"  "}) {
    EXPECT_EQ(Global::LoginWithToken(link, kAddress, kxtest::Bstr(blank), u"Marvalis"), E_INVALIDARG);
    EXPECT_EQ(kxtest::TakeErrorDescription(), u"Empty <Authentication Token> is not allowed");
  }
  // Only the first login was sent; the two blank tokens were refused on the client's side.
  EXPECT_EQ(Server().CallCount("Login"), 1u);
}

TEST_F(LinkLoginTest, AUserSessionFollowsANewLoginAndLetsGoOfAReleasedOne) {
  Server().Enqueue("Login", LoginReplyAnswer(Answer()));
  ASSERT_EQ(PasswordLogin(u"bob", u"pw"), S_OK);
  CKxUserSession* session = servertest::AddSession(link);
  ASSERT_EQ(session->LoginInfo(), link.LoginInfo());

  // A second login (as a reconnection makes) while the project's session is still held.
  FieldItems second = {{"LOGIN_SESSION_ID", "78"}, {"USER_NAME", "Bob"}};
  Server().Enqueue("Login", LoginReplyAnswer(second));
  ASSERT_EQ(PasswordLogin(u"bob", u"pw2"), S_OK);
  // The session was added before the second login and is not touched in between, so it must follow
  // the link to the new login info and not hold on to the old one.
  EXPECT_EQ(session->LoginInfo(), link.LoginInfo());
  EXPECT_EQ(kxtest::Text(session->LoginSessionId()), u"78");
  EXPECT_EQ(kxtest::Text(session->Credential()), u"pw2");

  link.ReleaseLoginInfo();
  // After the release the session reports null, and reading a name through it raises instead of
  // following a stale pointer.
  EXPECT_EQ(session->LoginInfo(), nullptr);
  EXPECT_THROW(session->UserName(), CGenException) << "the session reads no deleted login info";
}

// Collects the object model's log records written while it lives.
class LogCapture {
 public:
  // Puts its own queue in place of the global one and remembers the earlier pointer, so records go
  // here until the destructor runs.
  LogCapture() : queue_(CLogMQ::kEverything), previous_(g_pLogMQ) { g_pLogMQ = &queue_; }
  // The body runs before the members are destroyed, so the global pointer is turned away from
  // queue_ while the queue still exists.
  ~LogCapture() { g_pLogMQ = previous_; }
  // Takes as many records as the queue holds at that moment, so call it after everything that is
  // to be examined.
  std::u16string Text() {
    CBstr text;
    queue_.TakeBatch(queue_.Size(), text);
    return kxtest::Text(text);
  }

 private:
  CLogMQ queue_;
  CLogMQ* previous_;
};

TEST_F(LinkLoginTest, NoPasswordSessionKeyOrTokenReachesTheLog) {
  // Must come before the first login, or that login's records would go to the earlier queue and
  // escape the search.
  LogCapture log;
  Server().Enqueue("Login", LoginReplyAnswer(Answer()));
  ASSERT_EQ(PasswordLogin(u"bob", u"pw-secret"), S_OK);
  Server().Enqueue("Login", LoginReplyAnswer({{"ZEL_VERSION_ERROR", ""}, {"LOGIN_SESSION_KEY", "key-88"}}));
  EXPECT_EQ(PasswordLogin(u"bob", u"pw-secret"), kVersionMismatch);
  // The scrambled password is searched for as well, since it can be read back into the plain one.
  const std::u16string scrambled = logintest::U16(ItemOfLogin("PASSWORD"));

  // The holder raises without a user session, and then no token would be served that could reach
  // the log.
  servertest::AddSession(link);
  CTarnTokenHolder holder(link, nullptr);
  Server().Enqueue("CreateTarnAuthToken", kxtest::TextAnswer("token-secret"));
  EXPECT_EQ(kxtest::Text(holder.TarnAuthenticationToken()), u"token-secret");

  const std::u16string text = log.Text();
  // These two finds give the search below its meaning: with an empty capture, every secret would
  // be absent too.
  EXPECT_NE(text.find(u"CKxConnection::get_TarnAuthenticationToken"), std::u16string::npos) << "nothing captured";
  EXPECT_NE(text.find(u"The Zel version is not compatible"), std::u16string::npos) << "the refusal is logged";
  for (const std::u16string& secret : {std::u16string(u"pw-secret"), scrambled, std::u16string(u"key-77"),
                                      std::u16string(u"key-88"), std::u16string(u"token-secret")}) {
    EXPECT_EQ(text.find(secret), std::u16string::npos) << KxToUtf8(secret);
  }
}

// Every file of the object model's log folder, one after the other.
std::string LogFolderText() {
  CBstr folder;
  EXPECT_EQ(GetPrivateLogFolder(folder), 0u);
  std::string all;
  for (const auto& entry : std::filesystem::directory_iterator(KxHostPath(folder))) {
    std::ifstream in(entry.path(), std::ios::binary);
    all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return all;
}

// A rejected answer reaches the object model's log whole, as the details of the failure: the
// session text and key of a login and every out of a token function are secrets there by
// position, as in the transport's log, and none of them reaches a file of the log folder.
TEST_F(LinkLoginTest, RejectedLoginAndTokenAnswersLeaveNoServedSecretInTheLogFolder) {
  ASSERT_EQ(CreateGlobalLog(2, 0), 0u);
  ASSERT_NE(GetGlobalLog(), nullptr);
  // Distinctive texts, because the search covers every file in the folder and a common word could
  // turn up for another reason.
  const std::vector<std::string> secrets = {"key-Served-Secret-51", "sess-Served-Secret-52", "tarn-Served-Token-Secret-53"};
  // The returned error is dropped; the call is made for what it writes to the log.
  const auto publish = [](const _com_error& error) { static_cast<void>(Global::MakeKxError(error, GUID_NULL, GUID_NULL)); };

  Server().Enqueue("Login", LoginReplyAnswer(Answer()));
  ASSERT_EQ(PasswordLogin(u"bob", u"pw"), S_OK);
  servertest::AddSession(link);
  kxtest::Packet badToken = kxtest::Packet::Final(kxtest::AnswerRecord({kxtest::TypedItem::Str(secrets[2])}));
  // The packet is otherwise complete, so the client holds the entire answer, token included, when
  // it rejects it.
  badToken.signature = kxtest::Packet::Signature::Wrong;
  Server().Enqueue("CreateTarnAuthToken", {.packets = {badToken}});
  try {
    static_cast<void>(Global::CreateTarnAuthToken(link));
    ADD_FAILURE() << "a token answer with a wrong signature was taken";
  } catch (const _com_error& error) {
    publish(error);
  }

  // The two login secrets sit in different places: the key inside the record text of the first
  // item, the session text as an item of its own. Masking only one of these places would let the
  // other through.
  kxtest::Packet badLogin = kxtest::Packet::Final(kxtest::AnswerRecord(
      {kxtest::TypedItem::Str("{LOGIN_SESSION_KEY:" + secrets[0] + ",USER_NAME:Bob}"), kxtest::TypedItem::Pint(52),
       kxtest::TypedItem::Str(secrets[1]), kxtest::TypedItem::Pint(0), kxtest::TypedItem::Pint(0)}));
  badLogin.signature = kxtest::Packet::Signature::Wrong;
  Server().Enqueue("Login", {.packets = {badLogin}});
  try {
    static_cast<void>(PasswordLogin(u"bob", u"pw"));
    ADD_FAILURE() << "a login answer with a wrong signature was taken";
  } catch (const _com_error& error) {
    publish(error);
  }
  // The fixture's session again, for its log-out.
  Server().Enqueue("Login", LoginReplyAnswer(Answer()));
  EXPECT_EQ(PasswordLogin(u"bob", u"pw"), S_OK);

  // The log is closed down before its folder is read, so the search runs over finished files.
  DestroyGlobalLog();
  const std::string text = LogFolderText();
  // The answers are there to read, their secrets are not.
  EXPECT_NE(text.find("USER_NAME:Bob"), std::string::npos) << text;
  EXPECT_NE(text.find("LOGIN_SESSION_KEY"), std::string::npos);
  // secrets[2] is 27 characters long, the number shown here, while the text itself is masked. A
  // token of another length needs this expectation changed with it.
  EXPECT_NE(text.find("27:str:***"), std::string::npos) << "the token answer is there";
  for (const std::string& secret : secrets) EXPECT_EQ(text.find(secret), std::string::npos) << secret;
}

// Checks the two helpers side by side: a type is shortened exactly when it counts as privileged.
// "super@" alone is privileged and leaves an empty type, while a leading blank or a capital S
// makes the prefix ordinary text.
TEST(LoginHelpersTest, TheSuperPrefixCountsOnlyAtTheVeryStartAsWritten) {
  struct Case {
    const WCHAR* type;
    bool privileged;
    const WCHAR* stripped;
  } cases[] = {
      {u"super@X", true, u"X"},       {u"super@", true, u""},          {u"Super@X", false, u"Super@X"},
      {u" super@X", false, u" super@X"}, {u"xsuper@X", false, u"xsuper@X"}, {u"", false, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(KxToUtf8(std::u16string(c.type)));
    EXPECT_EQ(Global::IsPrivilegedClientType(c.type), c.privileged);
    EXPECT_EQ(kxtest::Text(Global::StripSuperPrefix(c.type)), std::u16string(c.stripped));
  }
}

TEST(LoginHelpersTest, AnAnswerWithoutTheVersionErrorPasses) {
  CFRec answer;
  answer.AddItem(u"SITE_VERSION", u"1.0");
  // One letter longer than the real item name, so a match on the beginning of the name would
  // wrongly refuse this answer. SITE_VERSION by itself refuses nothing either.
  answer.AddItem(u"ZEL_VERSION_ERRORS", u"Y");
  EXPECT_EQ(Global::CheckServerVersion(answer.GetRecordString(), u"srv", 1, 2, 3, 4), S_OK);
  // An empty answer has no error item and therefore passes.
  EXPECT_EQ(Global::CheckServerVersion(u"", u"srv", 1, 2, 3, 4), S_OK);
  CFRec refused;
  refused.AddItem(u"zel_version_error", u"");
  EXPECT_EQ(Global::CheckServerVersion(refused.GetRecordString(), u"srv", 1, 2, 3, 4), kVersionMismatch)
      << "attribute names match without regard to case";
}

}  // namespace
