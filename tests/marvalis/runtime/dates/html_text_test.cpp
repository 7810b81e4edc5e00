// Rich text to plain text and back.
#include <gtest/gtest.h>

#include "runtime/dates/html_text.h"
#include "support/string_text.h"

namespace {

TEST(HtmlToTextTest, DivBlocks) {
  struct Case {
    const char16_t* html;
    const char16_t* text;
  } cases[] = {
      {u"<div>a</div><div>b</div>", u"a\r\nb"},
      {u"<html><body><div>a</div>\r\n<div>b</div></body></html>", u"a\r\nb"},
      // A break inside a block ends the line once, not twice.
      {u"<div>a<br></div><div>b</div>", u"a\r\nb"},
      {u"<div>a<br />x</div>", u"a\r\nx"},
      // CR, LF and TAB of the source are layout, not text.
      {u"<div>a\tb\r\nc</div>", u"abc"},
      // Entities in any letter case; unknown ones stay.
      {u"<div>&lt;x&GT; &quot;q&quot; &AMP; &nbsp;&copy;</div>", u"<x> \"q\" &  &copy;"},
      // Any tag goes, whatever its attributes.
      {u"<DIV class=\"x\"><span style=\"a\">a</span></div>", u"a"},
      // An unfinished tag stays in the text.
      {u"<div>a</div>b<c", u"a\r\nb<c"},
      // An entity inside a tag goes with the tag.
      {u"<div title=\"&amp;\">a</div>", u"a"},
      // Only one final line break is dropped.
      {u"<div>a</div><div></div>", u"a\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(kxtest::Text(Global::HtmlToText(c.html)), c.text);
}

TEST(HtmlToTextTest, GeneralTextsLoseOnlyTheFormattingTags) {
  struct Case {
    const char16_t* html;
    const char16_t* text;
  } cases[] = {
      {u"a &AMP; b", u"a & b"},
      {u"<html><body><b>bold</b> <i>it</i> <u>u</u></body></html>", u"bold it u"},
      {u"<P>p</P><UL><LI>item</LI></UL>", u"pitem"},
      {u"a<br>b<BR />c", u"a\r\nb\r\nc"},
      {u"a<br>b<br />c<br>", u"a\r\nb\r\nc\r\n"},
      {u"<font color=\"#FF0000\">red</font>", u"red"},
      // Other tags stay, with their entities replaced.
      {u"<span>x</span>", u"<span>x</span>"},
      {u"<a href=\"x&amp;y\">l</a>", u"<a href=\"x&y\">l</a>"},
      // Line breaks of the source stay.
      {u"a\r\nb\tc", u"a\r\nb\tc"},
      {u"1 < 2 & 3 > 2", u"1 < 2 & 3 > 2"},
      {u"&lt", u"&lt"},
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(kxtest::Text(Global::HtmlToText(c.html)), c.text);
  EXPECT_EQ(kxtest::Text(Global::HtmlToText(nullptr)), u"");
}

TEST(TextToHtmlTest, EscapesAndBreaks) {
  struct Case {
    const char16_t* text;
    const char16_t* html;
  } cases[] = {
      {u"a\r\nb", u"<html><body>a<br />b</body></html>"},
      {u"a\nb", u"<html><body>a<br />b</body></html>"},
      {u"a\rb", u"<html><body>a\rb</body></html>"},
      {u"\"x\" & <y>", u"<html><body>&quot;x&quot; &amp; &lt;y&gt;</body></html>"},
      {u"", u"<html><body></body></html>"},
      {u"\r\n\r\n", u"<html><body><br /><br /></body></html>"},
  };
  for (const auto& c : cases) EXPECT_EQ(kxtest::Text(Global::TextToHtml(c.text)), c.html);
  EXPECT_EQ(kxtest::Text(Global::TextToHtml(nullptr)), u"");
}

TEST(TextToHtmlTest, RoundTripThroughHtmlToText) {
  const char16_t* texts[] = {u"a\r\nb", u"1 < 2 & \"q\" > 0", u"plain"};
  for (const char16_t* text : texts) {
    EXPECT_EQ(kxtest::Text(Global::HtmlToText(Global::TextToHtml(text).GetString())), text);
  }
}

}  // namespace
