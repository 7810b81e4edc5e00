/*
 * Checks the text helpers for HTML: comparing starts and ends, replacing, and taking off or
 * tidying the html and body frame. The tests compare whole result strings, so blanks and letter
 * case in the output count too.
 */
#include "text/html_text.h"

#include <gtest/gtest.h>

namespace {

TEST(HtmlText, StartsAndEndsIgnoreCase) {
  EXPECT_TRUE(StartsWithText(u"<html>", u"<HTML><body>"));
  EXPECT_TRUE(StartsWithText(u"<html>", u"<html>"));
  EXPECT_FALSE(StartsWithText(u"<html>", u"<htm"));
  EXPECT_FALSE(StartsWithText(u"<html>", u" <html>"));
  EXPECT_TRUE(EndsWithText(u"</html>", u"x</HtMl>"));
  EXPECT_FALSE(EndsWithText(u"</html>", u"html>"));
  EXPECT_TRUE(StartsWithText(u"", u""));
}

TEST(HtmlText, ReplacesEveryOccurrenceIgnoringCase) {
  EXPECT_EQ(ReplaceAllText(u"a<P>b<p>c", u"<p>", u"<br>"), u"a<br>b<br>c");
  EXPECT_EQ(ReplaceAllText(u"<li><BR>x<LI><br>", u"<li><br>", u"<li>"), u"<li>x<li>");
  // Replaced text is not searched again: the first two letters become "a" and the third stays,
  // giving "aa". Another pass would shrink it to "a".
  EXPECT_EQ(ReplaceAllText(u"aaa", u"aa", u"a"), u"aa");
  EXPECT_EQ(ReplaceAllText(u"abc", u"", u"x"), u"abc");
}

// The body becomes a div, keeping its attributes, when the trimmed text has both the opening and
// the closing html tag. Otherwise just the outer blanks go.
TEST(HtmlText, FragmentsOfFramedAndUnframedTexts) {
  const struct {
    const char16_t* text;
    const char16_t* fragment;
  } cases[] = {
      {u"<HTML><HEAD></HEAD><BODY x>t</BODY></HTML>", u"<div x>t</div>"},
      {u"  <html><body>a</body></html>\r\n", u"<div>a</div>"},
      {u"<body>a</body>", u"<body>a</body>"},
      {u"<html><body>a</body>", u"<html><body>a</body>"},
      {u" plain ", u"plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(HtmlToFragment(c.text), c.fragment) << std::u16string(c.text).size();
}

// A head between the html and body tags leaves the text as it is. Blanks inside the body survive.
TEST(HtmlText, NormalizesOnlyTheBodyFrame) {
  const struct {
    const char16_t* text;
    const char16_t* normal;
  } cases[] = {
      {u" plain ", u"plain"},
      {u"<html><body>a<br></body></html>", u"<html><body><div>a<br></div></body></html>"},
      {u"<HTML><BODY> a </BODY></HTML> ", u"<html><body><div> a </div></body></html>"},
      {u"<html><head></head><body>a</body></html>", u"<html><head></head><body>a</body></html>"},
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(NormalizeHtmlBody(c.text), c.normal) << std::u16string(c.text).size();
  EXPECT_EQ(WrapHtmlBody(u"x"), u"<html><body>x</body></html>");
}

}  // namespace
