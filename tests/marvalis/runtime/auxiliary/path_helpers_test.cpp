// The helpers on plain path texts and the entry types of real files and folders.
#include "runtime/auxiliary/path_helpers.h"

#include <gtest/gtest.h>

#include "kx/codepage.h"
#include "kx/files.h"
#include "runtime/auxiliary/file_path.h"

namespace {

std::string Narrow(const char16_t* text) { return text ? KxToUtf8(text) : "(null)"; }

TEST(PathHelpers, IsPathInFolder) {
  struct Case {
    const char16_t* path;
    const char16_t* folder;
    bool inside;
  };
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
  const NAuxiliary::CAbsoluteFilePath root(u"C:\\Base");
  EXPECT_EQ(NAuxiliary::ResolveName(root, u".\\"), u"C:\\Base\\");
  EXPECT_EQ(NAuxiliary::ResolveName(root, u"sub\\"), u"C:\\Base\\sub\\");
  EXPECT_EQ(NAuxiliary::ResolveName(root, u"a.txt"), u"C:\\Base\\a.txt");
  EXPECT_EQ(NAuxiliary::ResolveName(root, u""), u"C:\\Base\\");
  EXPECT_EQ(NAuxiliary::ResolveName(NAuxiliary::CAbsoluteFilePath(u"C:\\"), u"x\\"), u"C:\\x\\");
}

bool MakeFile(const char16_t* path) {
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

TEST(PathHelpers, EntryTypesOfRealEntries) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Base", nullptr));
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Base\\Sub", nullptr));
  ASSERT_TRUE(MakeFile(u"C:\\Base\\plain.txt"));
  ASSERT_TRUE(MakeFile(u"C:\\Base\\locked.txt"));
  ASSERT_TRUE(SetFileAttributesW(u"C:\\Base\\locked.txt", FILE_ATTRIBUTE_READONLY));
  using namespace NAuxiliary;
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

}  // namespace
