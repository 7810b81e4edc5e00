/*
 * Checks the text side of cookie handling without a jar or store: splitting cookie texts, picking
 * Set-Cookie lines out of a response, reading attributes and dates, and hiding values in log
 * texts. Most tests walk a table of inputs and expected results. They pin down where the parsers
 * are lenient, as with blanks and letter case, and where they refuse a piece outright, as with
 * control characters inside it.
 */
#include <gtest/gtest.h>

#include "http/cookie_parse.h"
#include "kx/clock.h"

namespace {

// Gives the time as one 64-bit count of 100-nanosecond steps since 1601 in UTC, the form in which
// parsed expiry dates are compared. Fields not set here stay zero.
uint64_t FileTimeOf(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second) {
  SYSTEMTIME time = {};
  time.wYear = year;
  time.wMonth = month;
  time.wDay = day;
  time.wHour = hour;
  time.wMinute = minute;
  time.wSecond = second;
  FILETIME fileTime = {};
  EXPECT_TRUE(SystemTimeToFileTime(&time, &fileTime));
  // The high half is widened before the shift; shifting a 32-bit value by 32 would be undefined.
  return (static_cast<uint64_t>(fileTime.dwHighDateTime) << 32) | fileTime.dwLowDateTime;
}

TEST(CookieParse, AttributeNamesAreRecognisedByTheirExactName) {
  const struct {
    std::u16string_view name;
    bool attribute;
  } cases[] = {
      {u"Path", true},    {u"DOMAIN", true},  {u"expires", true},  {u"Max-Age", true},   {u"secure", true},
      {u"HttpOnly", true}, {u"SameSite", true}, {u"comment", true}, {u"Version", true},
      // Parts of attribute names are cookie names like any other.
      {u"a", false},      {u"e", false},      {u"max", false},     {u"age", false},      {u"path2", false},
      {u"JSESSIONID", false}, {u"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsCookieAttributeName(c.name), c.attribute) << std::string(c.name.begin(), c.name.end());
  }
}

TEST(CookieParse, SplitCookieTrimsAndDropsEmptyPieces) {
  // A text without any equals sign gives nothing at all, whereas the bare c below is kept because
  // it stands beside pairs.
  EXPECT_TRUE(SplitCookie(u"no pairs here; at all").empty());
  EXPECT_TRUE(SplitCookie(u"").empty());
  EXPECT_EQ(SplitCookie(u"  a=1 ;; b = 2;  ;c"), (std::vector<std::u16string>{u"a=1", u"b = 2", u"c"}));
}

TEST(CookieParse, PairsRefuseWhatCouldBreakARequest) {
  // The name ends at the first equals sign, so token=abc=def keeps abc=def as its value. Line
  // breaks at the edge of a name are trimmed away, but inside a piece they refuse it. The length
  // limit counts name, equals sign and value together: two characters plus kMaxCookiePairLength -
  // 2 just fits, one more does not.
  const struct {
    std::u16string piece;
    bool valid;
    std::u16string name;
    std::u16string value;
  } cases[] = {
      {u"a=1", true, u"a", u"1"},
      {u" name = some value ", true, u"name", u"some value"},
      {u"token=abc=def", true, u"token", u"abc=def"},
      {u"empty=", true, u"empty", u""},
      {u"=value", false, u"", u""},
      {u"novalue", false, u"", u""},
      {u"a=1\r\nX-Injected: yes", false, u"", u""},
      {u"a\nb=1", false, u"", u""},
      {u" a\r\n=1", true, u"a", u"1"},
      {u"a=" + std::u16string(kMaxCookiePairLength - 2, u'x'), true, u"a", std::u16string(kMaxCookiePairLength - 2, u'x')},
      {u"a=" + std::u16string(kMaxCookiePairLength - 1, u'x'), false, u"", u""},
  };
  for (const auto& c : cases) {
    TCookiePair pair;
    EXPECT_EQ(ParseCookiePair(c.piece, pair), c.valid) << c.piece.size();
    if (c.valid) {
      EXPECT_EQ(pair.name, c.name);
      EXPECT_EQ(pair.value, c.value);
    }
  }
}

// A name is a token: a control character, a blank or a separator in it refuses the cookie,
// while a value keeps the lenient rules (blanks, TAB, separators other than ";").
TEST(CookieParse, NamesAreTokensWhileValuesStayLenient) {
  // Some literals are split after a hex escape because the escape takes in every hex digit that
  // follows: written in one piece, \x01A would be the single character 0x1A.
  const struct {
    std::u16string piece;
    bool valid;
  } cases[] = {
      {u"x\tA=1", false},         {u"x\x01" u"A=1", false},    {u"x\x1F=1", false},   {u"x\x7F=1", false},
      {u"two words=1", false},    {u"a(b)=1", false},      {u"a<b>=1", false},    {u"a@b=1", false},
      {u"a,b=1", false},          {u"a:b=1", false},       {u"a\\b=1", false},   {u"a\"b=1", false},
      {u"a/b=1", false},          {u"a[b]=1", false},      {u"a?b=1", false},     {u"a{b}=1", false},
      {u"caf\u00e9=1", false},
      {u"LWSSO_COOKIE_KEY=1", true}, {u"a!#$%&'*+-.^_`|~9=1", true},
      {u"v=with\ttab", true},     {u"v=a b,c/d:e@f", true}, {u"v=\"quoted\"", true},
      {u"v=a\x01" u"b", false},       {u"v=a\x7F" u"b", false},
  };
  for (const auto& c : cases) {
    TCookiePair pair;
    EXPECT_EQ(ParseCookiePair(c.piece, pair), c.valid) << std::string(c.piece.begin(), c.piece.end());
  }
  // Inside a cookie text the refused pair goes alone; its neighbours stay.
  const std::vector<TCookiePair> pairs = CookiePairsOfText(u"a=1; x\tA=2; b=3");
  // Stops the test on a wrong size, since the lines below index into the vector.
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0].name, u"a");
  EXPECT_EQ(pairs[1].name, u"b");
}

TEST(CookieParse, CookieTextsKeepEveryCookieButAttributes) {
  // Of seven pieces expires, Path and HttpOnly are attributes and fall away. The names max and e
  // only resemble parts of attribute names, so they stay, and the order is kept.
  const std::vector<TCookiePair> pairs = CookiePairsOfText(u"a=1; expires=soon; Path=/; max=3; e=4; HttpOnly; b=2");
  ASSERT_EQ(pairs.size(), 4u);
  EXPECT_EQ(pairs[0].name, u"a");
  EXPECT_EQ(pairs[1].name, u"max");
  EXPECT_EQ(pairs[2].name, u"e");
  EXPECT_EQ(pairs[3].name, u"b");
  EXPECT_EQ(pairs[3].value, u"2");
}

TEST(CookieParse, OnlyLinesNamedSetCookieCount) {
  const std::vector<std::u16string> lines = {
      u"HTTP/1.1 200 OK",
      u"Set-Cookie: JSESSIONID=1; Path=/; HttpOnly",
      u"  set-cookie:lower=2",
      u"X-Set-Cookie: evil=1",
      u"X-Note: see set-cookie: evil=2",
      u"Set-Cookie2: old=3",
      u"SET-COOKIE: upper=4 ",
  };
  // The name must match whole, apart from letter case and leading blanks. Values come back trimmed
  // and in line order.
  EXPECT_EQ(ParseSetCookieHeaders(lines),
            (std::vector<std::u16string>{u"JSESSIONID=1; Path=/; HttpOnly", u"lower=2", u"upper=4"}));
}

TEST(CookieParse, SetCookieValueGivesTheCookieAndItsAttributes) {
  // The same object is used for every call, so the checks for missing fields also show that a call
  // clears what an earlier one set, such as the domain example.com before the empty Domain.
  TSetCookie cookie;
  ASSERT_TRUE(ParseSetCookie(u"JSESSIONID=1; Path=/; HttpOnly", cookie));
  EXPECT_EQ(cookie.pair.name, u"JSESSIONID");
  EXPECT_EQ(cookie.pair.value, u"1");
  EXPECT_EQ(cookie.path, std::u16string(u"/"));
  EXPECT_TRUE(cookie.httpOnly);
  EXPECT_FALSE(cookie.secure);
  EXPECT_FALSE(cookie.domain.has_value());

  ASSERT_TRUE(ParseSetCookie(u"s=2; Domain=.Example.COM; secure; max-age=60; path=relative; Expires=Wed, 09 Jun 2021 10:18:14 GMT",
                             cookie));
  // The leading dot is dropped and the letters are lowered, so the domain can be compared directly
  // with a parsed host.
  EXPECT_EQ(cookie.domain, std::u16string(u"example.com"));
  EXPECT_TRUE(cookie.secure);
  EXPECT_EQ(cookie.maxAgeSeconds, 60);
  EXPECT_FALSE(cookie.path.has_value()) << "a path not starting with / falls back to the default";
  EXPECT_EQ(cookie.expires, FileTimeOf(2021, 6, 9, 10, 18, 14));

  ASSERT_TRUE(ParseSetCookie(u"d=1; Max-Age=-5; Domain=", cookie));
  // A negative age is passed on as it is; the parser does not judge whether the cookie has
  // expired.
  EXPECT_EQ(cookie.maxAgeSeconds, -5);
  EXPECT_FALSE(cookie.domain.has_value());
  ASSERT_TRUE(ParseSetCookie(u"d=1; Max-Age=12x; Expires=never", cookie));
  // Trailing text spoils the number: 12x gives no age at all, not 12.
  EXPECT_FALSE(cookie.maxAgeSeconds.has_value());
  EXPECT_FALSE(cookie.expires.has_value());

  // The cookie has to be the first piece; the pair after the attribute does not make up for it.
  EXPECT_FALSE(ParseSetCookie(u"HttpOnly; a=1", cookie));
  EXPECT_FALSE(ParseSetCookie(u"", cookie));
}

TEST(CookieParse, CookieDatesInTheFormsServersSend) {
  // Four spellings share this moment: the usual form, dashes with a two-digit year (21 is 2021),
  // the month before the day, and a full month name without weekday or zone. Refused are days that
  // do not exist, such as 29 February 2021, hour 24, a missing time or month, a three-digit day,
  // and the year 1500, which lies before the 1601 start of file times.
  const uint64_t june9 = FileTimeOf(2021, 6, 9, 10, 18, 14);
  const struct {
    std::u16string_view text;
    std::optional<uint64_t> expected;
  } cases[] = {
      {u"Wed, 09 Jun 2021 10:18:14 GMT", june9},
      {u"Wednesday, 09-Jun-21 10:18:14 GMT", june9},
      {u"Wed Jun  9 10:18:14 2021", june9},
      {u"9 june 2021 10:18:14", june9},
      {u"Thu, 01 Jan 1970 00:00:00 GMT", FileTimeOf(1970, 1, 1, 0, 0, 0)},
      {u"Fri, 31 Dec 1999 23:59:59 GMT", FileTimeOf(1999, 12, 31, 23, 59, 59)},
      {u"Sat, 29 Feb 2020 00:00:00 GMT", FileTimeOf(2020, 2, 29, 0, 0, 0)},
      {u"Sun, 29 Feb 2021 00:00:00 GMT", std::nullopt},
      {u"Wed, 09 Jun 2021 24:00:00 GMT", std::nullopt},
      {u"Wed, 09 Jun 2021 GMT", std::nullopt},
      {u"Wed, 09 2021 10:18:14 GMT", std::nullopt},
      {u"Wed, 09 Jun 1500 10:18:14 GMT", std::nullopt},
      {u"Wed, 123 Jun 2021 10:18:14 GMT", std::nullopt},
      {u"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseCookieDate(c.text), c.expected) << std::string(c.text.begin(), c.text.end());
  }
}

TEST(CookieParse, LogAndDebugTextsNeverShowValues) {
  const std::u16string text = u"JSESSIONID=s3cr3t; SMSESSION=t0ken;HttpOnly";
  // A piece without an equals sign has no value to hide and is shown as it is. Each piece is
  // closed by a semicolon even though the input has none at its end.
  EXPECT_EQ(CookieTextForLog(text), u"JSESSIONID=***;SMSESSION=***;HttpOnly;");
  EXPECT_EQ(CookieNamesOnly(text), u"JSESSIONID;SMSESSION;HttpOnly;");
  EXPECT_EQ(CookieNamesOnly(u"no cookies"), u"");
}

}  // namespace
