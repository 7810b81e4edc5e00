// The helpers on plain path texts and the entry types of real files and folders.
#include "runtime/auxiliary/path_helpers.h"

#include <gtest/gtest.h>

#include "kx/codepage.h"
#include "kx/files.h"
#include "runtime/auxiliary/file_path.h"
#include "support/string_text.h"

namespace {

// The tables below contain null paths, and a std::u16string must not be built from a null pointer,
// so null gets a text of its own for the trace messages.
std::string Narrow(const char16_t* text) { return text ? KxToUtf8(text) : "(null)"; }

TEST(PathHelpers, IsPathInFolder) {
  struct Case {
    const char16_t* path;
    const char16_t* folder;
    bool inside;
  };
  // The comparison ignores case, also for the accented letter, and a match must end at a whole
  // name: "C:\AB" starts with "C:\A" but is not inside it. A folder contains itself, yet "C:\A" is
  // not in "C:\A\" because the folder text is the longer one. A null or empty folder contains
  // nothing.
  const Case cases[] = {
      {u"C:\\A\\B", u"c:\\a", true},    {u"C:\\A", u"C:\\A", true},     {u"c:\\a", u"C:\\A", true},
      {u"C:\\AB", u"C:\\A", false},     {u"C:\\A", u"C:\\A\\", false},  {u"C:\\A\\B", u"C:\\A\\", true},
      {u"C:\\A\\", u"C:\\A\\", true},   {u"C:\\A\\", u"C:\\A", true},   {u"C:\\A", u"", false},
      {u"", u"", false},                {u"C:\\A", nullptr, false},     {nullptr, u"C:\\A", false},
      {u"C:\\", u"C:\\", true},         {u"C:\\X", u"C:\\", true},      {u"D:\\A", u"C:\\A", false},
      {u"\u00e9\\x", u"\u00c9", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.path) + " in " + Narrow(c.folder));
    EXPECT_EQ(IsPathInFolder(c.path, c.folder), c.inside);
  }
}

TEST(PathHelpers, RemoveTrailingBackslashTakesOneOnly) {
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"C:\\A\\", u"C:\\A"}, {u"C:\\A\\\\", u"C:\\A\\"}, {u"C:\\A", u"C:\\A"}, {u"\\", u""}, {u"", u""},
      {u"a/", u"a/"},
  };
  for (const auto& [text, expected] : cases) {
    CBstr value(text);
    RemoveTrailingBackslash(value);
    // The text is built from the pointer and the stored length, so the removal has to shorten the
    // length as well as the characters.
    EXPECT_EQ(KxToUtf8(std::u16string(value, value.GetLength())), Narrow(expected)) << Narrow(text);
  }
}

TEST(PathHelpers, IsRelativePath) {
  const std::pair<const char16_t*, bool> cases[] = {
      {u"\\\\srv\\share", false}, {u"C:\\x", false},         {u"z:\\", false},
      {u"C:", true},              {u"C:x", true},            {u"\\\\", true},
      {u"\\x", true},             {u"x\\y", true},           {u"", true},
      {nullptr, true},            {u"C:/x", true},           {u"http://host/x", false},
      {u"HTTP://host", false},    {u"https://host/x", false}, {u"HTTPS://host", false},
      {u"Https://", false},       {u"http:/x", true},        {u"httpsx://host", true},
      {u"ftp://host", true},
  };
  for (const auto& [text, relative] : cases) EXPECT_EQ(IsRelativePath(text), relative) << Narrow(text);
}

TEST(PathHelpers, ResolveNameJoinsTheRootAndTheName) {
  // The root is given without a final backslash, and one has to appear between it and the name.
  // For the root "C:\" none may be added, or the result would be "C:\\x\".
  const NAuxiliary::CAbsoluteFilePath root(u"C:\\Base");
  EXPECT_EQ(NAuxiliary::ResolveName(root, u".\\"), u"C:\\Base\\");
  EXPECT_EQ(NAuxiliary::ResolveName(root, u"sub\\"), u"C:\\Base\\sub\\");
  EXPECT_EQ(NAuxiliary::ResolveName(root, u"a.txt"), u"C:\\Base\\a.txt");
  EXPECT_EQ(NAuxiliary::ResolveName(root, u""), u"C:\\Base\\");
  EXPECT_EQ(NAuxiliary::ResolveName(NAuxiliary::CAbsoluteFilePath(u"C:\\"), u"x\\"), u"C:\\x\\");
}

// Creates an empty file, or empties an existing one. The share mode is 0, so the handle has to be
// closed before the file can be opened elsewhere.
bool MakeFile(const char16_t* path) {
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

TEST(PathHelpers, EntryTypesOfRealEntries) {
  // CreateDirectoryW makes one level and fails for a folder that exists, so the parent comes first
  // and the test needs a drive without C:\Base.
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Base", nullptr));
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Base\\Sub", nullptr));
  ASSERT_TRUE(MakeFile(u"C:\\Base\\plain.txt"));
  ASSERT_TRUE(MakeFile(u"C:\\Base\\locked.txt"));
  ASSERT_TRUE(SetFileAttributesW(u"C:\\Base\\locked.txt", FILE_ATTRIBUTE_READONLY));
  using namespace NAuxiliary;
  // A final backslash does not change the answer for a file, and a missing parent folder still
  // counts as missing. An absent drive is missing too, but a share that does not answer or a name
  // with a wildcard is unreadable. The Q: and \\srv rows depend on neither existing where the test
  // runs.
  const std::pair<const char16_t*, int> cases[] = {
      {u"C:\\Base", ENTRY_FOLDER},          {u"C:\\Base\\", ENTRY_FOLDER},
      {u"c:\\base\\SUB\\", ENTRY_FOLDER},   {u"C:\\", ENTRY_FOLDER},
      {u"C:\\Base\\plain.txt", ENTRY_FILE}, {u"C:\\Base\\plain.txt\\", ENTRY_FILE},
      {u"C:\\Base\\LOCKED.TXT", ENTRY_READONLY_FILE},
      {u"C:\\Base\\none", ENTRY_MISSING},   {u"C:\\Base\\none\\deeper\\", ENTRY_MISSING},
      {u"Q:\\x", ENTRY_MISSING},            {u"\\\\srv\\share\\", ENTRY_UNREADABLE},
      {u"C:\\Base\\a*b", ENTRY_UNREADABLE},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(GetEntryType(path), type) << Narrow(path);

  const CAbsoluteFilePath root(u"C:\\Base\\");
  EXPECT_EQ(GetEntryType(root, u".\\"), ENTRY_FOLDER);
  EXPECT_EQ(GetEntryType(root, u"Sub\\"), ENTRY_FOLDER);
  EXPECT_EQ(GetEntryType(root, u"plain.txt\\"), ENTRY_FILE);
  EXPECT_EQ(GetEntryType(root, u"gone\\"), ENTRY_MISSING);
}


TEST(PathHelpers, PartsOfAPath) {
  struct Case {
    const char16_t* path;
    const char16_t* file;
    const char16_t* folder;
    // The expected text of AppendBackslashIfNone, which looks for a backslash anywhere and not
    // just at the end: "C:\a\b.txt" stays as it is, while "abc" and "a/b" get one.
    const char16_t* appended;
  };
  // File and folder are split at the last backslash, which belongs to neither part. A slash does
  // not split, so "a/b" is all file name.
  const Case cases[] = {
      {u"C:\\a\\b.txt", u"b.txt", u"C:\\a", u"C:\\a\\b.txt"},
      {u"abc", u"abc", u"", u"abc\\"},
      {u"C:\\a\\", u"", u"C:\\a", u"C:\\a\\"},
      {u"\\x", u"x", u"", u"\\x"},
      {u"a/b", u"a/b", u"", u"a/b\\"},
      {u"", u"", u"", u"\\"},
      {u"\\\\srv\\share\\f", u"f", u"\\\\srv\\share", u"\\\\srv\\share\\f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.path));
    const CBstr path(c.path);
    EXPECT_EQ(kxtest::Text(GetFileNameFromPath(path)), c.file);
    EXPECT_EQ(kxtest::Text(GetFolderFromPath(path)), c.folder);
    EXPECT_EQ(kxtest::Text(AppendBackslashIfNone(path)), c.appended);
  }
}

TEST(PathHelpers, SafeFolderNames) {
  // A replaced character becomes its code in two hexadecimal digits: '?' is 3F, so "a?b" turns
  // into "a3Fb". Backslashes are kept, and so is the colon after the drive letter as long as the
  // rest of the path is valid.
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"a?b", u"a3Fb"},
      {u"ab:c", u"ab3Ac"},
      {u"C:\\x", u"C:\\x"},
      {u"\\\\srv\\share", u"\\\\srv\\share"},
      {u"C:\\x?y", u"C3A\\x3Fy"},                      // not a valid path: every colon goes too
      {u"C:\\a\\\\b", u"C3A\\a\\\\b"},                 // a doubled backslash after the start
      {u"/:*?\"<>|", u"2F3A2A3F223C3E7C"},
      {u"plain name", u"plain name"},
      {u"x", u"x"},
      {u"", u""},
      {u"\u00e9\uff1f?", u"\u00e9\uff1f3F"},         // only the eight characters themselves
  };
  for (const auto& [name, safe] : cases) EXPECT_EQ(kxtest::Text(MakeSafeFolderName(CBstr(name))), safe) << Narrow(name);
}

bool IsFolder(const char16_t* path) {
  const DWORD attributes = GetFileAttributesW(path);
  // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit included, so without the first
  // test a missing path would pass as a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(PathHelpers, CreateFolderPathMakesEachMissingLevel) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Top", nullptr));
  // One call has to make both One and Two, and the doubled backslash at the end must not count as
  // a further, nameless level.
  EXPECT_TRUE(CreateFolderPath(CBstr(u"C:\\Top\\One\\Two\\\\")));
  EXPECT_TRUE(IsFolder(u"C:\\Top\\One"));
  EXPECT_TRUE(IsFolder(u"C:\\Top\\One\\Two"));
}

TEST(PathHelpers, CreateFolderPathOfAnExistingFolderCreatesNothing) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\There", nullptr));
  for (const char16_t* path : {u"C:\\There", u"C:\\There\\", u"c:\\THERE"}) {
    SetLastError(0);
    EXPECT_TRUE(CreateFolderPath(CBstr(path))) << Narrow(path);
    // A creation attempt would have left ERROR_ALREADY_EXISTS.
    EXPECT_EQ(GetLastError(), 0u) << Narrow(path);
  }
}

TEST(PathHelpers, CreateFolderPathAnswersTheLastCreation) {
  ASSERT_TRUE(MakeFile(u"C:\\Blocker"));
  // The parent is a file, so Below cannot be created. The second call shows that a file already
  // bearing the wanted name is not taken for an existing folder.
  EXPECT_FALSE(CreateFolderPath(CBstr(u"C:\\Blocker\\Below")));
  EXPECT_FALSE(IsFolder(u"C:\\Blocker\\Below"));
  EXPECT_FALSE(CreateFolderPath(CBstr(u"C:\\Blocker")));
}

}  // namespace
