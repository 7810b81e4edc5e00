// Translation with the dictionary beside the module (dictionary/Zn_L10N.mld of this folder).
#include <gtest/gtest.h>

#include "shared/translate/language_start.h"
#include "translate/dictionary.h"
#include "translate/translate.h"
#include "translate/untranslated_texts.h"

namespace {

using kxtest::LanguageStart;

// These are Windows locale ids, with the language in the low ten bits: 0x0407 is language 0x07
// with sublanguage 1.
constexpr LCID kGerman = 0x0407;
constexpr LCID kFrench = 0x040C;
constexpr LCID kDutch = 0x0413;
constexpr LCID kJapanese = 0x0411;

TEST(TranslateWithDictionary, TranslatesIntoTheInterfaceLanguage) {
  LanguageStart start(kGerman);
  EXPECT_FALSE(LanguageDictionary().Empty());
  EXPECT_EQ(TranslateStr(u"Error"), u"Fehler");
  // The lookup tells upper from lower case, so this text misses the entry that the line above
  // finds.
  EXPECT_EQ(TranslateStr(u"error"), u"error");
  // The text is translated as a whole: the German words change places around the line break, which
  // translating each side of the marker could not give.
  EXPECT_EQ(TranslateStr(u"Save<\\n>now"), u"Jetzt\r\nspeichern");
  EXPECT_EQ(TranslateFmt(u"%s copied", u"a.txt"), u"a.txt kopiert");
}

TEST(TranslateWithDictionary, ALanguageWithoutTheEntryKeepsTheText) {
  LanguageStart start(kFrench);
  EXPECT_EQ(TranslateStr(u"Error"), u"Error");
  // The fallback works per entry: under the same French start this format has a translation while
  // "Error" keeps its text.
  EXPECT_EQ(TranslateFmt(u"%d files", 3), u"3 fichiers");
}

TEST(TranslateFmt, ATranslationThatDoesNotMatchTheArgumentsIsNotUsed) {
  {
    LanguageStart start(kGerman);  // "%s Dateien": a text conversion for an integer
    // The fallback is the source format with the argument still filled in, not the bare format.
    EXPECT_EQ(TranslateFmt(u"%d files", 3), u"3 files");
  }
  {
    LanguageStart start(kDutch);  // "%d van %d bestanden": two conversions for one argument
    EXPECT_EQ(TranslateFmt(u"%d files", 3), u"3 files");
  }
}

TEST(TranslateWithDictionary, JapaneseStartRecordsOnlyTextsWithoutTranslation) {
  LanguageStart start(kJapanese);
  EXPECT_EQ(TranslateStr(u"Error"), u"\u30A8\u30E9\u30FC");
  EXPECT_EQ(TranslateStr(u"Other"), u"Other");
  // "Error" is not in the list because its lookup gave another text.
  EXPECT_EQ(UntranslatedTexts(), StringList{u"Other"});
}

TEST(TranslateWithDictionary, ATranslationEqualToTheTextCountsAsUntranslated) {
  LanguageStart start(kJapanese);
  EXPECT_EQ(TranslateStr(u"Passed"), u"Passed");
  // The result equals the source, and that is what puts a text in the list.
  EXPECT_EQ(UntranslatedTexts(), StringList{u"Passed"});
}

}  // namespace
