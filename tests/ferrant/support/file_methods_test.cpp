/*
 * Checks path helpers and file-version lookup against a real or emulated Windows file system. The
 * program states a version for itself, and the first test reads it back through the path of its
 * own module. The other tests compare plain path strings, or ask the platform for the expected
 * answer before they ask the helper.
 */
#include <gtest/gtest.h>

#include <string>

#include "kx/files.h"
#include "kx/module.h"
#include "kx/module_self.h"
#include "kx/version_info.h"
#include "support/file_methods.h"

// This program states a version, as the object model's library does with the build's version.
KX_FILE_VERSION("3.21.77.0");

namespace {

TEST(FileMethods, FileVersionOfAModuleThatStatesOne) {
  WCHAR program[1024] = {};
  const DWORD length = GetModuleFileNameW(KxThisModule(), program, 1024);
  ASSERT_GT(length, 0u);
  EXPECT_EQ(GetFileVersion(std::u16string(program, length)), u"3.21.77.0");
}

// Trailing blanks, tabs and line ends go first, then one backslash is added unless the path
// already ends in one. A path with nothing left stays empty, so blank input never turns into the
// root "\".
TEST(FileMethods, AddBackslash) {
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"", u""},
      {u"   ", u""},
      {u"C:\\a", u"C:\\a\\"},
      {u"C:\\a\\", u"C:\\a\\"},
      {u"C:\\a  ", u"C:\\a\\"},
      {u"C:\\a\\ \t\r\n", u"C:\\a\\"},
      {u"C:\\a b", u"C:\\a b\\"},
      {u"\\", u"\\"},
      {u"C:\\\u4e2d", u"C:\\\u4e2d\\"},
  };
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(AddBackslash(path), expected) << std::string(path.begin(), path.end());
  }
}

TEST(FileMethods, RemoveBackslash) {
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"", u""},       {u"\\", u""},           {u"C:\\a\\", u"C:\\a"},
      {u"C:\\a", u"C:\\a"}, {u"C:\\a\\\\", u"C:\\a\\"}, {u"C:\\a\\ ", u"C:\\a\\ "},
  };
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(RemoveBackslash(path), expected) << std::string(path.begin(), path.end());
  }
}

TEST(FileMethods, WindowsDirEndsWithABackslash) {
  WCHAR buffer[MAX_PATH + 1] = {};
  const UINT length = GetWindowsDirectoryW(buffer, MAX_PATH + 1);
  ASSERT_GT(length, 0u);
  std::u16string expected(buffer, length);
  // GetWindowsDirectoryW leaves out the final backslash unless the folder is a root.
  if (expected.back() != u'\\') expected.push_back(u'\\');
  EXPECT_EQ(GetWindowsDir(), expected);
}

TEST(FileMethods, NeutralResultsWhereThePlatformHasNoSuchThing) {
  const std::u16string windows = GetWindowsDir();
  EXPECT_EQ(GetFileVersion(windows), u"");
  EXPECT_EQ(GetFileVersion(u"C:\\no\\such\\file.dll"), u"");
  EXPECT_EQ(ShortPathName(u"C:\\Program Files\\Long Name.txt"), u"C:\\Program Files\\Long Name.txt");
}

TEST(FileMethods, IsReadOnlyFolder) {
  // CreateDirectoryW and CREATE_NEW both fail on an existing name, so the test needs a drive
  // without C:\writable.
  ASSERT_TRUE(CreateDirectoryW(u"C:\\writable", nullptr));
  EXPECT_FALSE(IsReadOnlyFolder(u"C:\\writable"));
  EXPECT_FALSE(IsReadOnlyFolder(u"C:\\no such folder"));

  HANDLE file = CreateFileW(u"C:\\writable\\locked.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  ASSERT_TRUE(SetFileAttributesW(u"C:\\writable\\locked.txt", FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(IsReadOnlyFolder(u"C:\\writable\\locked.txt"));
  // Windows refuses to delete a read-only file, so the attribute is taken off again.
  ASSERT_TRUE(SetFileAttributesW(u"C:\\writable\\locked.txt", FILE_ATTRIBUTE_NORMAL));
}

}  // namespace
