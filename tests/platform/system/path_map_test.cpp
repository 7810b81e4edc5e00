/*
 * Checks the translation between Windows paths and host paths in both directions, and the path
 * calls that depend on it. Drive C is a folder inside the platform root, and Z is the whole host
 * file system. Relative paths also depend on the current directory, which the whole process
 * shares, so the test that changes it sets it before its cases.
 */
#include <gtest/gtest.h>

#include <string>

#include "kx/codepage.h"
#include "kx/files.h"
#include "kx/hresult.h"
#include "kx/lasterror.h"
#include "kx/root.h"

namespace {

std::string DriveC() { return KxPlatformRoot() + "/drive_c"; }

// Parts that exist take the spelling found on disk, so "windows" becomes "Windows", while missing
// parts keep the caller's. Going up from the root of a drive stays at that root.
TEST(DriveMap, WindowsPathsMapOntoTheHost) {
  const std::pair<const char16_t*, std::string> cases[] = {
      {u"C:\\Windows", DriveC() + "/Windows"},
      {u"c:/windows/system32", DriveC() + "/Windows/System32"},  // case and separators
      {u"C:\\WINDOWS\\NewName", DriveC() + "/Windows/NewName"},   // missing names as written
      {u"C:\\Temp\\New\\Deeper", DriveC() + "/Temp/New/Deeper"},
      {u"C:\\Temp\\..\\Windows\\.\\System32\\", DriveC() + "/Windows/System32"},
      {u"C:\\..\\..", DriveC()},
      {u"C:\\file.txt. ", DriveC() + "/file.txt"},  // trailing dots and spaces dropped
      {u"\\\\?\\C:\\Temp", DriveC() + "/Temp"},
      {u"Z:\\tmp", "/tmp"},
      {u"z:\\", "/"},
      {u"Z:/usr\\lib", "/usr/lib"},
      {u"/tmp/some file", "/tmp/some file"},  // a host absolute path is Z:
      {u"/", "/"},
  };
  for (const auto& [windows, host] : cases) EXPECT_EQ(KxHostPath(windows), host) << KxToUtf8(windows);
}

// Covers a drive that isn't mapped, a network share, characters not allowed in names, a colon
// beyond the drive letter, and null.
TEST(DriveMap, UnservedPathsDoNotMap) {
  for (const char16_t* path : {u"D:\\data", u"\\\\server\\share\\x", u"C:\\a<b", u"C:\\x\\y:z", u"C:\\q?", u""})
    EXPECT_EQ(KxHostPath(path), "") << KxToUtf8(path);
  EXPECT_EQ(KxHostPath(nullptr), "");
}

TEST(DriveMap, RelativePathsStartAtTheCurrentDirectory) {
  ASSERT_TRUE(SetCurrentDirectoryW(u"c:\\WINDOWS"));
  char16_t current[MAX_PATH];
  // On success the length leaves out the terminator: "C:\WINDOWS" is 10 characters.
  ASSERT_EQ(GetCurrentDirectoryW(MAX_PATH, current), 10u);
  EXPECT_EQ(std::u16string(current), u"C:\\WINDOWS") << "kept as given";
  // When the buffer is too small the answer is the size needed, terminator included, hence 11.
  EXPECT_EQ(GetCurrentDirectoryW(5, current), 11u);
  // A leading backslash means the root of the current drive. "C:System32" continues from the
  // current directory on C, whereas "Z:tmp" starts at the root of Z because Z is not the current
  // drive.
  const std::pair<const char16_t*, std::string> cases[] = {
      {u"System32", DriveC() + "/Windows/System32"},
      {u"..\\Temp", DriveC() + "/Temp"},
      {u"\\Temp", DriveC() + "/Temp"},
      {u"C:System32", DriveC() + "/Windows/System32"},
      {u"Z:tmp", "/tmp"},
  };
  for (const auto& [windows, host] : cases) EXPECT_EQ(KxHostPath(windows), host) << KxToUtf8(windows);

  EXPECT_FALSE(SetCurrentDirectoryW(u"C:\\NoSuchFolder"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(SetCurrentDirectoryW(u"D:\\"));
  ASSERT_TRUE(SetCurrentDirectoryW(u"Z:\\tmp"));
}

TEST(DriveMap, HostPathsGiveWindowsPaths) {
  const std::pair<std::string, std::u16string> cases[] = {
      {DriveC() + "/Temp/a.txt", u"C:\\Temp\\a.txt"},
      {DriveC(), u"C:\\"},
      {DriveC() + "/x/../Windows/", u"C:\\Windows"},
      {"/usr/lib", u"Z:\\usr\\lib"},
      {"/", u"Z:\\"},
      {KxPlatformRoot() + "/registry", u"Z:" + KxFromUtf8(KxPlatformRoot() + "/registry")},
  };
  // Copies each pair, because the expected text is changed below.
  for (auto [host, windows] : cases) {
    // The platform root is known only at run time and has host separators, so the expected Z path
    // is converted before comparing.
    if (windows[0] == u'Z')
      for (char16_t& c : windows)
        if (c == u'/') c = u'\\';
    EXPECT_EQ(KxWindowsPath(host), windows) << host;
  }
}

TEST(FullPathName, NormalisesAndPointsAtTheFilePart) {
  const std::pair<const char16_t*, std::u16string> cases[] = {
      {u"C:\\a\\b\\..\\c.txt", u"C:\\a\\c.txt"},
      {u"c:/dir/", u"C:\\dir\\"},
      {u"/home/user", u"Z:\\home\\user"},
      {u"C:\\", u"C:\\"},
  };
  for (const auto& [input, expected] : cases) {
    char16_t buffer[MAX_PATH];
    LPWSTR file_part = nullptr;
    ASSERT_EQ(GetFullPathNameW(input, MAX_PATH, buffer, &file_part), expected.size()) << KxToUtf8(input);
    EXPECT_EQ(std::u16string(buffer), expected);
    // The file part is what follows the last backslash: "c.txt" in "C:\a\c.txt". A path ending in
    // a backslash has none, and the pointer must then be null.
    const size_t last = expected.rfind(u'\\');
    if (last + 1 < expected.size()) {
      ASSERT_NE(file_part, nullptr);
      EXPECT_EQ(std::u16string(file_part), expected.substr(last + 1));
    } else {
      EXPECT_EQ(file_part, nullptr);
    }
  }
  char16_t small[4];
  // "C:\a\c.txt" has 10 characters, so the size asked for is 11 with the terminator.
  EXPECT_EQ(GetFullPathNameW(u"C:\\a\\c.txt", 4, small, nullptr), 11u);
}

}  // namespace
