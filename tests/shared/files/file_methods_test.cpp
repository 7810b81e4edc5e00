/*
 * Checks the path, version and folder helpers against real files and folders made under C:\Temp.
 * Several tests prepare a state on disk, ask the helper, and then look at the disk again, because
 * a helper that probes or creates must leave just what its caller expects. Attributes set to
 * read-only are put back to normal once they have been checked.
 */
#include "files/file_methods.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "kx/codepage.h"
#include "kx/files.h"
#include "kx/module.h"
#include "kx/text.h"
#include "text/string_methods.h"

namespace {

TEST(FileMethodsTest, ComparesVersionsByNumberElseByText) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    bool fourParts;
    int32_t expected;
  } cases[] = {
      {u"9.0", u"10.0", false, -1},       {u"10.0", u"9.0", false, 1},        {u"1.2", u"1.2", false, 0},
      {u"1.2.3.4", u"1.2.3.5", false, 0}, {u"1.2.3.4", u"1.2.3.5", true, -1}, {u"1.2.3.6", u"1.2.3.5", true, 1},
      {u"2", u"2.0", false, 0},           {u"1.2.3", u"1.2.3.0", true, 0},    {u"1.2.x", u"1.2", false, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareVersions(c.a, c.b, u".", c.fourParts), c.expected)
        << KxToUtf8(c.a) << " vs " << KxToUtf8(c.b) << (c.fourParts ? " (four)" : "");
  }
  // A part that is no number: the case-insensitive text comparison, sign and size as it gives.
  EXPECT_EQ(CompareVersions(u"1.x", u"1.2", u".", false), lstrcmpiW(u"1.x", u"1.2"));
  EXPECT_GT(CompareVersions(u"1.x", u"1.2", u".", false), 0);
  EXPECT_EQ(CompareVersions(u"A.b", u"a.B", u".", false), 0);
  // The result shows a comparison by number: 5 is less than 10, while as text 1,10 would come
  // before 1,5.
  EXPECT_EQ(CompareVersions(u"1,5", u"1,10", u",", false), -1);
  // A separator that is not one character splits nothing: the text comparison.
  EXPECT_EQ(CompareVersions(u"9.0", u"10.0", u"", false), lstrcmpiW(u"9.0", u"10.0"));
  EXPECT_GT(CompareVersions(u"9.0", u"10.0", u"", false), 0);
}

TEST(FileMethodsTest, BackslashesAtTheEnd) {
  // Adding first drops blanks at the end, so a path of blanks becomes empty and gets no backslash.
  // Removing takes off one backslash at most and leaves blanks alone, so two backslashes at the
  // end become one.
  struct Case {
    const char16_t* path;
    const char16_t* added;
    const char16_t* removed;
  } cases[] = {
      {u"C:\\temp", u"C:\\temp\\", u"C:\\temp"},
      {u"C:\\temp\\", u"C:\\temp\\", u"C:\\temp"},
      {u"C:\\temp  ", u"C:\\temp\\", u"C:\\temp  "},
      {u"  ", u"", u"  "},
      {u"", u"", u""},
      {u"C:\\temp\\\\", u"C:\\temp\\\\", u"C:\\temp\\"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AddBackslash(c.path), c.added) << KxToUtf8(c.path);
    EXPECT_EQ(RemoveBackslash(c.path), c.removed) << KxToUtf8(c.path);
  }
}

TEST(FileMethodsTest, SystemFoldersEndInABackslash) {
  EXPECT_EQ(GetWindowsDir(), u"C:\\Windows\\");
  const std::u16string temp = GetTempDir();
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp.back(), u'\\');
  EXPECT_NE(GetFileAttributesW(temp.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetVurizureId(), 2u);
}

TEST(FileMethodsTest, FolderIsReadOnlyWhenNothingCanBeWrittenIntoIt) {
  // Missing but creatable: not read-only, and gone afterwards.
  EXPECT_FALSE(IsFolderReadOnly(u"C:\\Temp\\New\\Deeper\\"));
  EXPECT_EQ(GetFileAttributesW(u"C:\\Temp\\New\\Deeper"), INVALID_FILE_ATTRIBUTES);
  // An existing writable folder keeps no probe file.
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Temp\\Open", nullptr));
  EXPECT_FALSE(IsFolderReadOnly(u"C:\\Temp\\Open"));
  StringList left;
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW(u"C:\\Temp\\Open\\*", &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  // FindFirstFileW has already delivered the first entry, so it is stored before the next one is
  // asked for.
  do left.push_back(found.cFileName);
  while (FindNextFileW(find, &found));
  FindClose(find);
  // Just the two dot entries are left, so whatever the check wrote to try the folder has been
  // deleted.
  EXPECT_EQ(left, (StringList{u".", u".."}));
  // Marked read-only.
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Temp\\Locked", nullptr));
  ASSERT_TRUE(SetFileAttributesW(u"C:\\Temp\\Locked", FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(IsFolderReadOnly(u"C:\\Temp\\Locked\\"));
  SetFileAttributesW(u"C:\\Temp\\Locked", FILE_ATTRIBUTE_NORMAL);
  // Cannot be made: a file is in the way.
  std::ofstream(KxHostPath(u"C:\\Temp\\Blocker")) << "x";
  EXPECT_TRUE(IsFolderReadOnly(u"C:\\Temp\\Blocker\\Sub"));
  // A drive that is not served.
  EXPECT_TRUE(IsFolderReadOnly(u"Q:\\Nowhere"));
}

TEST(FileMethodsTest, FileReadOnlyAndSubfolders) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Temp\\List", nullptr));
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Temp\\List\\b", nullptr));
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Temp\\List\\a", nullptr));
  std::ofstream(KxHostPath(u"C:\\Temp\\List\\file.txt")) << "x";
  EXPECT_FALSE(IsFileReadOnly(u"C:\\Temp\\List\\file.txt"));
  ASSERT_TRUE(SetFileAttributesW(u"C:\\Temp\\List\\file.txt", FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(IsFileReadOnly(u"C:\\Temp\\List\\file.txt"));
  // GetFileAttributesW answers INVALID_FILE_ATTRIBUTES for a missing file, and that value has the
  // read-only bit set too, so testing the bit alone would give true here.
  EXPECT_FALSE(IsFileReadOnly(u"C:\\Temp\\List\\missing.txt"));
  StringList folders{u"kept"};
  ListSubfolders(u"C:\\Temp\\List", folders);
  // The order in which folders are found is not relied on. The sort starts after the first entry,
  // so the comparison also shows that new names are appended behind what the caller had.
  std::sort(folders.begin() + 1, folders.end());
  EXPECT_EQ(folders, (StringList{u"kept", u"a", u"b"}));
  SetFileAttributesW(u"C:\\Temp\\List\\file.txt", FILE_ATTRIBUTE_NORMAL);
}

TEST(FileMethodsTest, FileVersionOfOwnModulesOnly) {
  std::ofstream(KxHostPath(u"C:\\Temp\\plain.txt")) << "no version here";
  // A file without version data and a file that does not exist both give an empty text instead of
  // an error.
  EXPECT_EQ(GetFileVersion(u"C:\\Temp\\plain.txt"), u"");
  EXPECT_EQ(GetFileVersion(u"C:\\Temp\\missing.dll"), u"");
}

TEST(FileMethodsTest, ForceDirectoriesMakesEveryParent) {
  EXPECT_TRUE(ForceDirectories(u"C:\\Temp\\One\\Two\\Three\\"));
  EXPECT_TRUE(DirectoryExists(u"C:\\Temp\\One\\Two\\Three"));
  // Folders that exist already count as success, so the call can be repeated; an empty path is a
  // failure.
  EXPECT_TRUE(ForceDirectories(u"C:\\Temp\\One\\Two"));
  EXPECT_FALSE(ForceDirectories(u""));
  EXPECT_FALSE(DirectoryExists(u"C:\\Temp\\None"));
}

}  // namespace
