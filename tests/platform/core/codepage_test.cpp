/*
 * Checks conversion between UTF-8 and UTF-16 through the Kx helpers and through the Windows-style
 * functions, and the code page query. The helpers do not fail on bad input but put U+FFFD in its
 * place. The Windows-style functions do the same by default, fail when asked to be strict, and
 * report errors through the last error code. The ANSI code page constants tested here all behave
 * as UTF-8, and 1252 is refused.
 */
#include <gtest/gtest.h>

#include <string>

#include "kx/codepage.h"
#include "kx/cpinfo.h"
#include "kx/hresult.h"
#include "kx/lasterror.h"

namespace {

// The valid table is checked in both directions. The invalid one is checked only from UTF-8,
// because replacement cannot be undone.
struct Utf8Case {
  std::string utf8;
  std::u16string utf16;
};

// Valid text both ways, including surrogate pairs.
const Utf8Case kValid[] = {
    {"", u""},
    {"plain", u"plain"},
    {"\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
    {"\xE2\x82\xAC", u"\u20AC"},
    {"\xF0\x9F\x98\x80", u"\U0001F600"},
    {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
    {"\xEF\xBF\xBD", u"\uFFFD"},
    // ASCII runs of several lengths between, before and after other characters, and the last
    // ASCII unit beside the first one beyond it.
    {"ab\xC3\xA9" "cd\xF0\x9F\x98\x80" "efgh", u"ab\u00E9cd\U0001F600efgh"},
    {"\x7F\xC2\x80\x7F", u"\u007F\u0080\u007F"},
    {std::string(100, 'x') + "\xE2\x82\xAC" + std::string(37, 'y'),
     std::u16string(100, u'x') + u"\u20AC" + std::u16string(37, u'y')},
};

TEST(Codepage, ValidRoundTrips) {
  for (const auto& c : kValid) {
    EXPECT_EQ(KxFromUtf8(c.utf8), c.utf16);
    EXPECT_EQ(KxToUtf8(c.utf16), c.utf8);
    // Starts with text to show that the call adds to the string and does not replace it.
    std::string appended = "head:";
    KxAppendUtf8(appended, c.utf16);
    EXPECT_EQ(appended, "head:" + c.utf8) << "appended after what the text holds";
  }
}

// Invalid UTF-8: each maximal invalid subpart becomes one U+FFFD.
const Utf8Case kInvalidUtf8[] = {
    {"a\x80z", u"a\uFFFDz"},
    {"\xC0\xAF", u"\uFFFD\uFFFD"},                // overlong '/'
    {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},      // encoded surrogate
    {"\xE2\x82", u"\uFFFD"},                      // truncated
    {"\xE2\x82z", u"\uFFFDz"},
    {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
    {"\xFF", u"\uFFFD"},
};

TEST(Codepage, InvalidUtf8BecomesReplacement) {
  // Prints the length and not the bytes, which are not valid text.
  for (const auto& c : kInvalidUtf8) EXPECT_EQ(KxFromUtf8(c.utf8), c.utf16) << c.utf8.size();
}

TEST(Codepage, LoneSurrogatesBecomeReplacement) {
  // The expected literal is split because a hex escape would otherwise take the following b as
  // another digit.
  EXPECT_EQ(KxToUtf8(std::u16string(u"a") + char16_t(0xD800) + u"b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(KxToUtf8(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
  EXPECT_EQ(KxToUtf8(std::u16string(1, char16_t(0xD83D))), "\xEF\xBF\xBD");  // high surrogate at the end
}

TEST(Codepage, MultiByteToWideCharSizes) {
  // -1 includes the terminator in the count; 0 output asks for the size.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "h\xC3\xA9", -1, nullptr, 0), 3);
  // With an explicit length no terminator is counted: three bytes give two characters.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "h\xC3\xA9", 3, nullptr, 0), 2);
  // Filled with ones, so the comparison below works only if a terminator was written.
  char16_t out[4] = {1, 1, 1, 1};
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "h\xC3\xA9", -1, out, 4), 3);
  EXPECT_EQ(std::u16string(out), u"h\u00E9");
  SetLastError(0);
  // "hello" and its terminator need six units, and only four are there.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "hello", -1, out, 4), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\x80", 2, out, 4), 0);
  // The call before left a different code, so this one must have been set by the strict
  // conversion.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
  // Without the strict flag the stray byte becomes U+FFFD and the call succeeds with two units.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a\x80", 2, out, 4), 2);
  EXPECT_EQ(out[1], u'\uFFFD');
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "a", 1, out, 4), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, nullptr, 1, out, 4), 0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a", 0, out, 4), 0);
}

TEST(Codepage, WideCharToMultiByteSizes) {
  // The surrogate pair becomes four bytes, and -1 adds the terminator.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\U0001F600", -1, nullptr, 0, nullptr, nullptr), 5);
  char out[8];
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\U0001F600", -1, out, 8, nullptr, nullptr), 5);
  EXPECT_STREQ(out, "\xF0\x9F\x98\x80");
  SetLastError(0);
  // Each euro sign takes three bytes, so nine are needed and eight are there.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u20AC\u20AC\u20AC", 3, out, 8, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  // A low surrogate with no high one before it; the strict flag makes it an error.
  const char16_t lone[] = {u'a', 0xDC00, 0};
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, -1, out, 8, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
  BOOL used = FALSE;
  // UTF-8 has no default character to report, so asking whether one was used is refused.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, out, 8, nullptr, &used), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST(GetCPInfoTest, EveryAnsiCodePageIsUtf8AndOthersFail) {
  for (UINT code_page : {CP_ACP, CP_OEMCP, CP_THREAD_ACP, CP_UTF8}) {
    CPINFO info{};
    ASSERT_TRUE(GetCPInfo(code_page, &info)) << code_page;
    EXPECT_EQ(info.MaxCharSize, 4u);
    EXPECT_EQ(info.DefaultChar[0], '?');
    // A zero first entry means that the list of lead byte ranges is empty.
    EXPECT_EQ(info.LeadByte[0], 0);
  }
  CPINFO info{};
  EXPECT_FALSE(GetCPInfo(1252, &info));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(GetCPInfo(CP_ACP, nullptr));
}

}  // namespace
