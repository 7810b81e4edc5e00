/*
 * Checks the translation of status texts, the choice of help file prefix, debug tracing and the
 * exception for unfilled fields. The trace test captures the debug output and compares complete
 * lines.
 */
#include "translate/kx_messages.h"

#include <gtest/gtest.h>

#include "support/debug_output_capture.h"

namespace {

// Matching is exact: the last row has a trailing blank and comes back unchanged, as unknown texts
// do.
TEST(KxMessages, StatusToEnglishBackTranslatesTheJapaneseStatuses) {
  const struct {
    const char16_t* text;
    const char16_t* english;
  } cases[] = {
      {u"\u5408\u683C", u"Passed"},        {u"\u6210\u529F", u"Passed"},
      {u"\u5931\u6557", u"Failed"},        {u"\u672A\u5B9F\u884C", u"No Run"},
      {u"\u672A\u5B8C\u4E86", u"Not Completed"}, {u"Passed", u"Passed"},
      {u"x", u"x"},                        {u"", u""},
      {u"\u672A\u5B9F\u884C ", u"\u672A\u5B9F\u884C "},
  };
  for (const auto& c : cases) EXPECT_EQ(StatusToEnglish(c.text), c.english);
}

// The rows sit on both sides of the limits: 10010 still gives "pcguide" and 10011 falls back to
// "a".
TEST(KxMessages, HelpFilePrefixByContextNumber) {
  const struct {
    int32_t context;
    const char16_t* prefix;
  } cases[] = {
      {-1, u"u"},           {0, u"u"},       {7999, u"u"},      {8000, u"a"},      {9999, u"a"},
      {10000, u"pcguide"},  {10005, u"pcguide"}, {10010, u"pcguide"}, {10011, u"a"}, {99999, u"a"},
      {100000, u"mosker"},  {110000, u"mosker"}, {110001, u"a"},
  };
  for (const auto& c : cases) EXPECT_EQ(GetHelpFilePrefix(c.context), c.prefix) << c.context;
}

TEST(KxMessages, DebugTraceWritesOneMarkedLine) {
  kx::test::DebugOutputCapture output;
  DebugTrace(u"hello");
  DebugTraceFmt(u"%d items of %s", {2, u"list"});
  // The second argument is missing, so the format text itself is written and the trace is not
  // lost.
  DebugTraceFmt(u"%s and %s", {u"one"});
  EXPECT_EQ(output.Lines(),
            (std::vector<std::u16string>{u"[Zn] hello\r\n", u"[Zn] 2 items of list\r\n", u"[Zn] %s and %s\r\n"}));
}

TEST(KxMessages, FillRequiredFieldsIsASilentAbort) {
  try {
    RaiseFillRequiredFields();
    FAIL() << "nothing raised";
  } catch (const EAbortWithNoMessage& e) {
    // Caught as the base type, so the cast proves the more specific one was thrown.
    EXPECT_NE(dynamic_cast<const EAbortFillRequiredFields*>(&e), nullptr);
    EXPECT_TRUE(e.Message().empty());
  }
  EXPECT_THROW(RaiseFillRequiredFields(), EAbort);
}

}  // namespace
