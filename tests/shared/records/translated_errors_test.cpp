// The reader's errors with the dictionary of dictionary/ beside the program.
#include <gtest/gtest.h>

#include <string>

#include "records/kx_file_rec.h"
#include "shared/translate/language_start.h"
#include "text/exceptions.h"

namespace {

constexpr LCID kGerman = 0x0407;
constexpr LCID kFrench = 0x040C;

std::u16string ErrorReading(const std::u16string& text) {
  TKxFileRec reader;
  if (!text.empty()) reader.SetText(text);
  try {
    while (reader.ReadRecord()) {
    }
  } catch (const Exception& e) {
    return e.Message();
  }
  return u"(no error)";
}

TEST(TranslatedRecordErrors, MessagesComeTranslatedWhereTheDictionaryHasThem) {
  kxtest::LanguageStart start(kGerman);
  EXPECT_EQ(ErrorReading(u"{\n:1}"), u"Syntaxfehler in Zeile #2: Leeres Attribut");
  // Made of two parts, each translated by itself.
  EXPECT_EQ(ErrorReading(u"{a:1 2}"), u"Syntaxfehler in Zeile #1: \"}\" oder \",\" erwartet, aber \"2\" gefunden");
  EXPECT_EQ(ErrorReading(u""), u"Dateiende unbestimmbar - keine Datei offen");
  // Without an entry the text stays as it is.
  EXPECT_EQ(ErrorReading(u"x{"), u"Syntax error in line #1: \"{\" expected but \"x\" found");
}

TEST(TranslatedRecordErrors, TheJoinedTextIsTranslatedAgain) {
  kxtest::LanguageStart start(kFrench);
  EXPECT_EQ(ErrorReading(u"{a:1\r\n;"), u"Erreur de syntaxe ligne 2 : \"}\" ou \",\" attendu, \";\" trouv\u00e9");
}

}  // namespace
