/*
 * Checks formatting that compares each conversion with its argument before use. A mismatch gives
 * nullopt, and FormatMatches must report the same verdict without the text.
 */
#include "translate/format_args.h"

#include <gtest/gtest.h>

namespace {

struct FormatCase {
  const char16_t* format;
  std::initializer_list<FormatArg> args;
  std::optional<std::u16string> expected;
};

// A star takes its width or precision from the arguments: "%*d" uses 5 and 42, and "%.*s" uses 2
// and "abc". Conversions for 64-bit integers are refused even with an integer at hand.
TEST(FormatChecked, FormatsWhatMatchesAndRefusesTheRest) {
  const FormatCase cases[] = {
      {u"%d files", {3}, u"3 files"},
      {u"no conversion", {}, u"no conversion"},
      {u"100%% of %s", {u"disk"}, u"100% of disk"},
      {u"%-4d|%04x|%u", {7, 255, 9u}, u"7   |00ff|9"},
      {u"%5.2f and %g", {3.14159, 0.5}, u" 3.14 and 0.5"},
      {u"%*d|%.*s", {5, 42, 2, u"abc"}, u"   42|ab"},
      {u"%ld %hd %I32d %lf %c", {1, 2, 3, 1.5, int32_t(u'x')}, u"1 2 3 1.500000 x"},
      {u"%s and %s", {u"one", u"two", u"three"}, u"one and two"},  // extra arguments are ignored
      // Mismatches: a missing argument, another type, conversions that never match.
      {u"%s Dateien", {3}, std::nullopt},
      {u"%d of %d files", {3}, std::nullopt},
      {u"%d files", {}, std::nullopt},
      {u"%f", {1}, std::nullopt},
      {u"%d", {1.0}, std::nullopt},
      {u"%*d", {u"x", 1}, std::nullopt},
      {u"%S", {u"x"}, std::nullopt},
      {u"%p", {1}, std::nullopt},
      {u"%n", {1}, std::nullopt},
      {u"%lld", {1}, std::nullopt},
      {u"%I64d", {1}, std::nullopt},
      {u"%zd", {1}, std::nullopt},
      {u"%hs", {u"x"}, std::nullopt},
      {u"%Ld", {1}, std::nullopt},
      {u"%hf", {1.0}, std::nullopt},
      {u"%q", {1}, std::nullopt},
      {u"trailing %", {1}, std::nullopt},
      {u"%5", {1}, std::nullopt},
  };
  for (const FormatCase& c : cases) {
    // Names the failing row by its index in the table.
    SCOPED_TRACE(testing::Message() << "format #" << (&c - cases));
    const std::span<const FormatArg> args(c.args.begin(), c.args.size());
    EXPECT_EQ(FormatChecked(c.format, args), c.expected);
    EXPECT_EQ(FormatMatches(c.format, args), c.expected.has_value());
  }
}

// "bcd" is a view into "abcdef" with no zero behind it; reading up to the terminator would give
// "bcdef".
TEST(FormatChecked, TextArgumentsKeepTheirLengthAndNeedNoTerminator) {
  const std::u16string source = u"abcdef";
  const std::u16string_view part = std::u16string_view(source).substr(1, 3);
  EXPECT_EQ(FormatChecked(u"[%s]", {part}), u"[bcd]");
  // A null pointer formats as empty text.
  EXPECT_EQ(FormatChecked(u"[%s]", {static_cast<const char16_t*>(nullptr)}), u"[]");
}

}  // namespace
