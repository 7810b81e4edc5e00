/*
 * Follows texts without a translation from the call that records them to the file that is written
 * when the language settings end. The scope of a LanguageStart drives this: the list is read while
 * the scope is open, and the file and the emptied list are checked after it closes. DicDebug is
 * written before the start, and the clock is set first where a file is looked for, because the
 * file name is built from the time.
 */
#include "translate/untranslated_texts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "files/file_methods.h"
#include "kx/clock.h"
#include "kx/files.h"
#include "shared/translate/language_start.h"
#include "translate/translate.h"

namespace {

using kxtest::LanguageStart;
using kxtest::WriteGeneralInteger;

// The test clock at 13 December 2026, 17:05 local time.
SYSTEMTIME FixClock() {
  KxInstallTestClock();
  SYSTEMTIME local{};
  local.wYear = 2026;
  local.wMonth = 12;
  local.wDay = 13;
  local.wHour = 17;
  local.wMinute = 5;
  FILETIME localFile{}, utcFile{};
  SystemTimeToFileTime(&local, &localFile);
  // The test clock is set in UTC, so the local time is converted first.
  LocalFileTimeToFileTime(&localFile, &utcFile);
  SYSTEMTIME utc{};
  FileTimeToSystemTime(&utcFile, &utc);
  KxSetTestClockSystemTime(&utc);
  // Reading the time back returns the fields as local time calls see them, including the day of
  // the week, which was not filled in above.
  GetLocalTime(&local);
  return local;
}

std::string FileText(const std::u16string& path) {
  // Binary mode keeps each CR LF as it was written. A file that cannot be opened gives an empty
  // string.
  std::ifstream file(KxHostPath(path.c_str()), std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

bool FileExists(const std::u16string& path) { return std::filesystem::exists(KxHostPath(path.c_str())); }

TEST(UntranslatedTexts, FileNameHasNoPadding) {
  SYSTEMTIME now{};
  now.wYear = 2026;
  now.wMonth = 12;
  now.wDay = 13;
  now.wHour = 17;
  now.wMinute = 5;
  // Day, month, year, hour and minute simply follow each other: 13, 12, 2026, 17, 5. Below, 2, 1,
  // 2026, 0, 0 gives 21202600.
  EXPECT_EQ(UntranslatedTextsFileName(now), GetTempDir() + u"DictLog13122026517.txt");
  now.wMonth = 1;
  now.wDay = 2;
  now.wHour = 0;
  now.wMinute = 0;
  EXPECT_EQ(UntranslatedTextsFileName(now), GetTempDir() + u"DictLog21202600.txt");
}

TEST(UntranslatedTexts, JapaneseStartRecordsAndSavesThemSorted) {
  const SYSTEMTIME now = FixClock();
  const std::u16string file = UntranslatedTextsFileName(now);
  WriteGeneralInteger(u"DicDebug", 1);
  {
    LanguageStart start(0x0411);
    TranslateStr(u"Zeta");
    TranslateStr(u"Alpha<\\n>");
    TranslateStr(u"Zeta");
    TranslateFmt(u"%d files", 2);
    // The order is by character code, with "%" before the letters. The second "Zeta" adds nothing,
    // the marker stays unconverted, and the format is listed without its argument.
    EXPECT_EQ(UntranslatedTexts(), (StringList{u"%d files", u"Alpha<\\n>", u"Zeta"}));
    EXPECT_FALSE(FileExists(file));
  }
  EXPECT_EQ(FileText(file), "%d files\r\nAlpha<\\n>\r\nZeta\r\n");
  EXPECT_TRUE(UntranslatedTexts().empty());
}

TEST(UntranslatedTexts, NothingIsSavedWithoutDicDebug) {
  const SYSTEMTIME now = FixClock();
  // -1 stands for a value that is not written. It has to come first, because a value written in
  // one round is still there in the next.
  for (int dicDebug : {-1, 0, 2}) {
    if (dicDebug >= 0) WriteGeneralInteger(u"DicDebug", dicDebug);
    {
      LanguageStart start(0x0411);
      TranslateStr(u"Zeta");
      // Recording does not depend on DicDebug; only the saving does.
      EXPECT_EQ(UntranslatedTexts(), StringList{u"Zeta"});
    }
    EXPECT_FALSE(FileExists(UntranslatedTextsFileName(now))) << dicDebug;
    EXPECT_TRUE(UntranslatedTexts().empty());
  }
}

TEST(UntranslatedTexts, OnlyAJapaneseInterfaceRecords) {
  // With saving turned on, the German locale is what keeps the list empty.
  WriteGeneralInteger(u"DicDebug", 1);
  LanguageStart start(0x0407);
  TranslateStr(u"Zeta");
  EXPECT_TRUE(UntranslatedTexts().empty());
}

}  // namespace
