/*
 * Checks the private-profile (INI) calls against real files: the tests put raw bytes on disk or
 * write through WritePrivateProfileStringW, then compare what GetPrivateProfileStringW gives or
 * what the file holds. WriteFile and ReadFile go around the calls under test by opening the host
 * path directly, so line endings and encoding are compared byte for byte. Several tests share
 * kx.ini in the Windows folder, and each of them overwrites it first.
 */
#include "kx/profile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "kx/codepage.h"
#include "kx/files.h"
#include "kx/hresult.h"
#include "kx/lasterror.h"

namespace {

std::string HostFile(const char16_t* path) { return KxHostPath(path); }

void WriteFile(const char16_t* path, const std::string& bytes) {
  // Binary mode keeps \r\n and the byte order mark as given, and opening truncates, so nothing of
  // an earlier file remains. The stream closes on return, before a profile call opens the file.
  std::ofstream file(HostFile(path), std::ios::binary);
  file << bytes;
}

std::string ReadFile(const char16_t* path) {
  std::ifstream file(HostFile(path), std::ios::binary);
  std::stringstream text;
  // A file that cannot be opened gives an empty string, so it shows up as a content mismatch.
  text << file.rdbuf();
  return text.str();
}

// The default fallback "-" keeps a missing key apart from one whose value is empty.
std::u16string Get(const char16_t* section, const char16_t* key, const char16_t* file,
                   const char16_t* fallback = u"-") {
  char16_t buffer[256] = {};
  const DWORD length = GetPrivateProfileStringW(section, key, fallback, buffer, 256, file);
  // Uses the returned length, not the first null, so a wrong count fails the comparison even when
  // the text is right.
  return std::u16string(buffer, length);
}

TEST(ProfileTest, ReadsValuesAsTheDesignedPlatformDoes) {
  // The bytes mix \r\n with \n lines and start with a UTF-8 byte order mark. The literal is split
  // after \x9F because a hex escape takes every hex digit that follows, and the next letter is an
  // e.
  WriteFile(u"C:\\Windows\\kx.ini",
            "\xEF\xBB\xBF; comment=no\r\n"
            "[First]\r\n"
            "  Key = spaced value  \r\n"
            "Quoted=\"  kept  \"\r\n"
            ";Hidden=1\r\n"
            "Empty=\r\n"
            "Twice=first\r\n"
            "Twice=second\r\n"
            "[ Second ]\n"
            "Key=other\n"
            "Gr\xC3\xBC\xC3\x9F"
            "e=\xC3\xA4\n");
  // Blanks around names and values are dropped, but quotes protect theirs and are removed
  // themselves. The first of two equal keys wins. Case is ignored, yet GRÜSSE does not find Grüße:
  // the names differ in length, six characters against five.
  struct Case {
    const char16_t* section;
    const char16_t* key;
    std::u16string expected;
  } cases[] = {
      {u"First", u"Key", u"spaced value"}, {u"FIRST", u"key", u"spaced value"},
      {u"First", u"Quoted", u"  kept  "},  {u"First", u"Hidden", u"-"},
      {u"First", u"Empty", u""},           {u"First", u"Twice", u"first"},
      {u"Second", u"Key", u"other"},       {u"second", u"GRÜSSE", u"-"},
      {u"Second", u"Grüße", u"ä"},         {u"Third", u"Key", u"-"},
      {u"; comment", u"", u"-"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Get(c.section, c.key, u"kx.ini"), c.expected) << KxToUtf8(c.section) << "/" << KxToUtf8(c.key);
  // The bare name is the Windows folder's file; a path names its own.
  EXPECT_EQ(Get(u"First", u"Key", u"C:\\Windows\\KX.INI"), u"spaced value");
  EXPECT_EQ(Get(u"First", u"Key", u"C:\\Temp\\kx.ini"), u"-");
  // Trailing blanks are cut from the fallback, and a null fallback counts as empty.
  EXPECT_EQ(Get(u"First", u"Key", u"missing.ini", u"default  "), u"default");
  EXPECT_EQ(Get(u"First", u"Key", u"missing.ini", nullptr), u"");
}

TEST(ProfileTest, CutsValuesAndListsToTheBuffer) {
  WriteFile(u"C:\\Windows\\kx.ini", "[A]\nOne=12345\nTwo=2\n[B]\n");
  char16_t buffer[16];
  // A capacity of 4 leaves room for three characters and the terminator; the count leaves the
  // terminator out.
  EXPECT_EQ(GetPrivateProfileStringW(u"A", u"One", u"", buffer, 4, u"kx.ini"), 3u);
  EXPECT_EQ(std::u16string(buffer), u"123");
  // A null key lists the section's key names, each with its own null, and one more null ends the
  // list. The count is 8 here, so comparing one character more covers the final null.
  const DWORD keys = GetPrivateProfileStringW(u"A", nullptr, u"", buffer, 16, u"kx.ini");
  EXPECT_EQ(std::u16string(buffer, keys + 1), std::u16string(u"One\0Two\0\0", 9));
  const DWORD sections = GetPrivateProfileStringW(nullptr, nullptr, u"", buffer, 16, u"kx.ini");
  EXPECT_EQ(std::u16string(buffer, sections + 1), std::u16string(u"A\0B\0\0", 5));
  // A cut list still ends in two nulls, so a capacity of 7 keeps 5 characters: "One", its null and
  // "T".
  const DWORD cut = GetPrivateProfileStringW(u"A", nullptr, u"", buffer, 7, u"kx.ini");
  EXPECT_EQ(cut, 5u);
  EXPECT_EQ(std::u16string(buffer, 7), std::u16string(u"One\0T\0\0", 7));
}

TEST(ProfileTest, WritesKeepEveryOtherLine) {
  const std::string original =
      "; keep me\r\n"
      "[Other]\r\n"
      "Name=1\r\n"
      "\r\n"
      "[Target]\r\n"
      "Old=x\r\n"
      "\r\n"
      "[Last]\r\n"
      "Z=9\r\n";
  WriteFile(u"C:\\Windows\\kx.ini", original);
  // The key is found without regard to case, and the rewritten line takes the caller's spelling,
  // so "Old=x" becomes "old=changed".
  ASSERT_TRUE(WritePrivateProfileStringW(u"target", u"old", u"changed", u"kx.ini"));
  // A new key goes after the section's last filled line, ahead of the blank line that separates it
  // from [Last].
  ASSERT_TRUE(WritePrivateProfileStringW(u"Target", u"New", u"added", u"kx.ini"));
  ASSERT_TRUE(WritePrivateProfileStringW(u"Fresh", u"Key", u"v", u"kx.ini"));
  EXPECT_EQ(ReadFile(u"C:\\Windows\\kx.ini"),
            "; keep me\r\n"
            "[Other]\r\n"
            "Name=1\r\n"
            "\r\n"
            "[Target]\r\n"
            "old=changed\r\n"
            "New=added\r\n"
            "\r\n"
            "[Last]\r\n"
            "Z=9\r\n"
            "[Fresh]\r\n"
            "Key=v\r\n");
  EXPECT_EQ(Get(u"Target", u"Old", u"kx.ini"), u"changed");
  EXPECT_EQ(Get(u"Target", u"New", u"kx.ini"), u"added");
  EXPECT_EQ(Get(u"Other", u"Name", u"kx.ini"), u"1");

  ASSERT_TRUE(WritePrivateProfileStringW(u"Target", u"New", nullptr, u"kx.ini"));
  EXPECT_EQ(Get(u"Target", u"New", u"kx.ini"), u"-");
  // A null key removes the whole section, including the blank line that followed its entries.
  ASSERT_TRUE(WritePrivateProfileStringW(u"Other", nullptr, nullptr, u"kx.ini"));
  EXPECT_EQ(Get(u"Other", u"Name", u"kx.ini"), u"-");
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(ReadFile(u"C:\\Windows\\kx.ini").rfind("; keep me\r\n[Target]\r\n", 0), 0u);
}

TEST(ProfileTest, WritingCreatesTheFileAndRefusesBadArguments) {
  // A new file is written as UTF-8 without a byte order mark and with \r\n line ends.
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"K", u"Grüße", u"new.ini"));
  EXPECT_EQ(ReadFile(u"C:\\Windows\\new.ini"),
            "[S]\r\nK=Gr\xC3\xBC\xC3\x9F"
            "e\r\n");
  EXPECT_EQ(Get(u"s", u"k", u"new.ini"), u"Grüße");
  EXPECT_FALSE(WritePrivateProfileStringW(nullptr, u"K", u"v", u"new.ini"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"K", u"v", u"C:\\NoSuchFolder\\x.ini"));
  // The failed write must not have made the missing folder on its way.
  EXPECT_EQ(GetFileAttributesW(u"C:\\NoSuchFolder"), INVALID_FILE_ATTRIBUTES);
  // Removing from a file that does not exist makes none.
  EXPECT_TRUE(WritePrivateProfileStringW(u"S", u"K", nullptr, u"absent.ini"));
  EXPECT_EQ(GetFileAttributesW(u"C:\\Windows\\absent.ini"), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
