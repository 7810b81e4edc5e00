// The server link's thin forwards against the loopback server: arguments passed on unchanged,
// failures raised, the session check only where it belongs, the transfer word around downloads,
// the server parameters of the login, and the token holder of externally authenticated sessions.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "connection/login_info.h"
#include "connection/remapi_context.h"
#include "connection/tarn_token_holder.h"
#include "connection/user_session.h"
#include "idlgen/raising_call.h"
#include "login_link_fixture.h"
#include "plain_list_double.h"
#include "runtime/records/cfrec.h"
#include "support/com_text.h"
#include "support/error_codes.h"

namespace {

using kxtest::Bstr;
using kxtest::OutBstr;
using servertest::Raised;

using kxtest::kNotConnected;

// Opens no login or user session by itself, so a test sees the not-connected behaviour until it
// calls OpenSession. The connection double and the loopback server keep a record of what the link
// did, and the tests compare against that record.
class LinkForwardsTest : public logintest::LoginLinkTest {
 protected:
  // A login and a user session, so calls through the session check pass.
  void OpenSession() {
    // The session check wants both parts, so a test that needs a connected link calls this instead
    // of adding one of them alone.
    servertest::AddLoginInfo(link, u"bob");
    servertest::AddSession(link);
  }
  // Reads only the first recorded call of the function, so later calls with other arguments go
  // unnoticed. The list stops at count or at the end of the call's arguments, whichever comes
  // first; a call with too few arguments therefore yields a shorter list and the caller's
  // comparison fails.
  std::vector<std::string> ArgumentsOf(const std::string& function, size_t count) {
    std::vector<std::string> values;
    auto calls = Server().CallsOf(function);
    if (calls.empty()) {
      // ADD_FAILURE rather than a fatal assertion, because gtest's fatal assertions can only be
      // used in functions returning void.
      ADD_FAILURE() << function << " was not called";
      return values;
    }
    for (size_t i = 0; i < count && i < calls[0].arguments.size(); ++i) values.push_back(calls[0].arguments[i].value);
    return values;
  }
};

TEST_F(LinkForwardsTest, EachForwardPassesItsArgumentsAndHandsTheAnswerBack) {
  struct Case {
    std::string function;
    std::function<HRESULT(const CRemApiLinkXPtr&, BSTR*)> call;
    // What the server must receive, which can be more than the lambda passes: GetProjectList is
    // called with "DOM" alone, yet "0" is expected as a second argument.
    std::vector<std::string> arguments;
    // False for the calls without a text result; their lambdas ignore the BSTR pointer, so the
    // text is not compared.
    bool answers;
  } cases[] = {
      {"GetProjectList", [](const CRemApiLinkXPtr& l, BSTR* out) { return l.GetProjectList(Bstr(u"DOM"), out); },
       {"DOM", "0"}, true},
      {"GetVisibleProjects",
       [](const CRemApiLinkXPtr& l, BSTR* out) { return l.GetVisibleProjects(Bstr(u"DOM"), out); }, {"DOM"}, true},
      {"GetKxParam", [](const CRemApiLinkXPtr& l, BSTR* out) { return l.GetKxParam(Bstr(u"MAIL"), out); }, {"MAIL"},
       true},
      {"ConnectAsAdmin", [](const CRemApiLinkXPtr& l, BSTR*) { return l.ConnectAsAdmin(Bstr(u"{admin}")); },
       {"{admin}"}, false},
      {"ChangeAdminPassword",
       [](const CRemApiLinkXPtr& l, BSTR*) { return l.ChangeAdminPassword(Bstr(u"{new}")); }, {"{new}"}, false},
      {"RemoveDatabase",
       [](const CRemApiLinkXPtr& l, BSTR*) {
         return l.RemoveDatabase(Bstr(u"DOM"), Bstr(u"db"), Bstr(u"admin"), Bstr(u"secret"));
       },
       {"DOM", "db", "admin", "secret"}, false},
      {"CreateDatabase",
       [](const CRemApiLinkXPtr& l, BSTR*) {
         return l.CreateDatabase(Bstr(u"DOM"), 2, Bstr(u"db"), Bstr(u"params"), Bstr(u"admin"), Bstr(u"secret"));
       },
       {"DOM", "2", "db", "params", "admin", "secret"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    // Exactly one answer per round. The second call below depends on finding none left, so a
    // further answer here would turn the expected error into a success.
    Server().Enqueue(c.function, c.answers ? kxtest::TextAnswer("answer-" + c.function) : kxtest::EmptyAnswer());
    OutBstr out;
    ASSERT_EQ(c.call(link, &out), S_OK);
    EXPECT_EQ(ArgumentsOf(c.function, c.arguments.size()), c.arguments);
    if (c.answers) { EXPECT_EQ(out.Text(), logintest::U16("answer-" + c.function)); }

    // No answer scripted: the server's error is raised with the transport's interface.
    OutBstr failed;
    // Caught by hand because the interface id has to be read from the exception, while Raised is
    // only used to compare error codes.
    try {
      static_cast<void>(c.call(link, &failed));
      ADD_FAILURE() << "nothing raised";
    } catch (const KxInterfaceError& error) {
      EXPECT_EQ(error.InterfaceId(), IID_IKxServerApi);
    }
    // Without transport: E_POINTER raised, nothing sent.
    const size_t sent = Server().CallCount(c.function);
    // The count is taken after the failing call, so this compares only what the call on an empty
    // link pointer adds, which must be nothing.
    EXPECT_EQ(Raised([&] { static_cast<void>(c.call(CRemApiLinkXPtr(), &failed)); }), E_POINTER);
    EXPECT_EQ(Server().CallCount(c.function), sent);
  }
}

TEST_F(LinkForwardsTest, LinkedProjectsGoThroughTheSessionCheck) {
  OutBstr reply;
  // No session is open yet, so the check raises before the request leaves; the call count of zero
  // proves the order.
  EXPECT_EQ(Raised([&] { static_cast<void>(link.GetPuidsOfLinkedProjects(Bstr(u"{req}"), &reply)); }),
            kNotConnected);
  EXPECT_EQ(Server().CallCount("GetPuidsOfLinkedProjects"), 0u);

  OpenSession();
  Server().Enqueue("GetPuidsOfLinkedProjects", kxtest::TextAnswer("puids"));
  ASSERT_EQ(link.GetPuidsOfLinkedProjects(Bstr(u"{req}"), &reply), S_OK);
  EXPECT_EQ(reply.Text(), u"puids");
  EXPECT_EQ(ArgumentsOf("GetPuidsOfLinkedProjects", 1), std::vector<std::string>{"{req}"});
}

TEST_F(LinkForwardsTest, DownloadsSetTheTransferWordAndClearItAfterwardsAlsoOnFailure) {
  kxtest::WireAnswer answer = kxtest::TextAnswer("downloaded");
  answer.download = kxtest::Download{.bytes = "file part"};
  Server().Enqueue("DownloadRepositoryFiles", answer);
  OutBstr reply;
  // The last argument, 7, is the transfer word. The connection must record 7 before the download
  // and 0 after it, hence {7, 0}.
  ASSERT_EQ(link.DownloadRepositoryFiles(Bstr(u"{down}"), Bstr(u"C:\\down.bin"), &reply, 7), S_OK);
  EXPECT_EQ(reply.Text(), u"downloaded");
  EXPECT_EQ(connection.transferWords, (std::vector<LONG>{7, 0}));

  connection.transferWords.clear();
  OutBstr failed;
  // No answer is scripted, so the download fails. The transfer word is left out here and arrives
  // as 0, so {0, 0} is one set and one clear; a clear skipped on failure would leave only a single
  // entry.
  EXPECT_NE(Raised([&] {
              static_cast<void>(link.GetQueryResultByStream(Bstr(u"{query}"), Bstr(u"C:\\q.bin"), &failed));
            }),
            S_OK);
  EXPECT_EQ(connection.transferWords, (std::vector<LONG>{0, 0}));

  connection.transferWords.clear();
  EXPECT_NE(Raised([&] {
              // The first argument names the server function to call, which is why the count is
              // looked up under GetExcelReport.
              static_cast<void>(link.GenericStreamDownloadCallWithAlternativeTimeout(
                  Bstr(u"GetExcelReport"), Bstr(u"{r}"), Bstr(u"C:\\r.bin"), &failed));
            }),
            S_OK);
  EXPECT_EQ(Server().CallCount("GetExcelReport"), 1u);
  EXPECT_EQ(connection.transferWords, (std::vector<LONG>{0, 0}));
}

TEST_F(LinkForwardsTest, TheServerParametersAreTheLoginsParameterNames) {
  connection_test::FakePlainLists lists;
  CComPtr<IList> names;
  // This method returns its failures as codes instead of raising them, and leaves the out pointer
  // null.
  EXPECT_EQ(link.GetServerParameters(&names), kNotConnected);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Project is not connected.");
  EXPECT_EQ(names.p, nullptr);
  EXPECT_EQ(link.GetServerParameters(nullptr), E_POINTER);

  CFRec parameters;
  // The name goes in as mail_format and comes out as 'MAIL_FORMAT', upper-cased and in single
  // quotes. The value HTML does not appear in the list.
  parameters.AddItem(u"PARAM_NAME", u"mail_format");
  parameters.AddItem(u"PARAM_VALUE", u"HTML");
  link.Context()->SetLoginInfo(
      new CLoginInfo(u"srv", u"bob", u"", 0, 0, parameters.GetRecordString(), u"1", u"k", u""));
  ASSERT_EQ(link.GetServerParameters(&names), S_OK);
  EXPECT_EQ(connection_test::ItemTexts(names), std::vector<std::u16string>{u"'MAIL_FORMAT'"});
}

TEST_F(LinkForwardsTest, TheTokenHolderAsksTheServerForAFreshTokenOnEveryCredential) {
  OpenSession();
  CTarnTokenHolder holder(link, nullptr);
  // The session is given the address of a local object, so the source has to be taken away again
  // before the holder goes out of scope.
  link.UserSession()->SetTokenSource(&holder);
  Server().Enqueue("CreateTarnAuthToken", kxtest::TextAnswer("token-1"));
  Server().Enqueue("CreateTarnAuthToken", kxtest::TextAnswer("token-2"));

  EXPECT_EQ(kxtest::Text(link.UserSession()->Credential()), u"token-1");
  // Token() only reads the text kept from the last request. If it asked the server too, it would
  // use up token-2 and the next Credential() would find no answer.
  EXPECT_EQ(kxtest::Text(holder.Token()), u"token-1");
  EXPECT_EQ(kxtest::Text(link.UserSession()->Credential()), u"token-2");
  EXPECT_EQ(kxtest::Text(holder.Token()), u"token-2");
  EXPECT_EQ(ArgumentsOf("CreateTarnAuthToken", 1), std::vector<std::string>{""}) << "an empty request";

  // A refused token: the server's error raised, the kept text unchanged.
  EXPECT_NE(Raised([&] { link.UserSession()->Credential(); }), S_OK);
  EXPECT_EQ(kxtest::Text(holder.Token()), u"token-2");
  // With the source gone the credential is the empty one of the login, and the server is not
  // asked: the count stays at 3, two tokens and one refusal.
  link.UserSession()->SetTokenSource(nullptr);
  EXPECT_EQ(kxtest::Text(link.UserSession()->Credential()), u"");
  EXPECT_EQ(Server().CallCount("CreateTarnAuthToken"), 3u);
}

TEST_F(LinkForwardsTest, TheTokenHolderAsksNothingWithoutAnOpenProject) {
  CTarnTokenHolder holder(link, nullptr);
  // OpenSession is left out on purpose; the holder must raise before sending and keep its text
  // empty.
  EXPECT_EQ(Raised([&] { holder.TarnAuthenticationToken(); }), kNotConnected);
  EXPECT_EQ(kxtest::Text(holder.Token()), u"");
  EXPECT_EQ(Server().CallCount("CreateTarnAuthToken"), 0u);
}

}  // namespace
