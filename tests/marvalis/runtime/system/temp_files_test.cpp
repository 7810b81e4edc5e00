// Temporary folder, file names, GUID texts and the debugger trace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kx/debugout.h"
#include "kx/files.h"
#include "kx/guid.h"
#include "runtime/system/temp_files.h"
#include "support/seam_guard.h"

namespace {

// Checks the temporary folder, the two ways to get a temporary file name, the text form of new
// GUIDs and the debugger trace. GetTempFileName leaves an empty file behind, while
// MakeTempFileName only composes a path from folder, prefix, GUID and extension. This helper
// accepts the 36 characters between the braces of a GUID text, and both the file name test and the
// GUID test rely on it.
bool IsGuidBody(const std::u16string& text) {  // 8-4-4-4-12 hexadecimal digits
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    // Groups of 8, 4, 4, 4 and 12 digits put the dashes at 8, 8+5=13, 13+5=18 and 18+5=23.
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    // Rejects both a missing dash and a dash in the wrong place.
    if (dash != (text[i] == u'-')) return false;
    if (!dash && !iswxdigit(text[i])) return false;
  }
  return true;
}

}  // namespace

TEST(TempFilesTest, TempPathIsThePlatformsWithItsBackslash) {
  WCHAR expected[MAX_PATH] = {};
  ASSERT_GT(GetTempPathW(MAX_PATH, expected), 0u);
  const CBstr path = Global::GetTempPath();
  EXPECT_EQ(std::u16string(path.GetString()), expected);
  // Callers append a file name directly to this path, so it has to end in the separator.
  EXPECT_EQ(path[path.GetLength() - 1], u'\\');
}

TEST(TempFilesTest, TempFileNameCreatesAnEmptyFile) {
  const CBstr first = Global::GetTempFileName();
  const CBstr second = Global::GetTempFileName();
  ASSERT_FALSE(first.IsEmpty());
  // The two calls take no arguments, so the names must differ on their own.
  EXPECT_NE(std::u16string(first.GetString()), std::u16string(second.GetString()));
  const std::u16string folder = Global::GetTempPath().GetString();
  for (const CBstr& name : {first, second}) {
    const std::u16string text = name.GetString();
    // Searching backwards from position 0 can only match at the start, which makes this a prefix
    // test.
    EXPECT_EQ(text.rfind(folder + u"KxZ", 0), 0u) << KxHostPath(name);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExW(name, GetFileExInfoStandard, &data));
    EXPECT_EQ(data.nFileSizeLow, 0u);
  }
}

TEST(TempFilesTest, MakeTempFileNameJoinsPrefixGuidAndExtension) {
  const std::u16string folder = Global::GetTempPath().GetString();
  // A null prefix or extension behaves like an empty one. The dot is written in every row, even
  // with nothing after it.
  struct Case {
    const char16_t* prefix;
    const char16_t* extension;
    std::u16string start;
    std::u16string end;
  } cases[] = {
      {u"att_", u"txt", u"att_", u".txt"},
      {u"", u"zip", u"", u".zip"},
      {nullptr, nullptr, u"", u"."},
      {u"p", u"", u"p", u"."},  // the dot stays right after the GUID
  };
  for (const Case& c : cases) {
    const std::u16string name = Global::MakeTempFileName(c.prefix, c.extension).GetString();
    SCOPED_TRACE(KxHostPath(name.c_str()));
    ASSERT_EQ(name.rfind(folder + c.start, 0), 0u);
    // Checked before the cuts below, because substr throws when its start lies past the end.
    ASSERT_GE(name.size(), folder.size() + c.start.size() + 36 + c.end.size());
    EXPECT_EQ(name.substr(name.size() - c.end.size()), c.end);
    EXPECT_TRUE(IsGuidBody(name.substr(folder.size() + c.start.size(), 36)));
    EXPECT_EQ(GetFileAttributesW(name.c_str()), INVALID_FILE_ATTRIBUTES);  // no file is made
  }
  // Equal arguments still give different names, since each call uses a new GUID.
  EXPECT_NE(std::u16string(Global::MakeTempFileName(u"a", u"b").GetString()),
            std::u16string(Global::MakeTempFileName(u"a", u"b").GetString()));
}

TEST(TempFilesTest, NewGuidTextIsTheRegistryFormOfTheGuid) {
  GUID guid{};
  CBstr text;
  ASSERT_EQ(Global::NewGuidText(guid, text), S_OK);
  WCHAR expected[40] = {};
  // The count is 36 characters, two braces and the terminating null: 39, which fits the buffer of
  // 40.
  ASSERT_EQ(StringFromGUID2(guid, expected, 40), 39);
  EXPECT_EQ(std::u16string(text.GetString()), expected);
  EXPECT_EQ(text[0], u'{');
  // Skips the opening brace and stops before the closing one.
  EXPECT_TRUE(IsGuidBody(std::u16string(text.GetString()).substr(1, 36)));
}

TEST(TempFilesTest, DebugTraceTrimsAndCuts) {
  std::vector<std::u16string> lines;
  {
    // The sink lives only in this inner block, so the trace output is redirected for just these
    // two calls.
    kxtest::SeamGuard sink(&KxSetDebugOutputSink, [&](std::u16string_view text) { lines.emplace_back(text); });
    Global::DebugTrace(u"value %d of %s \r\n\t ", 7, u"eight");
    // 5000 characters come out as 4095: a long trace is cut and not dropped. The first call shows
    // that only trailing white space is removed, while inner spaces stay.
    Global::DebugTrace(u"%s", std::u16string(5000, u'x').c_str());
  }
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], u"value 7 of eight");
  EXPECT_EQ(lines[1], std::u16string(4095, u'x'));
}
