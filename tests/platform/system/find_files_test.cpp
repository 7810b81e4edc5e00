/*
 * Checks the file search on a small tree that the fixture builds before each test. Find collects a
 * whole search into a list, or turns a failure into a single "<error N>" entry, so results and
 * errors can be compared in the same way. The attribute test walks the search by hand, because it
 * needs the full record of each entry and the behaviour of the handle after the end.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "file_helpers.h"
#include "kx/codepage.h"
#include "kx/files.h"
#include "kx/hresult.h"
#include "kx/lasterror.h"

namespace {

using kx::test::WriteText;

class FindFiles : public testing::Test {
 protected:
  // Seven files of 5 bytes and one folder; with the two dot entries a full listing has ten.
  void SetUp() override {
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Temp\\tree", nullptr));
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Temp\\tree\\Sub", nullptr));
    for (const char16_t* name : {u"a.txt", u"B.TXT", u"readme", u"data.tar.gz", u".hidden", u"ab", u"a"})
      ASSERT_TRUE(WriteText(std::u16string(u"C:\\Temp\\tree\\") + name, "12345"));
  }

  // Every name the search lists, in order; {"<error N>"} when it fails.
  static std::vector<std::u16string> Find(const std::u16string& pattern) {
    WIN32_FIND_DATAW data{};
    HANDLE search = FindFirstFileW(pattern.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) {
      // The text holds only ASCII characters, so widening it one by one gives correct UTF-16.
      std::string text = "<error " + std::to_string(GetLastError()) + ">";
      return {std::u16string(text.begin(), text.end())};
    }
    std::vector<std::u16string> names{data.cFileName};
    while (FindNextFileW(search, &data)) names.push_back(data.cFileName);
    // The loop stops at any failure, so this tells a finished search from one that broke off.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(search));
    return names;
  }
};

using Names = std::vector<std::u16string>;

TEST_F(FindFiles, WildcardsFollowTheDesignedRules) {
  // "*.*" also matches names without a dot. A question mark may match nothing at the end of a name
  // or before a dot, so "a?" finds "a" and "a?.txt" finds "a.txt". The expected order ignores
  // case, which puts B.TXT between ab and data.tar.gz.
  const std::pair<const char16_t*, Names> cases[] = {
      {u"*", {u".", u"..", u".hidden", u"a", u"a.txt", u"ab", u"B.TXT", u"data.tar.gz", u"readme", u"Sub"}},
      {u"*.*", {u".", u"..", u".hidden", u"a", u"a.txt", u"ab", u"B.TXT", u"data.tar.gz", u"readme", u"Sub"}},
      {u"*.txt", {u"a.txt", u"B.TXT"}},
      {u"?.TXT", {u"a.txt", u"B.TXT"}},
      {u"a?", {u"a", u"ab"}},
      {u"a?.txt", {u"a.txt"}},
      {u"A*", {u"a", u"a.txt", u"ab"}},
      {u"a*.*", {u"a", u"a.txt", u"ab"}},
      {u"*.gz", {u"data.tar.gz"}},
      {u"*.tar.*", {u"data.tar.gz"}},
      {u"README", {u"readme"}},
      {u"r*m?", {u"readme"}},
      {u"sub", {u"Sub"}},
      {u"*b*", {u"ab", u"B.TXT", u"Sub"}},
      {u"nothing*", {u"<error 2>"}},
  };
  for (const auto& [pattern, expected] : cases)
    EXPECT_EQ(Find(std::u16string(u"C:/TEMP/Tree/") + pattern), expected) << KxToUtf8(pattern);
}

TEST_F(FindFiles, EntriesCarryAttributesSizesAndTimes) {
  WIN32_FIND_DATAW data{};
  HANDLE search = FindFirstFileW(u"C:\\Temp\\tree\\*", &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  std::set<std::u16string> seen;
  // FindFirstFileW has already filled in the first entry, so the body must run before the next one
  // is fetched.
  do {
    const std::u16string name = data.cFileName;
    seen.insert(name);
    if (name == u"Sub" || name == u"." || name == u"..") {
      EXPECT_TRUE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) << KxToUtf8(name);
    } else {
      EXPECT_FALSE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) << KxToUtf8(name);
      EXPECT_EQ(data.nFileSizeLow, 5u);
      EXPECT_EQ(data.nFileSizeHigh, 0u);
      EXPECT_NE(data.ftLastWriteTime.dwHighDateTime, 0u);
    }
    EXPECT_EQ(bool(data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN), name == u".hidden") << KxToUtf8(name);
  } while (FindNextFileW(search, &data));
  EXPECT_EQ(seen.size(), 10u);
  // A search at its end keeps failing but stays open; only the first FindClose ends it, and the
  // second meets an invalid handle.
  EXPECT_FALSE(FindNextFileW(search, &data));
  EXPECT_TRUE(FindClose(search));
  EXPECT_FALSE(FindClose(search));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(FindFiles, DriveRootsListNoDotEntriesAndMissingFoldersFail) {
  const Names root = Find(u"C:\\*");
  EXPECT_EQ(std::count(root.begin(), root.end(), u"."), 0);
  EXPECT_EQ(std::count(root.begin(), root.end(), u"Windows"), 1);
  EXPECT_EQ(Find(u"C:\\NoSuchFolder\\*"), (Names{u"<error 3>"}));
  // With a backslash at the end there is no name to look for, which is error 2 although the folder
  // exists. A missing folder before the pattern is error 3.
  EXPECT_EQ(Find(u"C:\\Temp\\tree\\"), (Names{u"<error 2>"}));
  EXPECT_EQ(Find(u"C:\\Temp\\tree"), (Names{u"tree"})) << "a name without wildcards finds the entry itself";
}

}  // namespace
