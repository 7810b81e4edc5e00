// CIniFile over real files in the test's platform root.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kx/codepage.h"
#include "kx/files.h"
#include "kx/handle.h"
#include "runtime/ini/ini_file.h"
#include "support/string_text.h"

namespace {

const WCHAR kPath[] = u"C:\\config\\client.ini";

// The ASSERT macros need a void function and leave just this helper, so the calling test carries
// on after a failure here. CREATE_ALWAYS empties an existing file, which lets tests write the same
// path repeatedly.
void WriteFileBytes(const WCHAR* path, const std::string& bytes) {
  // The result is ignored because the call also fails when the folder already exists; a folder
  // that is really missing shows up in the CreateFileW check.
  CreateDirectoryW(u"C:\\config", nullptr);
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  ASSERT_EQ(written, bytes.size());
  CloseHandle(file);
}

std::string ReadFileBytes(const WCHAR* path) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  // The marker text makes a failed open visible in the comparison, where an empty string would
  // look like an empty file.
  if (file == INVALID_HANDLE_VALUE) return "<cannot open>";
  std::string bytes;
  char buffer[512];
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0) bytes.append(buffer, read);
  CloseHandle(file);
  return bytes;
}


// Every section and key as "[section] key=value" lines, in map order, with the stored spelling.
std::vector<std::string> Dump(const CIniFile& ini) {
  std::vector<std::string> lines;
  for (const auto& [section, keys] : ini.GetSections()) {
    // A section without keys gets a line of its own, otherwise it could not be told from a section
    // that was not stored.
    if (keys.empty()) lines.push_back("[" + kxtest::Utf8(section) + "]");
    for (const auto& [key, value] : keys)
      lines.push_back("[" + kxtest::Utf8(section) + "] " + kxtest::Utf8(key) + "=" + kxtest::Utf8(value));
  }
  return lines;
}

// Each call loads into a new CIniFile, because a load keeps sections it does not read and one case
// would leak into the next.
std::vector<std::string> LoadText(const std::string& bytes) {
  WriteFileBytes(kPath, bytes);
  CIniFile ini;
  EXPECT_TRUE(ini.Load(kPath));
  return Dump(ini);
}

using Lines = std::vector<std::string>;

TEST(IniFile, ReadsFilesLineByLine) {
  const struct {
    const char* what;
    // This is a std::string and not a char pointer because one case has a NUL byte in the middle,
    // and the bytes behind it must reach the file too.
    std::string text;
    // A repeated header replaces the keys gathered before: [A] with x and then [a] with y leaves y
    // alone, under the spelling A. Comments are cut before headers are looked for, so ;[T] opens
    // nothing. A line such as [S]k=1 is used twice, once as a header and once as a key named [S]k.
    Lines expected;
  } cases[] = {
      {"sections merge by name, the last block wins, the first spelling stays",
       "[A]\nx = 1 ; note\n[a]\ny=2\n", {"[A] y=2"}},
      {"a comment cuts the value", "[S]\nkey=va;lue\n", {"[S] key=va"}},
      {"a header keeps its blanks", "[ Sec ]\nk=v\n[Sec]\nk=w\n", {"[ Sec ] k=v", "[Sec] k=w"}},
      {"keys before the first header are dropped", "early=1\n[S]\nlate=2\n", {"[S] late=2"}},
      {"a repeated key keeps its last value", "[S]\nk=1\nK=2\n", {"[S] k=2"}},
      {"keys and values are trimmed; '=' may occur in a value",
       "[S]\n  key \t=  some value  \nurl=http://h/x?a=b\n", {"[S] key=some value", "[S] url=http://h/x?a=b"}},
      {"empty key and empty value", "[S]\n=v\nk=\n", {"[S] =v", "[S] k="}},
      {"the name runs from the first '[' to the last ']'", "x[a]b]c\nk=1\n", {"[a]b] k=1"}},
      {"a ']' before the '[' opens nothing", "[S]\n]x[\nk=1\n", {"[S] k=1"}},
      {"a line may open a section and set a key", "[S]k=1\n", {"[S] [S]k=1"}},
      {"a commented header is no header", "[S]\n;[T]\nk=1\n", {"[S] k=1"}},
      {"an empty header name drops its keys", "[S]\nk=1\n[]\nlost=1\n", {"[S] k=1"}},
      {"a header without keys is stored empty", "[S]\n[T]\nk=1\n", {"[S]", "[T] k=1"}},
      {"CRLF line ends", "[S]\r\nk=1\r\nm=2\r\n", {"[S] k=1", "[S] m=2"}},
      {"no line end after the last line", "[S]\nk=1", {"[S] k=1"}},
      {"a UTF-8 byte-order mark is skipped", "\xEF\xBB\xBF[S]\nk=1\n", {"[S] k=1"}},
      {"UTF-8 text", "[Stra\xC3\x9F" "e]\nn\xC3\xA4me=\xE2\x82\xAC 5\n", {"[Stra\xC3\x9F" "e] n\xC3\xA4me=\xE2\x82\xAC 5"}},
      {"a NUL byte ends its line", std::string("[S]\na=1") + '\0' + "junk=2\nb=2\n", {"[S] a=1", "[S] b=2"}},
      {"comments and blank lines only", "; nothing\n\n   \n;[S]\n", {}},
      {"an empty file", "", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(LoadText(c.text), c.expected) << c.what;
}

TEST(IniFile, SectionAndKeyNamesIgnoreCase) {
  WriteFileBytes(kPath, "[Tarn-Config]\nCacheFolder=C:\\cache\n");
  CIniFile ini;
  ASSERT_TRUE(ini.Load(kPath));
  EXPECT_TRUE(ini.HasSection(u"tarn-config"));
  EXPECT_TRUE(ini.HasSection(u"TARN-CONFIG"));
  EXPECT_FALSE(ini.HasSection(u"Tarn"));
  EXPECT_EQ(kxtest::Utf8(ini.GetValue(u"TARN-config", u"cachefolder")), "C:\\cache");
}

// A lookup of a missing section or key gives an empty text and leaves the maps alone, unlike
// Section(), which creates what it does not find.
TEST(IniFile, GetValueNeverAdds) {
  WriteFileBytes(kPath, "[S]\nk=1\n");
  CIniFile ini;
  ASSERT_TRUE(ini.Load(kPath));
  EXPECT_TRUE(ini.GetValue(u"Missing", u"k").IsEmpty());
  EXPECT_TRUE(ini.GetValue(u"S", u"missing").IsEmpty());
  EXPECT_FALSE(ini.HasSection(u"Missing"));
  EXPECT_EQ(Dump(ini), Lines{"[S] k=1"});
}

// The one-argument GetValue searches the current section, which is the last one a load opened.
// Here that is B, so b is found and a, which stands in A, is not.
TEST(IniFile, SingleKeyLookupUsesTheLastSectionRead) {
  WriteFileBytes(kPath, "[A]\na=1\n[B]\nb=2\n");
  CIniFile ini;
  EXPECT_TRUE(ini.GetValue(u"b").IsEmpty());  // no current section yet
  ASSERT_TRUE(ini.Load(kPath));
  EXPECT_EQ(kxtest::Utf8(ini.GetValue(u"B")), "2");
  EXPECT_TRUE(ini.GetValue(u"a").IsEmpty());
}

TEST(IniFile, ValuesSetInMemoryAreNeverWrittenBack) {
  const std::string text = "[S]\nk=1\n";
  WriteFileBytes(kPath, text);
  CIniFile ini;
  ASSERT_TRUE(ini.Load(kPath));
  // Names are matched without case, so this reaches the loaded S and k and overwrites the value
  // while the stored spelling stays as the file had it.
  ini.Section(u"s")[u"K"] = u"changed";
  ini.Section(u"New")[u"added"] = u"5";
  // Indexing a new key inserts it with an empty value, and the dump below shows it as empty=.
  CBstr& created = ini.Section(u"Other")[u"empty"];
  EXPECT_TRUE(created.IsEmpty());
  EXPECT_EQ(Dump(ini), (Lines{"[New] added=5", "[Other] empty=", "[S] k=changed"}));
  EXPECT_EQ(kxtest::Utf8(ini.GetValue(u"new", u"ADDED")), "5");
  EXPECT_EQ(ReadFileBytes(kPath), text);
}

TEST(IniFile, MissingFileLeavesEverythingAsItWas) {
  WriteFileBytes(kPath, "[A]\na=1\n[B]\nb=2\n");
  CIniFile ini;
  ASSERT_TRUE(ini.Load(kPath));
  EXPECT_FALSE(ini.Load(u"C:\\config\\absent.ini"));
  EXPECT_FALSE(ini.Load(u"C:\\no-such-folder\\client.ini"));
  EXPECT_FALSE(ini.Load(nullptr));
  EXPECT_EQ(Dump(ini), (Lines{"[A] a=1", "[B] b=2"}));
  // The current section survives the failed loads as well: b is still found without naming B.
  EXPECT_EQ(kxtest::Utf8(ini.GetValue(u"b")), "2");
}

// Reading [b] throws away the old keys of B, so b=2 is gone, while A, which the second file does
// not mention, stays. The line orphan=1 stands before the first header and is dropped; it does not
// fall into the section that was current after the first load.
TEST(IniFile, ALaterLoadReplacesOnlyTheSectionsItReads) {
  CIniFile ini;
  WriteFileBytes(kPath, "[A]\na=1\n[B]\nb=2\n");
  ASSERT_TRUE(ini.Load(kPath));
  WriteFileBytes(u"C:\\config\\second.ini", "orphan=1\n[b]\nc=3\n");
  ASSERT_TRUE(ini.Load(u"C:\\config\\second.ini"));
  EXPECT_EQ(Dump(ini), (Lines{"[A] a=1", "[B] c=3"}));
}

TEST(IniFile, PathsInEveryFormTheFileLayerServes) {
  WriteFileBytes(kPath, "[S]\nk=1\n");
  WCHAR temp[MAX_PATH];
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  // GetTempPathW ends its result with a backslash, so the file name can be appended directly. The
  // table below keeps a pointer into this string, which therefore has to outlive the loop.
  std::u16string in_temp = std::u16string(temp) + u"t.ini";
  WriteFileBytes(in_temp.c_str(), "[T]\nk=2\n");
  const struct {
    const WCHAR* path;
    const char* section;
    const char* value;
  } cases[] = {
      {kPath, "S", "1"},
      {u"c:/config/CLIENT.INI", "S", "1"},  // other separator, other case
      {in_temp.c_str(), "T", "2"},
  };
  for (const auto& c : cases) {
    CIniFile ini;
    ASSERT_TRUE(ini.Load(c.path)) << KxToUtf8(c.path);
    std::u16string section = KxFromUtf8(c.section);
    EXPECT_EQ(kxtest::Utf8(ini.GetValue(section.c_str(), u"k")), c.value) << KxToUtf8(c.path);
  }
}

TEST(IniFile, OverlongLineIsCutAndReadingGoesOn) {
  // The value is cut where the line reaches 2047 bytes; the rest of that line is dropped and
  // the lines after it are still read.
  std::string text = "[S]\nlong=" + std::string(3000, 'v') + ";x=1\nafter=2\n[T]\nk=3\n";
  WriteFileBytes(kPath, text);
  CIniFile ini;
  ASSERT_TRUE(ini.Load(kPath));
  // The key and its '=' take 5 of the 2047 bytes, leaving 2042 of the 3000 v characters.
  EXPECT_EQ(ini.GetValue(u"S", u"long").GetLength(), 2047 - 5);
  EXPECT_TRUE(ini.GetValue(u"S", u"x").IsEmpty());
  // Finding this key shows that the unread rest of the long line was skipped up to its line end
  // and the next line was not swallowed.
  EXPECT_EQ(kxtest::Utf8(ini.GetValue(u"S", u"after")), "2");
  EXPECT_EQ(kxtest::Utf8(ini.GetValue(u"T", u"k")), "3");
}

TEST(IniFile, OverlongLineNeverSplitsACharacter) {
  // "k=" and 1022 two-byte characters put the 2047-byte limit in the middle of the last one.
  std::string text = "[S]\nk=";
  for (int i = 0; i < 1100; ++i) text += "\xC3\xA9";
  WriteFileBytes(kPath, text + "\n");
  CIniFile ini;
  ASSERT_TRUE(ini.Load(kPath));
  CBstr value = ini.GetValue(u"S", u"k");
  // The key and '=' take 2 bytes and 1022 characters take 2044, together 2046. Byte 2047 would be
  // the first half of another character, so the cut falls back to 2046.
  EXPECT_EQ(value.GetLength(), 1022);
  // U+FFFD is what decoding usually puts in place of a broken UTF-8 sequence, so its absence shows
  // that no half character was kept.
  EXPECT_EQ(value.Find(u'\xFFFD'), -1);
}

// The file comes to about 39,000 bytes. A line lost or torn at the border between two reads would
// change the key count or one of the values, each of which is 7 times its key's number: key1234
// must hold 8638.
TEST(IniFile, LongFileAcrossManyReads) {
  std::string text = "[S]\n";
  for (int i = 0; i < 3000; ++i) text += "key" + std::to_string(i) + "=" + std::to_string(i * 7) + "\n";
  WriteFileBytes(kPath, text);
  CIniFile ini;
  ASSERT_TRUE(ini.Load(kPath));
  EXPECT_EQ(ini.GetSections().at(CBstr(u"S")).size(), 3000u);
  EXPECT_EQ(kxtest::Utf8(ini.GetValue(u"S", u"key2999")), std::to_string(2999 * 7));
  EXPECT_EQ(kxtest::Utf8(ini.GetValue(u"S", u"key1234")), std::to_string(1234 * 7));
}

}  // namespace
