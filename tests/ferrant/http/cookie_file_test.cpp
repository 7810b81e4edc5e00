/*
 * Checks which file the command line names, and when that file is read and removed. The file tests
 * install arguments with CommandLineForTest, put a matching entry in the cookie folder and call
 * GetCookieFromFile, then look at both the returned text and what is left on disk. The two names
 * have to agree: /SDR=joined goes with joined.SDR.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "cookie_test_support.h"

namespace {

TEST(CookieFileName, TakenFromTheFirstArgumentThatNamesIt) {
  // SDR is found in either case and anywhere in an argument. What follows the first equals sign is
  // the name, so /sdr=a=b gives a=b.SDR; without one the whole argument serves. The first match
  // decides even if it is refused: the Z: path contains SDR, so /SDR=abc after it is not tried.
  const struct {
    std::vector<std::u16string> arguments;
    std::u16string expected;
  } cases[] = {
      {{u"host.exe", u"/SDR=abc"}, u"abc.SDR"},
      {{u"host.exe", u"-x", u"/sdr=a=b", u"/SDR=second"}, u"a=b.SDR"},
      {{u"host.exe", u"mySdrToken"}, u"mySdrToken.SDR"},
      {{u"host.exe", u"-nothing"}, u""},
      {{}, u""},
      // A name that reaches outside the folder, or no name at all, gives no file.
      {{u"host.exe", u"/SDR=..\\..\\secret"}, u""},
      {{u"host.exe", u"/SDR=../x"}, u""},
      {{u"host.exe", u"/SDR=C:x"}, u""},
      {{u"host.exe", u"/SDR=*"}, u""},
      {{u"Z:\\opt\\SDRtool\\host", u"/SDR=abc"}, u""},
      {{u"host.exe", u"/SDR="}, u".SDR"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CookieFileNameFromArguments(c.arguments), c.expected)
        << (c.arguments.empty() ? std::string() : std::string(c.arguments.back().begin(), c.arguments.back().end()));
  }
}

TEST(CookieFileName, TheFolderIsTheUsersOwn) {
  const std::u16string folder = CookieFileFolder();
  EXPECT_NE(folder.find(u"\\Users\\"), std::u16string::npos);
  EXPECT_EQ(folder.substr(folder.size() - 6), u"\\Temp\\");
}

TEST(CookieFile, LinesAreJoinedAndTheFileDeleted) {
  CommandLineForTest commandLine({u"host.exe", u"/SDR=joined"});
  // Both kinds of line end vanish without a separator in their place; the pairs stay apart only
  // because the lines end in semicolons.
  const std::string path = WriteCookieFile("joined.SDR", "a=1;\r\nb=2;\nc=3");
  std::u16string text;
  ASSERT_TRUE(GetCookieFromFile(text));
  EXPECT_EQ(text, u"a=1;b=2;c=3");
  EXPECT_FALSE(HostFileExists(path));
  EXPECT_FALSE(GetCookieFromFile(text)) << "read once";
  EXPECT_EQ(text, u"");
}

TEST(CookieFile, AnEmptyFileGivesNothingAndIsDeleted) {
  CommandLineForTest commandLine({u"host.exe", u"/SDR=empty"});
  const std::string path = WriteCookieFile("empty.SDR", "");
  std::u16string text;
  // False here means no cookie, not a refused file: the file is still consumed.
  EXPECT_FALSE(GetCookieFromFile(text));
  EXPECT_FALSE(HostFileExists(path));
}

TEST(CookieFile, AFileThatFailsTheChecksIsNeitherReadNorDeleted) {
  struct Case {
    const char* name;
    void (*prepare)(const std::string& folder, const std::string& path);
  } cases[] = {
      {"writable by the group", [](const std::string&, const std::string& path) { chmod(path.c_str(), 0620); }},
      {"writable by others", [](const std::string&, const std::string& path) { chmod(path.c_str(), 0602); }},
      {"a symbolic link",
       [](const std::string& folder, const std::string& path) {
         const std::string target = folder + "/target.txt";
         // The content stays valid behind the link, so only the link itself can be the reason for
         // the refusal.
         rename(path.c_str(), target.c_str());
         ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
       }},
      {"a second hard link",
       [](const std::string& folder, const std::string& path) {
         ASSERT_EQ(link(path.c_str(), (folder + "/other-name").c_str()), 0);
       }},
      {"too large",
       [](const std::string&, const std::string& path) { ASSERT_EQ(truncate(path.c_str(), kMaxCookieFileSize + 1), 0); }},
      {"a folder open to others", [](const std::string& folder, const std::string&) { chmod(folder.c_str(), 0777); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandLineForTest commandLine({u"host.exe", u"/SDR=checked"});
    const std::string path = WriteCookieFile("checked.SDR", "a=1");
    const std::string folder = CookieFolderHostPath();
    c.prepare(folder, path);
    std::u16string text;
    EXPECT_FALSE(GetCookieFromFile(text));
    EXPECT_EQ(text, u"");
    EXPECT_TRUE(HostFileExists(path));
    // The last case opens the folder, so its mode is put back before cleaning up. The extra names
    // exist only in the link cases; elsewhere their unlink simply fails.
    chmod(folder.c_str(), 0700);
    unlink(path.c_str());
    unlink((folder + "/target.txt").c_str());
    unlink((folder + "/other-name").c_str());
  }
}

TEST(CookieFile, AFolderInPlaceOfTheFileIsNotRead) {
  CommandLineForTest commandLine({u"host.exe", u"/SDR=dir"});
  ASSERT_EQ(mkdir((CookieFolderHostPath() + "/dir.SDR").c_str(), 0700), 0);
  std::u16string text;
  EXPECT_FALSE(GetCookieFromFile(text));
}

}  // namespace
