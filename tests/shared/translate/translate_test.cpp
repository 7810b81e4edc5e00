// Translation without a dictionary beside the module: every text stays as it is, apart from the
// titles and the line-break markers.
#include "translate/translate.h"

#include <gtest/gtest.h>

#include "shared/translate/language_start.h"
#include "translate/dictionary.h"
#include "translate/replace_title.h"

namespace {

using kxtest::LanguageStart;

TEST(TranslateWithoutDictionary, TextsStayAsTheyAreApartFromMarkers) {
  LanguageStart start(0x0407);
  // The locale is German here, so this check shows that the unchanged texts below come from the
  // empty dictionary and not from the language.
  EXPECT_TRUE(LanguageDictionary().Empty());
  EXPECT_EQ(TranslateStr(u"Error"), u"Error");
  EXPECT_EQ(TranslateStr(u"Line1<\\n>Line2"), u"Line1\r\nLine2");
  // Both spellings of the marker give CR LF, also at the very end of the text.
  EXPECT_EQ(TranslateStr(u"Line1</n>Line2<\\n>"), u"Line1\r\nLine2\r\n");
  EXPECT_EQ(TranslateStr(u""), u"");
  EXPECT_EQ(ReplaceTitleAndNewLines(u"a<\\n>b"), u"a\r\nb");
}

TEST(TranslateWithoutDictionary, FormatsTheFormatItself) {
  LanguageStart start(0x0409);
  EXPECT_EQ(TranslateFmt(u"%d files", 3), u"3 files");
  EXPECT_EQ(TranslateFmt(u"%s: %d<\\n>", u"disk", 2), u"disk: 2\r\n");
  // A braced argument has to give the same text as the plain call above.
  EXPECT_EQ(TranslateFmt(u"%d files", {3}), u"3 files");
  // A format that does not match its own arguments comes back unformatted.
  EXPECT_EQ(TranslateFmt(u"%d of %d files<\\n>", 3), u"%d of %d files\r\n");
  // The count is right here but the kind is not: an integer for a text conversion is a mismatch
  // too.
  EXPECT_EQ(TranslateFmt(u"%s", 3), u"%s");
}

TEST(TranslateWithoutDictionary, TitlesAreReplacedAfterTheLookup) {
  LanguageStart start(0x0409);
  // The pairs are added after the start, since ending the settings empties this shared replacer.
  TitleReplacer().AddPair(u"Alpha", u"Beta");
  TitleReplacer().AddPair(u"Alpha Suite", u"Beta Suite");
  EXPECT_EQ(TranslateStr(u"Alpha: log"), u"Beta: log");
  EXPECT_EQ(ReplaceTitleAndNewLines(u"Alpha<\\n>"), u"Beta\r\n");
  // The title is replaced in a format as well, and the argument still lands in its place.
  EXPECT_EQ(TranslateFmt(u"Alpha %d", 1), u"Beta 1");
}

TEST(TranslateWithoutDictionary, TheModuleEndEmptiesTheTitleReplacer) {
  {
    LanguageStart start(0x0409);
    TitleReplacer().AddPair(u"Alpha", u"Beta");
  }
  // The first start ended with its block, so a pair that outlived it would turn the text below
  // into "Beta: log".
  LanguageStart again(0x0409);
  EXPECT_TRUE(TitleReplacer().Empty());
  EXPECT_EQ(TranslateStr(u"Alpha: log"), u"Alpha: log");
}

}  // namespace
