/*
 * Checks the parser and lookup of a text dictionary. After a header line, each line holds a source
 * text and tab-separated fields of language number and translation. Lookups must match the source
 * exactly, and a missing translation gives nullopt.
 */
#include "translate/dictionary.h"

#include <gtest/gtest.h>

#include <fstream>

#include "files/file_methods.h"
#include "kx/files.h"

namespace {

TEST(Dictionary, ReadsEntriesPerLanguageExactly) {
  const TKxDictionary dictionary = TKxDictionary::Parse(
      "KxDictionary 1\n"
      "Error\t7=Fehler\t6=Erreur\n"
      "Tab\\there\t7=Tab\\tda\\\\\n"
      "Line<\\\\n>Two\t2=\xE8\xA1\x8C\n"
      "\r\n"
      "Windows line\t7=Zeile\r\n");
  EXPECT_EQ(dictionary.Translate(u"Error", 7), u"Fehler");
  EXPECT_EQ(dictionary.Translate(u"Error", 6), u"Erreur");
  EXPECT_EQ(dictionary.Translate(u"Error", 2), std::nullopt);
  EXPECT_EQ(dictionary.Translate(u"error", 7), std::nullopt);
  EXPECT_EQ(dictionary.Translate(u"Error ", 7), std::nullopt);
  EXPECT_EQ(dictionary.Translate(u"Tab\there", 7), u"Tab\tda\\");
  EXPECT_EQ(dictionary.Translate(u"Line<\\n>Two", 2), u"\u884C");
  EXPECT_EQ(dictionary.Translate(u"Windows line", 7), u"Zeile");
}

// An unknown escape in the source drops the whole line, while a malformed field drops itself:
// "Good" keeps language 7 and loses 9, which ends in a lone backslash.
TEST(Dictionary, SkipsMalformedEntriesAndRefusesAnotherFormat) {
  const TKxDictionary dictionary = TKxDictionary::Parse(
      "KxDictionary 1\n"
      "Bad\\q escape\t7=x\n"
      "Good\t7=Gut\tnumber=x\tx7=y\t8\t9=bad\\\n"
      "\t7=empty source\n");
  EXPECT_EQ(dictionary.Translate(u"Good", 7), u"Gut");
  EXPECT_EQ(dictionary.Translate(u"Good", 9), std::nullopt);
  EXPECT_EQ(dictionary.Translate(u"Bad\\q escape", 7), std::nullopt);
  EXPECT_EQ(dictionary.Translate(u"", 7), std::nullopt);

  for (const char* text : {"", "KxDictionary 2\nError\t7=Fehler\n", "Error\t7=Fehler\n", "\x01\x02\x03garbage"}) {
    EXPECT_TRUE(TKxDictionary::Parse(text).Empty()) << text;
  }
}

TEST(Dictionary, LoadsAFileAndAMissingFileIsEmpty) {
  const std::u16string path = GetTempDir() + u"dictionary.mld";
  {
    // The block closes the file, so its content is written out before loading.
    std::ofstream file(KxHostPath(path.c_str()), std::ios::binary);
    file << "\xEF\xBB\xBFKxDictionary 1\nSave\t7=Speichern\n";
  }
  // The byte order mark must be skipped, or the header would not match.
  EXPECT_EQ(TKxDictionary::LoadFromFile(path).Translate(u"Save", 7), u"Speichern");
  EXPECT_TRUE(TKxDictionary::LoadFromFile(GetTempDir() + u"missing.mld").Empty());
  // The path of a folder, not a file.
  EXPECT_TRUE(TKxDictionary::LoadFromFile(GetTempDir()).Empty());
}

}  // namespace
