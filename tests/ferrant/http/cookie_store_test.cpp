/*
 * Checks a store that gathers cookies from response headers, cookie texts and, in per-process
 * mode, the cookie file, and says what a request to a URL would carry. A test sets the active URL,
 * which stands in wherever a call names no URL of its own, then feeds the store and reads it back.
 * Stores from CreateCookieStore are private and leave the cookie file alone. Tests of the file
 * therefore build TCookieStoreImpl with true, together with a CommandLineForTest that names the
 * file.
 */
#include <gtest/gtest.h>

#include <thread>

#include "cookie_test_support.h"
#include "http/cookie_store_impl.h"
#include "kx/clock.h"
#include "kx/debugout.h"

namespace {

// The only slash in the path is the first, so a cookie without Path gets the default / and applies
// to the whole host.
const std::u16string kServer = u"https://alm.example.com/qcbin";

class CookieStoreTest : public testing::Test {
 protected:
  void SetUp() override { folder_ = CookieFolderHostPath(); }
  std::string folder_;
};

TEST_F(CookieStoreTest, ASetCookieLineStoresOnlyItsCookieForItsHost) {
  const auto store = CreateCookieStore();
  store->SetActiveUrl(kServer);
  store->SetCookieFromHeadersToStore({u"HTTP/1.1 200 OK", u"Set-Cookie: JSESSIONID=1; Path=/; HttpOnly"});
  EXPECT_EQ(store->GetStoredCookie(), u"JSESSIONID=1;");
  EXPECT_EQ(store->Count(), 1u);
  EXPECT_EQ(store->GetStoredCookie(u"https://alm.example.com/qcbin/rest/x"), u"JSESSIONID=1;");
  EXPECT_EQ(store->GetStoredCookie(u"https://other.example.com/qcbin"), u"");

  // The name differs only in letter case, so this replaces the first cookie instead of adding a
  // second.
  store->SetCookieFromHeadersToStore({u"Set-Cookie: jsessionid=2; Path=/"});
  EXPECT_EQ(store->GetCookieText(), u"jsessionid=2;");
}

TEST_F(CookieStoreTest, ASetCookieWhoseNameIsNoTokenIsNeitherStoredNorSent) {
  const auto store = CreateCookieStore();
  store->SetActiveUrl(kServer);
  // The second literal is split because \x0BA would otherwise be read as one hex escape.
  for (const char16_t* line : {u"Set-Cookie: x\tA=1; Path=/", u"Set-Cookie: x\x0B" u"A=2; Path=/",
                               u"Set-Cookie: x A=3; Path=/", u"Set-Cookie: x(A)=4; Path=/",
                               u"Set-Cookie: x/A=5; Path=/"}) {
    store->SetCookieFromHeadersToStore({u"HTTP/1.1 200 OK", line});
    EXPECT_EQ(store->Count(), 0u) << std::u16string_view(line).size();
    EXPECT_EQ(store->GetStoredCookie(), u"");
  }
  // The counterpart to the refused names: a TAB is allowed in a value, so this cookie is stored.
  store->SetCookieFromHeadersToStore({u"Set-Cookie: ok=\tvalue with tab; Path=/"});
  EXPECT_EQ(store->Count(), 1u);
}

TEST_F(CookieStoreTest, AnswersAreBoundToTheUrlTheyCameFrom) {
  const auto store = CreateCookieStore();
  store->SetActiveUrl(u"https://first.example.com/");
  // The URL given with the headers takes precedence over the active one, so an answer that arrives
  // after the active URL has changed still reaches the right host.
  store->SetCookieFromHeadersToStore({u"Set-Cookie: fromSecond=1"}, u"https://second.example.com/");
  EXPECT_EQ(store->GetCookieText(), u"");
  EXPECT_EQ(store->GetStoredCookie(u"https://second.example.com/x"), u"fromSecond=1;");
  store->SetActiveUrl(u"https://second.example.com/");
  EXPECT_EQ(store->GetCookieText(), u"fromSecond=1;");
}

TEST_F(CookieStoreTest, EachAnswerGoesToTheUrlActiveWhenItArrives) {
  // Answers with and without Set-Cookie lines, the active URL changing in between.
  const struct {
    const char16_t* activeUrl;
    std::vector<std::u16string> headers;
  } answers[] = {
      {u"https://first.example.com/", {u"HTTP/1.1 200 OK", u"Content-Length: 3"}},
      {u"https://first.example.com/", {u"HTTP/1.1 200 OK", u"Set-Cookie: one=1"}},
      {u"https://second.example.com/", {u"HTTP/1.1 200 OK"}},
      {u"https://second.example.com/", {u"HTTP/1.1 200 OK", u"set-cookie:  two=2 ; Path=/"}},
      {u"https://first.example.com/", {u"X-Set-Cookie: three=3", u"Set-Cookie3: four=4"}},
  };
  const auto store = CreateCookieStore();
  // Only the second and fourth answers carry a cookie. If the store held on to the URL of an
  // earlier answer, two=2 would land on first.example.com.
  for (const auto& answer : answers) {
    store->SetActiveUrl(answer.activeUrl);
    store->SetCookieFromHeadersToStore(answer.headers);
  }
  EXPECT_EQ(store->GetStoredCookie(u"https://first.example.com/x"), u"one=1;");
  EXPECT_EQ(store->GetStoredCookie(u"https://second.example.com/x"), u"two=2;");
  EXPECT_EQ(store->Count(), 2u);
}

TEST_F(CookieStoreTest, CookieTextsAreBoundToTheActiveHost) {
  const auto store = CreateCookieStore();
  store->SetExternalCookie(u"early=1; Path=/; a=2; expires=3");  // before any URL: waits for one
  EXPECT_EQ(store->GetCookieText(), u"");
  store->SetActiveUrl(kServer);
  // The waiting text goes to the first URL that becomes active and stays there: the hosts used
  // below do not receive it. Path and expires are attributes and are left out.
  EXPECT_EQ(store->GetCookieText(), u"early=1;a=2;");
  store->SetActiveUrl(u"https://elsewhere.example.com/");
  store->SetCookieToStore(u"late=3");
  EXPECT_EQ(store->GetCookieText(), u"late=3;");
  EXPECT_EQ(store->GetStoredCookie(kServer), u"early=1;a=2;");
  EXPECT_EQ(store->GetStoredCookie(u"https://third.example.com/"), u"");
}

TEST_F(CookieStoreTest, ACookieTextWithoutPairsAddsNothing) {
  const auto store = CreateCookieStore();
  store->SetActiveUrl(kServer);
  // All pieces in these texts are attribute names, so even Path=/ and Domain=x.com do not become
  // cookies.
  store->SetCookieToStore(u"HttpOnly; Secure");
  store->SetCookieToStore(u"");
  store->SetCookieToStore(u"Path=/; Domain=x.com");
  EXPECT_EQ(store->Count(), 0u);
}

TEST_F(CookieStoreTest, ThePrivateStoreIgnoresRefreshAndTheCookieFile) {
  CommandLineForTest commandLine({u"host.exe", u"/SDR=private"});
  const std::string file = WriteCookieFile("private.SDR", "fromFile=1\n");
  const auto store = CreateCookieStore();
  EXPECT_FALSE(store->IsPerProcessMode());
  store->SetActiveUrl(kServer);
  // Even an explicit refresh leaves the file alone in a private store; the check that the file
  // still exists would catch a read, because reading deletes it.
  store->RefreshCookie();
  EXPECT_EQ(store->GetStoredCookie(), u"");
  EXPECT_FALSE(store->HasCookies());
  EXPECT_TRUE(HostFileExists(file)) << "a private store never reads the file";
}

TEST_F(CookieStoreTest, APerProcessStoreTakesTheCookieFileOnceAndDeletesIt) {
  CommandLineForTest commandLine({u"host.exe", u"-other", u"/sdr=ab12"});
  const std::string file = WriteCookieFile("ab12.SDR", "one=1;\r\ntwo=2\n");
  TCookieStoreImpl store(true);
  store.SetActiveUrl(kServer);
  EXPECT_EQ(store.GetStoredCookie(), u"one=1;two=2;");
  EXPECT_TRUE(store.HasCookies());
  EXPECT_FALSE(HostFileExists(file));
  // Cookies from the file belong to the URL that was active, not to every host.
  EXPECT_EQ(store.GetStoredCookie(u"https://other.example.com/"), u"");
}

TEST_F(CookieStoreTest, WithNoCookiesEveryReadRefreshesAgain) {
  CommandLineForTest commandLine({u"host.exe", u"SDR=later"});
  TCookieStoreImpl store(true);
  store.SetActiveUrl(kServer);
  EXPECT_EQ(store.GetStoredCookie(), u"");
  EXPECT_EQ(store.GetStoredCookie(), u"");
  EXPECT_FALSE(store.HasCookies());
  // The file appears only after two empty reads. The third read must look again, so an empty
  // result may not be remembered as final.
  WriteCookieFile("later.SDR", "late=1");
  EXPECT_EQ(store.GetStoredCookie(), u"late=1;");
  EXPECT_TRUE(store.HasCookies());
}

TEST_F(CookieStoreTest, TheActiveUrlsCookiesStillExpireAndFollowTheUrl) {
  // Takes the test clock away again however the test ends, including an early return from a failed
  // ASSERT, so that later tests do not run on it. Being declared before the store, it also
  // outlives it.
  struct TestClock {
    TestClock() { KxInstallTestClock(); }
    ~TestClock() { KxUninstallTestClock(); }
  } clock;
  SYSTEMTIME now = {2026, 3, 0, 10, 12, 0, 0, 0};
  ASSERT_TRUE(KxSetTestClockSystemTime(&now));
  const auto store = CreateCookieStore();
  store->SetActiveUrl(kServer);
  store->SetCookieFromHeadersToStore({u"Set-Cookie: short=1; Max-Age=60; Path=/", u"Set-Cookie: kept=2; Path=/"});
  EXPECT_EQ(store->GetStoredCookie(), u"short=1;kept=2;");
  // 61 seconds pass the Max-Age of 60, and no header or URL change follows. An answer kept for the
  // active URL must still lose the expired cookie, and both ways of asking must agree.
  KxAdvanceTestClock(61 * 1000);
  EXPECT_EQ(store->GetStoredCookie(), u"kept=2;");
  EXPECT_EQ(store->GetStoredCookie(kServer), u"kept=2;");
  // Another active URL of the same server with another path, then another server.
  store->SetCookieFromHeadersToStore({u"Set-Cookie: deep=3; Path=/qcbin/rest"});
  // The path /qcbin/rest does not cover the active /qcbin, so the new cookie shows up only once
  // the URL below it is active.
  EXPECT_EQ(store->GetStoredCookie(), u"kept=2;");
  store->SetActiveUrl(u"https://alm.example.com/qcbin/rest/x");
  EXPECT_EQ(store->GetStoredCookie(), u"kept=2;deep=3;");
  // The cookie was set over https but without Secure, so plain http still gets it; the shorter
  // path leaves out deep again.
  store->SetActiveUrl(u"http://alm.example.com/qcbin");
  EXPECT_EQ(store->GetStoredCookie(), u"kept=2;");
  store->SetActiveUrl(u"https://elsewhere.example.com/qcbin");
  EXPECT_EQ(store->GetStoredCookie(), u"");
}

TEST_F(CookieStoreTest, TheCookieFileOfTheCurrentArgumentsIsRead) {
  TCookieStoreImpl store(true);
  store.SetActiveUrl(kServer);
  {
    // This read looks for firstName.SDR, which does not exist yet. A store that remembered the
    // name would later pick up first=1 instead of second=2.
    CommandLineForTest commandLine({u"host.exe", u"SDR=firstName"});
    EXPECT_EQ(store.GetStoredCookie(), u"");
  }
  const std::string first = WriteCookieFile("firstName.SDR", "first=1");
  CommandLineForTest commandLine({u"host.exe", u"SDR=secondName"});
  WriteCookieFile("secondName.SDR", "second=2");
  EXPECT_EQ(store.GetStoredCookie(), u"second=2;");
  EXPECT_TRUE(HostFileExists(first)) << "the file of earlier arguments is not read";
}

TEST_F(CookieStoreTest, AnExternalCookieStopsRefreshingForGood) {
  CommandLineForTest commandLine({u"host.exe", u"SDR=ext"});
  const std::string file = WriteCookieFile("ext.SDR", "fromFile=1");
  TCookieStoreImpl store(true);
  store.SetActiveUrl(kServer);
  store.SetExternalCookie(u"given=1");
  EXPECT_TRUE(store.IsCookieApplied());
  // After an external cookie even a direct call to refresh does nothing; the untouched file below
  // proves that it was not read.
  store.RefreshCookie();
  EXPECT_EQ(store.GetStoredCookie(), u"given=1;");
  EXPECT_TRUE(HostFileExists(file));
}

TEST_F(CookieStoreTest, ProxyLogOffMarkerIsRememberedWhateverItsScope) {
  // The marker is noticed before scope matters: a foreign domain, a past date or a place among the
  // attributes keeps the cookie from being stored but not from being seen. The name is compared
  // without regard to case, the value exactly, so loggedoff counts as a live session.
  const struct {
    const char* name;
    std::vector<std::u16string> lines;
    std::u16string text;
    bool loggedOff;
  } cases[] = {
      {"marker for a foreign domain", {u"Set-Cookie: SMSESSION=LOGGEDOFF; Domain=.corp.example; Path=/"}, u"", true},
      {"marker already expired", {u"Set-Cookie: SMSESSION=LOGGEDOFF; Expires=Thu, 01 Jan 1970 00:00:00 GMT"}, u"", true},
      {"marker as an attribute piece", {u"Set-Cookie: other=1; SMSESSION=LOGGEDOFF"}, u"", true},
      {"marker in a cookie text", {}, u"a=1; smsession=LOGGEDOFF", true},
      {"a live session", {u"Set-Cookie: SMSESSION=abc"}, u"", false},
      {"lower-case value is a session value", {u"Set-Cookie: SMSESSION=loggedoff"}, u"", false},
      {"similar name", {u"Set-Cookie: XSMSESSION=LOGGEDOFF"}, u"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto store = CreateCookieStore();
    store->SetActiveUrl(kServer);
    store->SetCookieFromHeadersToStore(c.lines);
    // Header cases leave the text empty and skip this call, so that their result comes from the
    // headers alone.
    if (!c.text.empty()) store->SetCookieToStore(c.text);
    EXPECT_EQ(store->IsProxyLoggedOff(), c.loggedOff);
  }
}

TEST_F(CookieStoreTest, ANewProxySessionClearsTheMarker) {
  const auto store = CreateCookieStore();
  store->SetActiveUrl(kServer);
  store->SetCookieFromHeadersToStore({u"Set-Cookie: SMSESSION=LOGGEDOFF; Domain=.example.com"});
  EXPECT_TRUE(store->IsProxyLoggedOff());
  // This domain does cover the active host, so besides setting the flag the marker is stored and
  // sent like any other cookie.
  EXPECT_EQ(store->GetCookieText(), u"SMSESSION=LOGGEDOFF;");
  // Any other value under the same name means a live session and resets the flag.
  store->SetCookieFromHeadersToStore({u"Set-Cookie: SMSESSION=new-token; Domain=.example.com"});
  EXPECT_FALSE(store->IsProxyLoggedOff());
}

TEST_F(CookieStoreTest, LogLinesAndDebugOutputShowNamesOnly) {
  TransportLogForTest log;
  std::vector<std::u16string> debugLines;
  // The sink writes into a local vector by reference, so it has to be removed before the test
  // ends; a later debug line would otherwise reach a destroyed object.
  KxSetDebugOutputSink([&](std::u16string_view text) { debugLines.emplace_back(text); });
  const auto store = CreateCookieStore();
  store->SetActiveUrl(kServer);
  // Both secret values begin with VALUE_, so one search of the log finds a leak of either.
  store->SetExternalCookie(u"ext=VALUE_ONE");
  store->SetCookieFromHeadersToStore({u"Set-Cookie: JSESSIONID=VALUE_TWO; Path=/"});
  const std::u16string text = store->GetStoredCookie();
  EXPECT_EQ(text, u"ext=VALUE_ONE;JSESSIONID=VALUE_TWO;");
  // The full text goes in, values included; leaving them out is the job of this function.
  OutputSetCookiesDebugLine(text);
  KxSetDebugOutputSink(nullptr);

  const std::string logText = TransportLogText();
  EXPECT_NE(logText.find("[TCookieStore.SetExternalCookie] cookie = ext=***;"), std::string::npos);
  EXPECT_NE(logText.find("TCookieStore.FillStore Add: JSESSIONID=***"), std::string::npos);
  EXPECT_EQ(logText.find("VALUE_"), std::string::npos);
  ASSERT_EQ(debugLines.size(), 1u);
  EXPECT_EQ(debugLines[0], u"SetCookies: ext;JSESSIONID;");
}

TEST_F(CookieStoreTest, TheProcessStoreIsOneAndPerProcess) {
  TCookieStoreImpl& first = GetProcessCookieStore();
  EXPECT_EQ(&first, &GetProcessCookieStore());
  EXPECT_TRUE(first.IsPerProcessMode());
  // The process store outlives the test, so the check uses a host that no other test here touches.
  const auto privateStore = CreateCookieStore();
  privateStore->SetActiveUrl(u"https://isolated.example.com/");
  privateStore->SetCookieToStore(u"mine=1");
  EXPECT_EQ(first.GetStoredCookie(u"https://isolated.example.com/"), u"");
}

TEST_F(CookieStoreTest, ThreadsShareOneStoreSafely) {
  const auto store = CreateCookieStore();
  store->SetActiveUrl(kServer);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The index is captured by value because the loop changes it while threads run. The store can
    // be captured by reference, since all threads are joined before it goes away.
    threads.emplace_back([&store, t] {
      for (int i = 0; i < 200; ++i) {
        // Each thread keeps replacing its own cookie, t0 to t3, so four remain whatever the
        // interleaving. Each one reads like t0=r; with five characters, which gives the total of
        // 20 below; the last round, i = 199, writes r because 199 % 26 is 17.
        store->SetCookieFromHeadersToStore({u"Set-Cookie: t" + std::u16string(1, static_cast<char16_t>(u'0' + t)) + u"=" +
                                            std::u16string(1, static_cast<char16_t>(u'a' + i % 26))});
        (void)store->GetStoredCookie();
      }
    });
  }
  // Joining comes before the checks so that the writes are finished, and destroying a thread that
  // is still joinable would end the program.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(store->Count(), 4u);
  EXPECT_EQ(store->GetCookieText().size(), 4u * 5u);
}

}  // namespace
