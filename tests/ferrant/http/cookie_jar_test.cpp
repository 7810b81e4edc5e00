/*
 * Checks which cookies a jar accepts and which of them a request to a given URL would carry. The
 * fixture fixes the clock before any cookie arrives, because lifetimes are measured against it.
 * Set parses a raw Set-Cookie value and offers it to the jar as coming from a URL, and Text asks
 * the same jar for the cookies of a URL, so a test is mostly some Set calls followed by Text.
 * Matching rules that need no stored cookies are tested directly on the static functions.
 */
#include <gtest/gtest.h>

#include "http/cookie_jar.h"
#include "kx/clock.h"

namespace {

// A value that does not parse fails the test here, so a false result from Set means that the jar
// refused the cookie, not the parser.
TSetCookie Received(std::u16string_view value) {
  TSetCookie cookie;
  EXPECT_TRUE(ParseSetCookie(value, cookie));
  return cookie;
}

class CookieJarTest : public testing::Test {
 protected:
  void SetUp() override {
    KxInstallTestClock();
    // The third field is the day of the week, so this is 10 March 2026, 12:00:00.
    SYSTEMTIME now = {2026, 3, 0, 10, 12, 0, 0, 0};
    ASSERT_TRUE(KxSetTestClockSystemTime(&now));
  }
  bool Set(std::u16string_view url, std::u16string_view value) {
    return jar_.SetFromResponse(ParseCookieUrl(url), Received(value));
  }
  std::u16string Text(std::u16string_view url) { return jar_.CookieText(ParseCookieUrl(url)); }

  TCookieJar jar_;
};

TEST(CookieUrl, PartsThatDecideMatching) {
  // The host is lower-cased and loses user info and port, the path loses query and fragment, and a
  // missing path becomes a single slash.
  const struct {
    std::u16string_view url;
    bool valid;
    bool secure;
    std::u16string_view host;
    std::u16string_view path;
  } cases[] = {
      {u"http://Server.Example.com/qcbin/rest?x=1#f", true, false, u"server.example.com", u"/qcbin/rest"},
      {u"HTTPS://user:pw@host:8443", true, true, u"host", u"/"},
      {u"https://[::1]:443/a", true, true, u"[::1]", u"/a"},
      {u"http://host.?q", true, false, u"host", u"/"},
      {u"ftp://host/", false, false, u"", u""},
      {u"host/path", false, false, u"", u""},
      {u"http:///path", false, false, u"", u""},
      {u"http://[::1/", false, false, u"", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.url.begin(), c.url.end()));
    const TCookieUrl url = ParseCookieUrl(c.url);
    EXPECT_EQ(url.valid, c.valid);
    // For a refused URL only the valid flag is promised, so the other parts are not compared.
    if (!c.valid) continue;
    EXPECT_EQ(url.secure, c.secure);
    EXPECT_EQ(url.host, c.host);
    EXPECT_EQ(url.path, c.path);
  }
}

TEST(CookieJarRules, DomainPathAndDefaultPath) {
  EXPECT_TRUE(TCookieJar::DomainMatches(u"example.com", u"example.com"));
  EXPECT_TRUE(TCookieJar::DomainMatches(u"a.example.com", u"example.com"));
  // A suffix counts only after a dot; otherwise badexample.com would receive the cookies of
  // example.com.
  EXPECT_FALSE(TCookieJar::DomainMatches(u"badexample.com", u"example.com"));
  EXPECT_FALSE(TCookieJar::DomainMatches(u"example.com", u"a.example.com"));
  // Here the suffix does follow a dot, but an address has no sub-domains and must match whole.
  EXPECT_FALSE(TCookieJar::DomainMatches(u"10.0.0.1", u"0.0.1"));
  EXPECT_TRUE(TCookieJar::DomainMatches(u"10.0.0.1", u"10.0.0.1"));

  EXPECT_TRUE(TCookieJar::PathMatches(u"/qcbin", u"/qcbin"));
  EXPECT_TRUE(TCookieJar::PathMatches(u"/qcbin/rest", u"/qcbin"));
  EXPECT_TRUE(TCookieJar::PathMatches(u"/qcbin/rest", u"/qcbin/"));
  EXPECT_TRUE(TCookieJar::PathMatches(u"/anything", u"/"));
  // A prefix must end at a slash: /qcbin covers /qcbin/rest but not /qcbinx.
  EXPECT_FALSE(TCookieJar::PathMatches(u"/qcbinx", u"/qcbin"));
  EXPECT_FALSE(TCookieJar::PathMatches(u"/", u"/qcbin"));

  EXPECT_EQ(TCookieJar::DefaultPath(u"/"), u"/");
  // The default is everything before the last slash. For /login nothing is left, and the root path
  // takes its place.
  EXPECT_EQ(TCookieJar::DefaultPath(u"/login"), u"/");
  EXPECT_EQ(TCookieJar::DefaultPath(u"/qcbin/rest/login"), u"/qcbin/rest");
  EXPECT_EQ(TCookieJar::DefaultPath(u""), u"/");
}

TEST_F(CookieJarTest, ACookieOfOneServerIsNeverSentToAnother) {
  ASSERT_TRUE(Set(u"http://alm.example.com/qcbin/login", u"JSESSIONID=1; Path=/; HttpOnly"));
  EXPECT_EQ(Text(u"http://alm.example.com/qcbin/rest"), u"JSESSIONID=1;");
  EXPECT_EQ(Text(u"http://ALM.example.com:8080/"), u"JSESSIONID=1;") << "the port is not part of a cookie's scope";
  EXPECT_EQ(Text(u"http://other.example.com/qcbin"), u"");
  EXPECT_EQ(Text(u"http://sub.alm.example.com/"), u"") << "a cookie without Domain is for its host only";
  EXPECT_EQ(Text(u"http://example.com/"), u"");
}

TEST_F(CookieJarTest, DomainAttributeCoversSubDomainsOnlyWhenItCoversTheSender) {
  EXPECT_TRUE(Set(u"http://alm.example.com/", u"wide=1; Domain=.example.com"));
  EXPECT_FALSE(Set(u"http://alm.example.com/", u"foreign=1; Domain=other.com"));
  EXPECT_FALSE(Set(u"http://alm.example.com/", u"deeper=1; Domain=x.alm.example.com"));
  // The domain com does cover the sender, yet a single label is refused, as it would reach
  // unrelated hosts.
  EXPECT_FALSE(Set(u"http://alm.example.com/", u"tld=1; Domain=com"));
  EXPECT_EQ(Text(u"http://proxy.example.com/"), u"wide=1;");
  EXPECT_EQ(Text(u"http://other.com/"), u"");

  EXPECT_TRUE(Set(u"http://10.0.0.1/", u"ip=1; Domain=10.0.0.1"));
  EXPECT_FALSE(Set(u"http://10.0.0.1/", u"ip2=1; Domain=0.0.1"));
  EXPECT_EQ(Text(u"http://10.0.0.1/"), u"ip=1;");
  EXPECT_EQ(Text(u"http://1.10.0.0.1/"), u"");
}

TEST_F(CookieJarTest, PathsAndSecurity) {
  // Without a Path the cookie gets the folder of the sending URL, /qcbin/rest, and so is missing
  // for /qcbin/other below.
  ASSERT_TRUE(Set(u"https://h/qcbin/rest/login", u"deflt=1"));
  ASSERT_TRUE(Set(u"https://h/", u"api=2; Path=/api"));
  ASSERT_TRUE(Set(u"https://h/", u"sec=3; Secure"));
  EXPECT_FALSE(Set(u"http://h/", u"plain=4; Secure")) << "a secure cookie from a plain URL";
  EXPECT_EQ(Text(u"https://h/qcbin/rest/x"), u"deflt=1;sec=3;");
  EXPECT_EQ(Text(u"https://h/qcbin/other"), u"sec=3;");
  EXPECT_EQ(Text(u"https://h/api/v1"), u"api=2;sec=3;");
  EXPECT_EQ(Text(u"http://h/api/v1"), u"api=2;") << "secure cookies go over https only";
}

TEST_F(CookieJarTest, ExpiryFollowsThePlatformClock) {
  // From 12:00:00, short ends at 12:01, dated at 12:02 and both at 12:10. The clock advances in
  // milliseconds, and a cookie is already gone at the exact moment it ends.
  ASSERT_TRUE(Set(u"http://h/", u"short=1; Max-Age=60"));
  ASSERT_TRUE(Set(u"http://h/", u"dated=2; Expires=Tue, 10 Mar 2026 12:02:00 GMT"));
  ASSERT_TRUE(Set(u"http://h/", u"session=3"));
  // Max-Age wins over Expires.
  ASSERT_TRUE(Set(u"http://h/", u"both=4; Expires=Thu, 01 Jan 1970 00:00:00 GMT; Max-Age=600"));
  EXPECT_EQ(Text(u"http://h/"), u"short=1;dated=2;session=3;both=4;");
  KxAdvanceTestClock(60 * 1000);
  EXPECT_EQ(Text(u"http://h/"), u"dated=2;session=3;both=4;");
  KxAdvanceTestClock(60 * 1000);
  EXPECT_EQ(Text(u"http://h/"), u"session=3;both=4;");
  EXPECT_EQ(jar_.Count(), 2u);
}

TEST_F(CookieJarTest, AnExpiredCookieRemovesTheOneItNames) {
  ASSERT_TRUE(Set(u"http://h/", u"gone=1"));
  ASSERT_TRUE(Set(u"http://h/", u"kept=1; Path=/a"));
  // False because nothing was stored, although the call did remove the earlier cookie.
  EXPECT_FALSE(Set(u"http://h/", u"gone=; Expires=Thu, 01 Jan 1970 00:00:00 GMT"));
  // This one gets the default path /, while the stored cookie has /a, so the two do not meet.
  EXPECT_FALSE(Set(u"http://h/", u"kept=; Max-Age=0")) << "another path names another cookie";
  EXPECT_EQ(Text(u"http://h/a"), u"kept=1;");
}

TEST_F(CookieJarTest, ANameReplacesItsCookieWithoutRegardToCase) {
  ASSERT_TRUE(Set(u"http://h/", u"JSESSIONID=1; Path=/"));
  ASSERT_TRUE(Set(u"http://h/", u"other=x"));
  ASSERT_TRUE(Set(u"http://h/", u"jsessionid=2; Path=/"));
  // The replacement takes the new spelling and moves to the end instead of keeping the old
  // position.
  EXPECT_EQ(Text(u"http://h/"), u"other=x;jsessionid=2;");
  // The default path of /x is /, the same as that of the stored cookie, so the pair replaces it.
  ASSERT_TRUE(jar_.SetPair(ParseCookieUrl(u"http://h/x"), {u"OTHER", u"y"}));
  EXPECT_EQ(Text(u"http://h/"), u"jsessionid=2;OTHER=y;");
}

TEST_F(CookieJarTest, ADomainHoldsABoundedNumberOfCookies) {
  // The first letter changes fastest: i = 0 gives cAA, 1 gives cBA and 3 gives cDA. With three
  // cookies over the limit cAA, cBA and cCA are dropped, which leaves cDA in front.
  for (size_t i = 0; i < TCookieJar::kMaxCookiesPerDomain + 3; ++i) {
    ASSERT_TRUE(Set(u"http://flood/", u"c" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                                          std::u16string(1, static_cast<char16_t>(u'A' + i / 26)) + u"=1"));
  }
  ASSERT_TRUE(Set(u"http://quiet/", u"mine=1"));
  // The one extra cookie belongs to the other host, which the flood must not push out.
  EXPECT_EQ(jar_.Count(), TCookieJar::kMaxCookiesPerDomain + 1);
  EXPECT_EQ(Text(u"http://quiet/"), u"mine=1;");
  EXPECT_EQ(Text(u"http://flood/").substr(0, 6), u"cDA=1;") << "the oldest three gave way";
}

TEST_F(CookieJarTest, InvalidUrlsTakeAndGiveNothing) {
  EXPECT_FALSE(Set(u"not a url", u"a=1"));
  EXPECT_FALSE(jar_.SetPair(ParseCookieUrl(u""), {u"a", u"1"}));
  EXPECT_EQ(jar_.Count(), 0u);
  EXPECT_EQ(Text(u""), u"");
}

}  // namespace
