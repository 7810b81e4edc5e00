// The XML and debugger forms of a record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kx/codepage.h"
#include "runtime/log/log_format.h"
#include "runtime/records/cfrec.h"
#include "xml_check.h"

TEST(LogFormatTest, XmlTextEscapesMarkupAndReplacesForbiddenCharacters) {
  // U+FFFD takes the place of each character that XML 1.0 does not allow, one for one, so two
  // control characters give two of them.
  const std::u16string bad(1, char16_t(0xFFFD));
  struct Case {
    // Tab and newline pass unchanged, but a carriage return is written as &#13; because an XML
    // parser would otherwise normalize it to a newline. Surrogates are judged in pairs: a high one
    // followed by a low one stays, and one standing alone is replaced.
    std::u16string in;
    std::u16string out;
  } cases[] = {
      {u"plain", u"plain"},
      {u"a<b", u"a&lt;b"},
      {u"a>b", u"a&gt;b"},
      {u"R&D", u"R&amp;D"},
      {u"say \"hi\" 'x'", u"say &quot;hi&quot; &apos;x&apos;"},
      {u"tab\tnew\nline", u"tab\tnew\nline"},
      {u"cr\r", u"cr&#13;"},
      {std::u16string(u"bell\x07"), u"bell" + bad},
      {std::u16string(u"\x01\x1F"), bad + bad},
      {std::u16string(1, char16_t(0xFFFE)) + u"x", bad + u"x"},
      {std::u16string(1, char16_t(0xFFFF)), bad},
      {std::u16string(1, char16_t(0xD83D)) + u"x", bad + u"x"},                  // lone high surrogate
      {std::u16string(1, char16_t(0xDE00)), bad},                                // lone low surrogate
      {std::u16string(u"\xD83D\xDE00"), std::u16string(u"\xD83D\xDE00")},       // a pair stays
      {std::u16string(1, char16_t(0xD83D)), bad},                                // high surrogate at the end
      {u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.in));
    EXPECT_EQ(LogFormat::XmlText(c.in.c_str()), c.out);
  }
  EXPECT_EQ(LogFormat::XmlText(nullptr), u"");
}

// Characters are replaced in place and not prefixed, so 9lives becomes _lives. Digits, '-' and '.'
// are accepted later in a name, yet a leading digit or '-' is replaced. Letters outside ASCII are
// replaced too, and an empty name becomes a single underscore, since an element needs a name.
TEST(LogFormatTest, XmlNameKeepsOnlyNameCharacters) {
  struct Case {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {u"Text12", u"Text12"}, {u"METHOD", u"METHOD"},   {u"_a.b-c", u"_a.b-c"}, {u"9lives", u"_lives"},
      {u"a b", u"a_b"},       {u"<x>", u"_x_"},         {u"", u"_"},            {u"-x", u"_x"},
      {u"a&b", u"a_b"},       {u"\u00E9t\u00E9", u"_t_"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.in));
    EXPECT_EQ(LogFormat::XmlName(c.in), c.out);
  }
}

TEST(LogFormatTest, XmlRecordParsesAndKeepsValues) {
  CFRec record;
  record.AddItem(u"METHOD", u"IBug::Post");
  record.AddItem(u"TYPE", u"ERR");
  record.AddItem(u"Text0", u"a < b && c > d");
  record.AddItem(u"Text1", u"ctl\x01\x02 end");
  std::u16string xml = u"<XML>\r\n";
  // The record is appended to what the string already holds, so the caller supplies the root
  // element around it.
  LogFormat::AppendXmlRecord(record, &xml);
  xml += u"</XML>\r\n";
  const std::string bytes = KxToUtf8(xml);
  // The text has to be well formed before the values are looked up, or a missing node would hide
  // the real problem.
  ASSERT_EQ(xml_check::Problems(bytes), "");
  pugi::xml_document document;
  ASSERT_TRUE(document.load_buffer(bytes.data(), bytes.size()));
  pugi::xml_node msg = document.child("XML").child("MSG");
  ASSERT_TRUE(msg);
  EXPECT_STREQ(msg.child("METHOD").text().get(), "IBug::Post");
  EXPECT_STREQ(msg.child("Text0").text().get(), "a < b && c > d");
  // EF BF BD is U+FFFD in UTF-8, once for each of the two control characters.
  EXPECT_STREQ(msg.child("Text1").text().get(), "ctl\xEF\xBF\xBD\xEF\xBF\xBD end");
  // Each of the two opening lines has 5 characters plus CR and LF, 14 bytes in all.
  EXPECT_EQ(bytes.substr(0, 14), "<XML>\r\n<MSG>\r\n");
  EXPECT_NE(bytes.find("<TYPE>ERR</TYPE>\r\n"), std::string::npos);
}

TEST(LogFormatTest, DebuggerLinesFollowTheRecord) {
  const std::u16string rule = std::u16string(54, u'-') + u"\n";
  struct Case {
    std::vector<std::pair<std::u16string, std::u16string>> items;
    // The thread line is written even when both of its values are missing, leaving the blanks
    // around them. The start, end and clock lines appear just when the record has those items. The
    // message texts stand between start and end, and a rule opens and closes the block.
    std::vector<std::u16string> lines;
  } cases[] = {
      {{{u"METHOD", u"M"}, {u"TYPE", u"DBG"}},
       {rule, u"DBG : M\n", u"Thread  : Object \n", rule}},
      {{{u"METHOD", u"M"}, {u"TYPE", u"ERR"}, {u"Thread", u"12"}, {u"Object", u"[0x10]"}, {u"StartTime", u"9:5:3:7"},
        {u"Text0", u"a"}, {u"Text1", u"b"}, {u"EndTime", u"9:5:4:0"}, {u"Clock", u"1000"}},
       {rule, u"ERR : M\n", u"Thread 12 : Object [0x10]\n", u"\tStart : 9:5:3:7\n", u"a\n", u"b\n",
        u"\tEnd : 9:5:4:0\n", u"CPU Clock : 1000\n", rule}},
      // The messages stop at the first missing number.
      {{{u"METHOD", u"M"}, {u"TYPE", u"DBG"}, {u"Text0", u"a"}, {u"Text2", u"c"}},
       {rule, u"DBG : M\n", u"Thread  : Object \n", u"a\n", rule}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    CFRec record;
    // The pointers come from the table's own strings, which stay alive for the whole loop.
    for (const auto& [name, value] : cases[i].items) record.AddItem(name.c_str(), value.c_str());
    EXPECT_EQ(LogFormat::DebuggerLines(record), cases[i].lines);
  }
}
