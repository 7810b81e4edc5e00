// The user session: project key and cache folder id, what it asks the login info, the credential
// from a token source, searchable tables, Clear, and the loader thread handle closed exactly once.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "KxAPIOLELib_fwd.h"
#include "connection/bypass_guard.h"
#include "connection/token_source.h"
#include "connection/user_session.h"
#include "kx/codepage.h"
#include "kx/handle.h"
#include "kx/lasterror.h"
#include "kx/sync.h"
#include "record_texts.h"
#include "runtime/errors/gen_exception.h"

namespace {

using connection_test::RecordsText;

// The session keeps a pointer to login_ and does not copy it. login_ is a member of the fixture
// and so outlives the sessions that the test bodies hold.
class UserSessionTest : public ::testing::Test {
 protected:
  std::unique_ptr<CKxUserSession> MakeSession(const CBstr& host = u"srv.corp.example", const CBstr& domain = u"D",
                                              const CBstr& project = u"P") {
    // Of the last argument, just the items named "Table" make a table searchable. The third record
    // holds REQ under another name, to prove that it is not picked up.
    return std::make_unique<CKxUserSession>(
        &login_, u"PSID", host, domain, project, u"db_p", u"QA", u"viewer", true,
        RecordsText({{{u"Table", u"BUG"}}, {{u"Table", u"Test"}}, {{u"Other", u"REQ"}}}));
  }

  // The parameter text has one record per parameter, with the name and the value as two items.
  // Site_Mode is written in mixed case so that the lookups can use another spelling.
  CLoginInfo login_{u"http://srv.corp.example/app", u"alice", u"secret", 0, 45000.0,
                    RecordsText({{{u"PARAM_NAME", u"Site_Mode"}, {u"PARAM_VALUE", u"on"}}}), u"LSID", u"LSKEY",
                    CBstr()};
};

TEST_F(UserSessionTest, ProjectKeyAndFolderId) {
  struct Case {
    const char16_t* host;
    const char16_t* key;
    const char16_t* folderId;
  };
  // The folder id ignores the host's domain suffix; the key keeps it. A character beyond 8 bits
  // counts by its low byte (U+0173 as 's'), and a leading dot cuts nothing.
  for (const Case& c : {Case{u"srv.corp.example", u"srv.corp.example@@D@@P", u"e6bf963c"},
                        Case{u"srv", u"srv@@D@@P", u"e6bf963c"}, Case{u"srv.x", u"srv.x@@D@@P", u"e6bf963c"},
                        Case{u"\u0173rv", u"\u0173rv@@D@@P", u"e6bf963c"}}) {
    const auto session = MakeSession(c.host);
    // The key keeps the host's text as it was given, U+0173 included; the reduction to low bytes
    // concerns the folder id alone.
    EXPECT_EQ(kxtest::Text(session->ProjectKey()), c.key);
    EXPECT_EQ(kxtest::Text(session->ProjectFolderId()), c.folderId) << KxToUtf8(c.key);
  }
  // If the leading dot were dropped, this host would give the same id as "srv".
  EXPECT_NE(kxtest::Text(MakeSession(u".srv")->ProjectFolderId()), u"e6bf963c");
  // The project name enters the checksum too, so two projects on one host and domain get different
  // folders.
  EXPECT_NE(kxtest::Text(MakeSession(u"srv", u"D", u"Q")->ProjectFolderId()), u"e6bf963c");
  // Eight digits also when the checksum's top digits are zero.
  for (const char16_t* project : {u"P", u"Q", u"R", u"Alpha", u"B1"})
    EXPECT_EQ(kxtest::Text(MakeSession(u"h", u"d", project)->ProjectFolderId()).size(), 8u);
}

TEST_F(UserSessionTest, KeepsTheProjectConnectionsAnswer) {
  const auto session = MakeSession();
  EXPECT_EQ(session->LoginInfo(), &login_);
  EXPECT_EQ(kxtest::Text(session->ProjectSessionId()), u"PSID");
  EXPECT_EQ(kxtest::Text(session->ProjectName()), u"P");
  EXPECT_EQ(kxtest::Text(session->DomainName()), u"D");
  EXPECT_EQ(kxtest::Text(session->DBName()), u"db_p");
  EXPECT_EQ(kxtest::Text(session->Group()), u"QA");
  EXPECT_EQ(kxtest::Text(session->ReportRole()), u"viewer");
  EXPECT_EQ(kxtest::Text(session->ServerHost()), u"srv.corp.example");
  EXPECT_TRUE(session->SearchSupported());
  // These three start out false or empty; a fresh session has no view paths until they are set.
  EXPECT_FALSE(session->IgnoreHtmlFormat());
  EXPECT_TRUE(session->CommonViewPath().IsEmpty());
  EXPECT_TRUE(session->UserViewPath().IsEmpty());
}

TEST_F(UserSessionTest, SearchableTablesIgnoreLetterCase) {
  const auto session = MakeSession();
  // The table was recorded as "Test", so "TEST" shows that neither side's letter case matters.
  for (const char16_t* table : {u"BUG", u"bug", u"TEST", u"Test"}) EXPECT_TRUE(session->IsSearchableTable(table));
  // "BUGS" guards against a match by prefix, and the empty name must not match either.
  for (const char16_t* table : {u"REQ", u"", u"BUGS"}) EXPECT_FALSE(session->IsSearchableTable(table));
}

TEST_F(UserSessionTest, SlotsAskTheLoginInfo) {
  const auto session = MakeSession();
  // Comparing addresses proves that the session hands out the login info's own strings and not
  // copies, so a returned reference is valid just as long as the login info. std::addressof is
  // used because it works even where a class overloads the & operator.
  EXPECT_EQ(std::addressof(session->UserName()), std::addressof(login_.UserName()));
  EXPECT_EQ(std::addressof(session->ServerAddress()), std::addressof(login_.ServerAddress()));
  EXPECT_EQ(std::addressof(session->LoginSessionId()), std::addressof(login_.LoginSessionId()));
  EXPECT_EQ(std::addressof(session->LoginSessionKey()), std::addressof(login_.LoginSessionKey()));
  EXPECT_EQ(std::addressof(session->ClientType()), std::addressof(login_.ClientType()));
  EXPECT_EQ(session->FieldCheckBypassFlag(), login_.FieldCheckBypassFlag());
  EXPECT_EQ(session->WorkflowBypassFlag(), login_.WorkflowBypassFlag());
  // Without a token source the credential is the password of the login info.
  EXPECT_EQ(kxtest::Text(session->Credential()), u"secret");

  EXPECT_FALSE(session->NestingFlag());
  // The flag is changed on the login info after the session was made. The session must see it at
  // once, which rules out a value cached in the constructor.
  login_.SetNestingFlag(1);
  EXPECT_TRUE(session->NestingFlag());
  EXPECT_EQ(session->NestingFlagValue(), 1);

  EXPECT_FALSE(session->FieldCheckBypass());
  {
    // The guard is given neither the session nor the login info, yet the session reports the
    // bypass while it lives. The workflow bypass is a separate flag and must stay off.
    CFieldCheckBypassGuard guard;
    EXPECT_TRUE(session->FieldCheckBypass());
    EXPECT_FALSE(session->WorkflowBypass());
  }
  *session->WorkflowBypassFlag() = 1;
  // The session's flag pointer is the login info's own, so the write through it changes the state
  // that both of them report.
  EXPECT_TRUE(session->WorkflowBypass());

  CBstr value;
  EXPECT_TRUE(session->TryGetParameterValue(u"site_mode", value));
  EXPECT_EQ(kxtest::Text(value), u"on");
  // A failed lookup also empties the output: "on" from the lookup before is gone. A caller
  // therefore cannot put a default into the variable beforehand.
  EXPECT_FALSE(session->TryGetParameterValue(u"absent", value));
  EXPECT_EQ(kxtest::Text(value), u"");
}

class CountingTokenSource : public ITokenSource {
 public:
  CBstr TarnAuthenticationToken() override {
    // Counted before the refusal, so that a call that throws is included in the total.
    ++calls;
    if (refuse) throw CGenException(1234, u"refused");
    return CBstr(u"token-") + CBstr(calls);
  }
  int calls = 0;
  bool refuse = false;
};

TEST_F(UserSessionTest, CredentialAsksTheTokenSourceOnEveryCall) {
  const auto session = MakeSession();
  CountingTokenSource source;
  // The session holds a bare pointer, and source, declared later, is destroyed before the session.
  // Setting nullptr further down detaches it in time.
  session->SetTokenSource(&source);
  EXPECT_EQ(kxtest::Text(session->Credential()), u"token-1");
  EXPECT_EQ(kxtest::Text(session->Credential()), u"token-2");
  source.refuse = true;
  // A refusal reaches the caller as the exception. The session must not fall back to the password
  // while a token source is set.
  EXPECT_THROW(session->Credential(), CGenException);
  session->SetTokenSource(nullptr);
  EXPECT_EQ(kxtest::Text(session->Credential()), u"secret");
  // Two tokens and one refusal make three calls; the last Credential, with no source set, asked
  // nobody.
  EXPECT_EQ(source.calls, 3);
}

TEST_F(UserSessionTest, ClearForgetsTheLoginInfoAndTheProject) {
  const auto session = MakeSession();
  session->Clear();
  EXPECT_EQ(session->LoginInfo(), nullptr);
  for (const CBstr* text : {&session->ProjectKey(), &session->ProjectName(), &session->DomainName(),
                            &session->Group(), &session->DBName(), &session->ReportRole(),
                            &session->ProjectFolderId()})
    EXPECT_TRUE(text->IsEmpty());
  // The yes-or-no questions still answer false without a login info, but the flag pointer below is
  // null, so code that writes through it must check it first.
  EXPECT_FALSE(session->FieldCheckBypass());
  EXPECT_FALSE(session->NestingFlag());
  EXPECT_EQ(session->FieldCheckBypassFlag(), nullptr);
  CBstr value(u"x");
  EXPECT_FALSE(session->TryGetParameterValue(u"SITE_MODE", value));
  EXPECT_EQ(kxtest::Text(value), u"");
  // A plain EXPECT_THROW would not look at the code. FAIL covers the case where UserName returns
  // normally, and the code must be the one for a missing connection.
  try {
    session->UserName();
    FAIL() << "a session without login info has no user name";
  } catch (const CGenException& error) {
    EXPECT_EQ(error.Code(), KxOLE_DBNOTCONNECTED);
  }
  EXPECT_EQ(kxtest::Text(login_.UserName()), u"alice") << "the login info is not the session's to clear";
}

// An event serves as the loader's handle, since these tests look just at whether a handle is open
// or closed and need no running thread.
HANDLE NewEvent() { return CreateEventW(nullptr, TRUE, FALSE, nullptr); }

TEST_F(UserSessionTest, CloseLoaderThreadClosesTheHandleOnce) {
  const auto session = MakeSession();
  EXPECT_FALSE(session->HasLoaderThread());
  session->CloseLoaderThread();  // none: nothing happens

  HANDLE loader = NewEvent();
  ASSERT_NE(loader, nullptr);
  // From here the session owns the handle, and the test must not close it itself.
  session->SetLoaderThread(loader);
  EXPECT_TRUE(session->HasLoaderThread());
  EXPECT_EQ(session->LoaderThread(), loader);
  session->CloseLoaderThread();
  EXPECT_FALSE(session->HasLoaderThread());
  // CloseHandle fails on a handle that is closed already, and that failure is the proof. No handle
  // may be opened in between: Windows can reuse the value, and this call would then close the new
  // one.
  EXPECT_FALSE(CloseHandle(loader)) << "the loader handle was not closed";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  // A handle made afterwards (possibly with the same value) is not touched by a second close.
  HANDLE later = NewEvent();
  session->CloseLoaderThread();
  EXPECT_TRUE(CloseHandle(later)) << "a second CloseLoaderThread closed a handle that was not the loader's";
}

// A loader ending after a newer one was started closes only its own handle: the newer one stays in
// the slot, open, for the disconnection to wait on.
TEST_F(UserSessionTest, AnEndingLoaderLeavesANewerLoadersHandle) {
  const auto session = MakeSession();
  HANDLE older = NewEvent();
  HANDLE newer = NewEvent();
  ASSERT_NE(older, nullptr);
  ASSERT_NE(newer, nullptr);
  session->SetLoaderThread(newer);  // the newer loader replaced the older one's handle
  // The overload with an argument acts when the slot holds that very handle. Here it holds the
  // newer one, so nothing is closed, and the older handle is left for the test to close.
  session->CloseLoaderThread(older);
  EXPECT_EQ(session->LoaderThread(), newer);
  EXPECT_TRUE(CloseHandle(older)) << "the older loader's close took a handle that was not in the slot";

  session->CloseLoaderThread(newer);
  EXPECT_FALSE(session->HasLoaderThread());
  EXPECT_FALSE(CloseHandle(newer)) << "the loader's own handle was not closed";
}

// The disconnection and the loader's own clean-up may take the handle at the same moment: only one
// of them gets it.
TEST_F(UserSessionTest, OnlyOneOfManyTakersGetsTheLoaderHandle) {
  const auto session = MakeSession();
  constexpr int kRounds = 300;
  constexpr int kTakers = 8;
  for (int round = 0; round < kRounds; ++round) {
    HANDLE loader = NewEvent();
    // The slot is empty at this point, because a taker of the round before removed its handle.
    session->SetLoaderThread(loader);
    std::atomic<int> ready{0};
    std::atomic<int> got{0};
    std::vector<std::thread> takers;
    for (int i = 0; i < kTakers; ++i)
      takers.emplace_back([&] {
        // Each thread reports in and then spins until all eight have arrived, so that the takes
        // really collide instead of running one after another.
        ++ready;
        while (ready.load() < kTakers) std::this_thread::yield();
        // Taking empties the slot and passes ownership on: the winner must close the handle, the
        // other seven get null.
        if (HANDLE taken = session->TakeLoaderThread()) {
          ++got;
          EXPECT_TRUE(CloseHandle(taken));
        }
      });
    // The threads use ready, got and session by reference, so they must all end before got is read
    // and before the round's variables go away.
    for (auto& taker : takers) taker.join();
    ASSERT_EQ(got.load(), 1) << "round " << round;
  }
}

}  // namespace
