// File-information records: filling them from real files and paths, their two field-record forms
// (what each writes, reading back, 32-bit wire values), times and the changed-file test (modulo
// 2^32), folder creation, reading handles, index texts and the upload selection.
#include "runtime/auxiliary/file_info_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kx/clock.h"
#include "kx/codepage.h"
#include "kx/comutil.h"
#include "kx/files.h"
#include "kx/handle.h"
#include "kx/hresult.h"
#include "kx/oledate.h"
#include "runtime/auxiliary/file_info_record_bridge.h"
#include "runtime/auxiliary/file_info_record_helpers.h"
#include "runtime/auxiliary/file_info_record_time.h"
#include "runtime/auxiliary/file_info_record_upload.h"
#include "runtime/auxiliary/file_path.h"
#include "runtime/auxiliary/path_helpers.h"
#include "runtime/auxiliary/server_exception.h"
#include "runtime/records/cfrec.h"

using NAuxiliary::CAbsoluteFilePath;
using NAuxiliary::CFileInfo;
using NAuxiliary::CFRecFileInfoLong;
using NAuxiliary::CFRecFileInfoShort;
using NAuxiliary::CServerException;

namespace {

// The time from 1601-01-01, where FILETIME starts counting, to 1970-01-01, in units of 100
// nanoseconds.
constexpr int64_t kUnixEpochUnits = 116444736000000000;
constexpr int64_t kUnitsPerSecond = 10000000;

std::string Narrow(const std::u16string& text) { return KxToUtf8(text); }

FILETIME FileTimeOf(int64_t seconds, int64_t extra_units = 0) {
  // The sum is formed signed, so seconds before 1970 simply lower it; it stays positive for the
  // times used here. The two 32-bit halves then go into the FILETIME, the low one first.
  const uint64_t units = static_cast<uint64_t>(seconds * kUnitsPerSecond + kUnixEpochUnits + extra_units);
  return FILETIME{static_cast<DWORD>(units), static_cast<DWORD>(units >> 32)};
}

bool MakeFile(const char16_t* path, const std::string& content = "") {
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // Empty content skips WriteFile; written then stays 0, equals the size, and the file counts as
  // made.
  const bool ok = content.empty() || WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == content.size();
}

bool SetWriteTime(const char16_t* path, const FILETIME& time) {
  // OPEN_EXISTING makes a missing file an error instead of creating it. The null pointers passed
  // to SetFileTime leave the creation and access times alone.
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool ok = SetFileTime(file, nullptr, nullptr, &time);
  CloseHandle(file);
  return ok;
}

// The record as one comparable line: "name|size|p2|time|flags|code|text|index".
std::string Describe(const CFileInfo& r) {
  // The size is printed unsigned, p2 and the time signed, flags and error code in hexadecimal.
  // Name and error text stay outside the buffer because their lengths are not bounded; the numbers
  // fit well within it.
  char numbers[160];
  std::snprintf(numbers, sizeof numbers, "|%u|%d|%lld|%X|%X|", static_cast<unsigned>(r.size), r.p2,
                static_cast<long long>(r.time), static_cast<unsigned>(r.flags), static_cast<unsigned>(r.error_code));
  return Narrow(r.name) + numbers + Narrow(r.error_text) + "|" + std::to_string(r.filter_index);
}

// The attributes of a written record as "KEY=value" lines, in order.
std::vector<std::string> Attributes(CFRec& frec) {
  // The items keep the order in which they stand in the record, so the tests below fix the order
  // of the keys and not just their values.
  std::vector<std::string> items;
  for (int i = 0; i < frec.GetNumberOfAttributes(); ++i)
    items.push_back(Narrow(frec.GetAttributeName(i)) + "=" + Narrow(frec.GetValuePos(i)));
  return items;
}

CFileInfo Record(const char16_t* name, LONG index, DWORD flags, DWORD size, int64_t time, LONG p2) {
  CFileInfo record;
  record.Set(name, index, flags, size, time, p2);
  return record;
}

// C:\Base holds data.bin (five bytes), ro.txt (read-only) and sub\.
class FileInfoRecordTest : public testing::Test {
 protected:
  // The read-only attribute comes last, since the file could not be opened for writing after it.
  // The write time of data.bin is pinned because later tests compare against 1000000000; ro.txt
  // and sub keep the time at which they were made.
  void SetUp() override {
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Base", nullptr));
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Base\\sub", nullptr));
    ASSERT_TRUE(MakeFile(u"C:\\Base\\data.bin", "12345"));
    ASSERT_TRUE(MakeFile(u"C:\\Base\\ro.txt", "r"));
    ASSERT_TRUE(SetWriteTime(u"C:\\Base\\data.bin", FileTimeOf(1000000000)));
    ASSERT_TRUE(SetFileAttributesW(u"C:\\Base\\ro.txt", FILE_ATTRIBUTE_READONLY));
  }

  // Fills a record from the directory entry, so the name is the bare entry name and not the path;
  // the filter index is fixed at 7. A failed search is noted without stopping, as ASSERT cannot be
  // used in a function that returns a value, and the record then comes from zeroed data.
  static CFileInfo FromDisk(const char16_t* path, DWORD caller_flags) {
    WIN32_FIND_DATAW data{};
    HANDLE search = FindFirstFileW(path, &data);
    EXPECT_NE(search, INVALID_HANDLE_VALUE) << Narrow(path);
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
    CFileInfo record;
    record.SetFromFindData(data, 7, caller_flags);
    return record;
  }
};

// ---- the record itself ----

TEST(FileInfoRecord, SetKeepsValuesAndDropsTheNewMarkOnFolders) {
  // 0x01 marks a folder, and Set drops 0x40 when it is present: 0x41 becomes 1 and 0x45 becomes 5,
  // while 0x40 alone stays.
  const struct {
    DWORD given;
    const char* expected;
  } cases[] = {{0x41, "n|9|11|-5|1|0||3"},
               {0x40, "n|9|11|-5|40|0||3"},
               {0x45, "n|9|11|-5|5|0||3"},
               {0x02, "n|9|11|-5|2|0||3"},
               {0x00, "n|9|11|-5|0|0||3"}};
  for (const auto& c : cases) {
    CFileInfo record;
    record.SetError(E_FAIL, u"old");  // Set starts without an error
    record.Set(u"n", 3, c.given, 9, -5, 11);
    EXPECT_EQ(Describe(record), c.expected) << std::hex << c.given;
  }
}

TEST(FileInfoRecord, ClearEmptiesEverything) {
  CFileInfo record = Record(u"x", 4, 0x05, 10, 20, 30);
  record.SetError(E_FAIL, u"bad");
  record.Clear();
  EXPECT_EQ(Describe(record), "|0|0|0|0|0||0");
}

TEST(FileInfoRecord, SetErrorNeverTurnsADescribedFailureIntoSuccess) {
  // A text with code 0 would describe a failure that reads as success, so the code becomes E_FAIL.
  // Without a text 0 stays 0, a null text is stored as an empty one, and a failure code is kept
  // with or without a text.
  const struct {
    HRESULT code;
    const char16_t* text;
    HRESULT kept;
  } cases[] = {{0, u"x", E_FAIL}, {0, u"", 0}, {0, nullptr, 0}, {E_INVALIDARG, u"", E_INVALIDARG},
               {E_ACCESSDENIED, u"denied", E_ACCESSDENIED}};
  for (const auto& c : cases) {
    CFileInfo record;
    record.SetError(c.code, c.text);
    EXPECT_EQ(record.error_code, c.kept);
    EXPECT_EQ(record.error_text, c.text ? c.text : u"");
  }
}

TEST_F(FileInfoRecordTest, FromDirectoryEntries) {
  const CFileInfo data = FromDisk(u"C:\\Base\\data.bin", 0x04);
  EXPECT_EQ(Describe(data), "data.bin|5|0|1000000000|4|0||7");
  // A read-only file gets its flag beside the caller's bits; a folder never gets it.
  EXPECT_EQ(FromDisk(u"C:\\Base\\ro.txt", 0x20).flags, 0x22u);
  EXPECT_EQ(FromDisk(u"C:\\Base\\sub", 0x04).flags, 0x05u);
  EXPECT_EQ(FromDisk(u"C:\\Base\\sub", 0x41).flags, 0x01u);
  EXPECT_EQ(FromDisk(u"C:\\Base\\data.bin", 0x40).flags, 0x40u);
}

TEST_F(FileInfoRecordTest, FromDiskTheTimeKeepsItsLow32BitsUnsigned) {
  // 2040 lies past the signed 32-bit range; 1969 before the epoch.
  const struct {
    int64_t seconds;
    int64_t expected;
  } cases[] = {{2208988800, 2208988800}, {-1, 0xFFFFFFFF}, {0, 0}};
  for (const auto& c : cases) {
    ASSERT_TRUE(SetWriteTime(u"C:\\Base\\data.bin", FileTimeOf(c.seconds)));
    EXPECT_EQ(FromDisk(u"C:\\Base\\data.bin", 0).time, c.expected) << c.seconds;
  }
}

TEST_F(FileInfoRecordTest, FromPath) {
  const CAbsoluteFilePath base(u"C:\\Base");
  CFileInfo record;
  ASSERT_TRUE(record.SetFromPath(base, 2, u"data.bin", 0x20));
  EXPECT_EQ(Describe(record), "data.bin|5|0|1000000000|20|0||2");
  ASSERT_TRUE(record.SetFromPath(base, 1, u"sub\\", 0x40));
  // Only name, size and p2 are compared, since the folder's write time is whatever the clock gave.
  // In the flags, the folder bit found on disk pushes out the 0x40 passed in.
  EXPECT_EQ(Describe(record).substr(0, 8), "sub\\|0|0");
  EXPECT_EQ(record.flags, 0x01u);
  // The base folder itself, found on disk and named as given.
  ASSERT_TRUE(record.SetFromPath(base, 0, u".\\", 0x20));
  EXPECT_EQ(record.name, u".\\");
  EXPECT_EQ(record.flags, 0x21u);
  // A missing entry, or a pattern, leaves the record as it was.
  const std::string before = Describe(record);
  EXPECT_FALSE(record.SetFromPath(base, 5, u"missing.txt", 0));
  // The pattern would match data.bin if it reached the directory search, so it has to be refused
  // before that.
  EXPECT_FALSE(record.SetFromPath(base, 5, u"*.bin", 0));
  EXPECT_EQ(Describe(record), before);
  // A path that resolves to no more than the root's own part names the root: a folder record.
  CFileInfo root;
  // FindFirstFile has no entry for a drive root, so size and time are 0. The flags follow the
  // usual rule: 0x44 gains 0x01 and loses 0x40, which gives 5.
  ASSERT_TRUE(root.SetFromPath(CAbsoluteFilePath(u"C:\\"), 3, u"", 0x44));
  EXPECT_EQ(Describe(root), "|0|0|0|5|0||3");
}

// ---- field-record forms ----

TEST(FileInfoBridge, WhatEachFormWrites) {
  CFileInfo erred = Record(u"e.txt", 1, 0x04, 12, 100, 0);
  erred.SetError(E_ACCESSDENIED, u"denied");
  // N is the name, F the flags in decimal, F2 the filter index, D the time, S the size, E and E2
  // the error code and text. A folder is written without S and P2 even when the record holds
  // values, here 12 and 9. For files P2 is left out when it is 0, and so are E and E2 when there
  // is no error.
  const struct {
    const char* label;
    bool long_form;
    CFileInfo record;
    std::vector<std::string> expected;
  } cases[] = {
      {"short file", false, Record(u"a.txt", 2, 0x04, 12, 100, 9), {"N=a.txt", "F=4", "F2=2"}},
      {"long file", true, Record(u"a.txt", 2, 0x04, 12, 100, 9), {"N=a.txt", "F=4", "D=100", "F2=2", "S=12", "P2=9"}},
      {"long file without P2", true, Record(u"a.txt", 0, 0, 12, 100, 0), {"N=a.txt", "F=0", "D=100", "F2=0", "S=12"}},
      {"long folder", true, Record(u"dir", 0, 0x05, 12, 100, 9), {"N=dir", "F=5", "D=100", "F2=0"}},
      {"long error", true, erred, {"N=e.txt", "F=4", "D=100", "F2=1", "S=12", "E=-2147024891", "E2=denied"}},
      // 32-bit wire values: the sizes and times beyond 2^31 are written signed.
      {"long wire", true, Record(u"big", 0, 0, 0xFFFFFFFF, 0x80000001, 0), {"N=big", "F=0", "D=-2147483647", "F2=0", "S=-1"}},
  };
  // The error code 0x80070005 goes out as 2147942405 - 2^32 = -2147024891, by the same signed
  // 32-bit rule as sizes and times.
  for (const auto& c : cases) {
    CFRec frec;
    if (c.long_form)
      CFRecFileInfoLong().FRecFromFileInfo(frec, c.record);
    else
      CFRecFileInfoShort().FRecFromFileInfo(frec, c.record);
    EXPECT_EQ(Attributes(frec), c.expected) << c.label;
  }
}

TEST(FileInfoBridge, EnteredFolders) {
  // 33 is 0x21 in decimal. The children go in as one ready text under I, after the folder's own
  // attributes; the long form differs only by D, as a folder has no S.
  const CFileInfo folder = Record(u"dir", 3, 0x21, 0, 77, 0);
  CFRec shorter;
  CFRecFileInfoShort().FRecMakeEntered(shorter, folder, u"{children}");
  EXPECT_EQ(Attributes(shorter), (std::vector<std::string>{"N=dir", "F=33", "F2=3", "I={children}"}));
  CFRec longer;
  CFRecFileInfoLong().FRecMakeEntered(longer, folder, u"{children}");
  EXPECT_EQ(Attributes(longer), (std::vector<std::string>{"N=dir", "F=33", "D=77", "F2=3", "I={children}"}));

  // Without children nothing is written and the failure names the folder.
  const struct {
    // The table owns the two bridges; each is deleted at the end of its round.
    const NAuxiliary::IFRecFileInfoBridge* bridge;
    const char* source;
  } bridges[] = {{new CFRecFileInfoShort, "CFRecFileInfoShort::FRecMakeEntered"},
                 {new CFRecFileInfoLong, "CFRecFileInfoLong::FRecMakeEntered"}};
  for (const auto& b : bridges) {
    for (const char16_t* children : {u"", static_cast<const char16_t*>(nullptr)}) {
      CFRec frec;
      try {
        b.bridge->FRecMakeEntered(frec, folder, children);
        ADD_FAILURE() << b.source << " accepted an empty children list";
      } catch (const CServerException& error) {
        EXPECT_EQ(error.Code(), E_INVALIDARG);
        EXPECT_STREQ(error.Source(), b.source);
        EXPECT_EQ(std::u16string(error.GetText()), u"The children list is empty for the folder 'dir'");
      }
      // The children are checked before anything is written, so a caller that catches the
      // exception still has an empty record.
      EXPECT_EQ(frec.GetNumberOfAttributes(), 0) << b.source;
    }
    delete b.bridge;
  }
}

TEST(FileInfoBridge, RecordsReadBackAsTheyWereWritten) {
  CFileInfo erred = Record(u"e.txt", 1, 0x06, 12, -100, 3);
  erred.SetError(E_ACCESSDENIED, u"denied");
  const CFileInfo records[] = {
      Record(u"plain.txt", 0, 0x04, 5, 1000000000, 0),
      Record(u"marked", 4, 0x4C, 1, 2, 77),
      Record(u"folder", 2, 0x21, 0, 3, 0),
      Record(u"big.iso", 1, 0, 0xFFFFFFFF, -2147483647, -8),  // beyond 2^31: same 32 bits back
      erred,
  };
  // A full trip through text: write, take the record string, parse it anew and read it into a
  // fresh record. The folder compares equal only because its size and p2 are 0, which the form
  // does not carry for folders.
  for (const CFileInfo& written : records) {
    CFRec frec;
    CFRecFileInfoLong().FRecFromFileInfo(frec, written);
    CFRec read(frec.GetRecordString());
    ASSERT_EQ(read.ReadRecord(), 1);
    CFileInfo back;
    CFRecFileInfoLong().FRecMakeFileInfo(read, back);
    EXPECT_EQ(Describe(back), Describe(written));

    // The short form keeps name, flags and index only.
    CFRec shorter;
    CFRecFileInfoShort().FRecFromFileInfo(shorter, written);
    // The record starts full of nines, so the zeros expected for size, time and p2 show that
    // reading the short form resets what it does not carry. The error of e.txt is lost in this
    // form as well.
    CFileInfo brief = Record(u"old", 9, 9, 9, 9, 9);
    CFRecFileInfoShort().FRecMakeFileInfo(shorter, brief);
    EXPECT_EQ(Describe(brief), Describe(Record(written.name.c_str(), written.filter_index, written.flags, 0, 0, 0)));
  }
}

TEST(FileInfoBridge, ReadingWireValues) {
  const struct {
    std::vector<std::pair<const char16_t*, const char16_t*>> items;
    const char* expected;
  } cases[] = {
      // Absent numbers read as 0; a time is sign-extended; an unsigned text gives the same bits.
      {{{u"N", u"a"}}, "a|0|0|0|0|0||0"},
      {{{u"N", u"a"}, {u"D", u"-1"}, {u"S", u"4294967295"}}, "a|4294967295|0|-1|0|0||0"},
      {{{u"N", u"a"}, {u"D", u"4294967295"}, {u"S", u"-1"}}, "a|4294967295|0|-1|0|0||0"},
      {{{u"N", u"a"}, {u"D", u"2147483648"}, {u"F", u"65"}}, "a|0|0|-2147483648|1|0||0"},
      {{{u"N", u"a"}, {u"E", u"2147942405"}, {u"E2", u"denied"}}, "a|0|0|0|0|80070005|denied|0"},
      // An error text without a code is still a failure.
      {{{u"N", u"a"}, {u"E2", u"x"}}, "a|0|0|0|0|80004005|x|0"},
      {{{u"N", u"a"}, {u"F2", u"3"}, {u"P2", u"-4"}, {u"S", u"junk"}}, "a|0|-4|0|0|0||3"},
  };
  // Numbers are taken as 32-bit patterns: "4294967295" and "-1" mean the same, which the signed
  // time shows as -1 and the unsigned size as 4294967295. "junk" reads as 0. Flags of 65, which is
  // 0x41, come back as 1, by the same rule for folders as in Set.
  for (const auto& c : cases) {
    CFRec frec;
    for (const auto& [key, value] : c.items) frec.AddItem(key, value);
    CFileInfo record;
    CFRecFileInfoLong().FRecMakeFileInfo(frec, record);
    EXPECT_EQ(Describe(record), c.expected);
  }
}

TEST(FileInfoBridge, ANameIsRequired) {
  const struct {
    bool long_form;
    const char* source;
  } forms[] = {{false, "CFRecFileInfoShort::FRecMakeFileInfo"}, {true, "CFRecFileInfoLong::FRecMakeFileInfo"}};
  for (const auto& form : forms) {
    for (bool empty_name : {false, true}) {
      // A missing N and an empty one are the same failure with the same message. The name in the
      // caller's record survives, so the check comes before that field is replaced.
      CFRec frec;
      frec.AddItem(u"F", u"4");
      if (empty_name) frec.AddItem(u"N", u"");
      CFileInfo record = Record(u"kept", 1, 2, 3, 4, 5);
      try {
        if (form.long_form)
          CFRecFileInfoLong().FRecMakeFileInfo(frec, record);
        else
          CFRecFileInfoShort().FRecMakeFileInfo(frec, record);
        ADD_FAILURE() << form.source << " read a record without a name";
      } catch (const CServerException& error) {
        EXPECT_EQ(error.Code(), E_INVALIDARG);
        EXPECT_STREQ(error.Source(), form.source);
        EXPECT_EQ(std::u16string(error.GetText()), u"Attribute 'N' is missing");
      }
      EXPECT_EQ(record.name, u"kept");
    }
  }
}

// ---- times ----

TEST(FileInfoTime, FileTimeToSeconds) {
  // The count rounds down, not towards zero: a single unit before 1970 already gives second -1,
  // that is 0xFFFFFFFF. It is then cut to 32 bits, so 4294967303 seconds come out as 7 and can't
  // be told from the real 7.
  const struct {
    int64_t seconds;
    int64_t extra_units;
    DWORD expected;
  } cases[] = {
      {0, 0, 0},
      {1, 0, 1},
      {1, 5000000, 1},  // part seconds are dropped
      {1000000000, 9999999, 1000000000},
      {2208988800, 0, static_cast<DWORD>(2208988800)},  // 2040: past the signed range
      {4294967296 + 7, 0, 7},                           // 2106: only the low 32 bits
      {-1, 0, 0xFFFFFFFF},                              // before 1970 the count goes back from it
      {0, -1, 0xFFFFFFFF},
      {-86400, 0, static_cast<DWORD>(-86400)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NAuxiliary::FileTimeToSeconds(FileTimeOf(c.seconds, c.extra_units)), c.expected)
        << c.seconds << "+" << c.extra_units;
}

// The local date of a count, by the platform's own conversions.
DATE ExpectedLocalDate(int64_t seconds) {
  // A second way to the same value: shift to local time, split into calendar fields, turn these
  // into a DATE. The checks do not stop the test, so a failed conversion is reported here and may
  // show again as a wrong date.
  const FILETIME utc = FileTimeOf(seconds);
  FILETIME local{};
  SYSTEMTIME fields{};
  DATE date = 0;
  EXPECT_TRUE(FileTimeToLocalFileTime(&utc, &local));
  EXPECT_TRUE(FileTimeToSystemTime(&local, &fields));
  EXPECT_TRUE(SystemTimeToVariantTime(&fields, &date));
  return date;
}

TEST(FileInfoTime, TimeString2DATEGivesTheLocalDate) {
  const int64_t counts[] = {0, 1, 1000000000, 2208988800, 4102444799, -86400, -2209075200 /* 1899-12-29 */,
                            -2208988800 /* 1900-01-01 */, 253402214400 /* 9999-12-31 */};
  for (int64_t seconds : counts) EXPECT_NEAR(NAuxiliary::TimeString2DATE(seconds), ExpectedLocalDate(seconds), 1e-9) << seconds;
  // Day 0 counts as such in any time zone within a day of UTC.
  EXPECT_NEAR(NAuxiliary::TimeString2DATE(0), 25569.0, 1.0);
}

TEST(FileInfoTime, TimeString2DATERefusesWhatTheCalendarCannotHold) {
  const struct {
    int64_t seconds;
    const char16_t* message_start;
  } cases[] = {
      {253402300800 + 2 * 86400 + 43200, u"'(3/1/10000"},  // 10000-01-03 12:00: past 9999
      {INT64_MAX, u"'4294967295'"},
      {INT64_MIN + 5, u"'5'"},
  };
  // For the year 10000 the message quotes calendar fields as day/month/year; noon keeps the day at
  // 3 for time zones less than twelve hours from UTC. For the extreme counts it quotes the low 32
  // bits unsigned: INT64_MAX ends in 0xFFFFFFFF, INT64_MIN + 5 in 5.
  for (const auto& c : cases) {
    try {
      NAuxiliary::TimeString2DATE(c.seconds);
      ADD_FAILURE() << "accepted " << c.seconds;
    } catch (const CServerException& error) {
      EXPECT_EQ(error.Code(), E_INVALIDARG);
      EXPECT_STREQ(error.Source(), "NAuxiliary::TimeString2DATE");
      const std::u16string text = error.GetText();
      EXPECT_EQ(text.substr(0, std::char_traits<char16_t>::length(c.message_start)), c.message_start) << Narrow(text);
    }
  }
}

class FileChangeTest : public FileInfoRecordTest {};

TEST_F(FileChangeTest, OneSecondIsTheSameTimeTwoAreNot) {
  const LONG listed = 1000000000;
  const struct {
    LONG time;
    DWORD size;
    bool changed;
  } cases[] = {
      {listed, 5, false},     {listed - 1, 5, false}, {listed + 1, 5, false}, {listed - 2, 5, true},
      {listed + 2, 5, true},  {listed, 6, true},      {listed, 0, true},      {0, 5, true},
  };
  // Zero is no wildcard: a listed size or time of 0 is compared like any other. With the size
  // included, both functions have to agree on a file that exists.
  for (const auto& c : cases) {
    EXPECT_EQ(NAuxiliary::IsFileChanged(u"C:\\Base\\data.bin", c.time, c.size), c.changed) << c.time << "/" << c.size;
    EXPECT_EQ(NAuxiliary::IsFileChangedNoStat(u"C:\\Base\\data.bin", c.time, c.size, true), c.changed);
  }
  // Without the size only the time counts.
  EXPECT_FALSE(NAuxiliary::IsFileChangedNoStat(u"C:\\Base\\data.bin", listed, 99, false));
  EXPECT_TRUE(NAuxiliary::IsFileChangedNoStat(u"C:\\Base\\data.bin", listed + 2, 99, false));
}

TEST_F(FileChangeTest, LaterDatesCompareModulo2To32AsTheListingHoldsThem) {
  // The server lists times as signed 32-bit numbers: 2040 arrives negative, 2106+ wrapped.
  const struct {
    int64_t file_seconds;
    LONG listed;
    bool changed;
  } cases[] = {
      {2208988800, static_cast<LONG>(static_cast<DWORD>(2208988800)), false},
      {2208988801, static_cast<LONG>(static_cast<DWORD>(2208988800)), false},
      {2208988802, static_cast<LONG>(static_cast<DWORD>(2208988800)), true},
      {2147483648, 2147483647, false},  // one second across the signed limit
      {2147483649, 2147483647, true},
      {4294967296 + 1, 0, false},  // across the unsigned limit
      {4294967296, -1, false},
      {4294967296 + 5, -1, true},
  };
  // The difference is taken in 32 bits and so wraps. File time 2147483648 has the bits of
  // -2147483648, one step past 2147483647, hence unchanged; 4294967296 + 5 leaves 5, six steps
  // from -1, hence changed. A 64-bit subtraction would report the first two rows as changed.
  for (const auto& c : cases) {
    ASSERT_TRUE(SetWriteTime(u"C:\\Base\\data.bin", FileTimeOf(c.file_seconds)));
    EXPECT_EQ(NAuxiliary::IsFileChanged(u"C:\\Base\\data.bin", c.listed, 5), c.changed)
        << c.file_seconds << " vs " << c.listed;
  }
}

TEST_F(FileChangeTest, LargerFilesCompareByTheirLow32Bits) {
  HANDLE file = CreateFileW(u"C:\\Base\\huge.bin", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  LARGE_INTEGER end{};
  end.QuadPart = (int64_t{1} << 32) + 5;  // sparse on the host: no real 4 GiB written
  ASSERT_TRUE(SetFilePointerEx(file, end, nullptr, FILE_BEGIN));
  ASSERT_TRUE(SetEndOfFile(file));
  CloseHandle(file);
  // The time is set after the resize, which would otherwise move it. The low half of 2^32 + 5 is
  // 5, so a listed 5 passes as unchanged and 6 does not.
  ASSERT_TRUE(SetWriteTime(u"C:\\Base\\huge.bin", FileTimeOf(1000000000)));
  EXPECT_FALSE(NAuxiliary::IsFileChanged(u"C:\\Base\\huge.bin", 1000000000, 5));
  EXPECT_TRUE(NAuxiliary::IsFileChanged(u"C:\\Base\\huge.bin", 1000000000, 6));
}

TEST_F(FileChangeTest, MissingFiles) {
  // A file whose status cannot be read counts as unchanged ...
  EXPECT_FALSE(NAuxiliary::IsFileChanged(u"C:\\Base\\missing.bin", 0, 0));
  EXPECT_FALSE(NAuxiliary::IsFileChanged(nullptr, 0, 0));
  // ... but without that test the missing entry is a failure with its Windows error.
  try {
    NAuxiliary::IsFileChangedNoStat(u"C:\\Base\\missing.bin", 0, 0, true);
    ADD_FAILURE() << "a missing file compared";
  } catch (const CServerException& error) {
    // The code is the bare Windows error number, not one wrapped by HRESULT_FROM_WIN32. As
    // IsFileChanged answers false for the same path, its false is no proof that the file exists.
    EXPECT_EQ(error.Code(), static_cast<HRESULT>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(std::u16string(error.GetText()), u"The file 'C:\\Base\\missing.bin' cannot be found");
  }
}

// ---- small helpers ----

TEST_F(FileInfoRecordTest, CreatePath) {
  const struct {
    const char16_t* path;
    bool created;
  } cases[] = {
      {u"C:\\Base", true},                  // exists already
      {u"C:\\Base\\one", true},             // one level
      {u"C:\\Base\\a\\b\\c\\", true},       // several, trailing backslash
      {u"C:\\Base\\x\\\\y", true},          // a doubled backslash
      {u"C:\\Base\\data.bin", false},       // an existing file
      {u"C:\\Base\\data.bin\\sub", false},  // below a file
      {u"Q:\\Base\\new", false},            // no such drive
  };
  // The rows share one disk, so later ones see the folders that earlier ones made. Missing levels
  // are made on the way, and a doubled backslash adds no level, as the check on x\y after the loop
  // shows.
  for (const auto& c : cases) {
    EXPECT_EQ(NAuxiliary::CreatePath(CAbsoluteFilePath(c.path)), c.created) << Narrow(c.path);
    if (c.created) {
      EXPECT_EQ(NAuxiliary::GetEntryType(c.path), NAuxiliary::ENTRY_FOLDER) << Narrow(c.path);
    }
  }
  EXPECT_EQ(NAuxiliary::GetEntryType(u"C:\\Base\\x\\y"), NAuxiliary::ENTRY_FOLDER);
}

TEST(FileInfoHelpers, TrimTrailingBackslashes) {
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"C:\\a\\", u"C:\\a"}, {u"C:\\a\\\\\\", u"C:\\a"}, {u"a", u"a"}, {u"\\\\", u""}, {u"", u""}, {u"a\\b", u"a\\b"}};
  for (const auto& [text, trimmed] : cases) EXPECT_EQ(NAuxiliary::TrimTrailingBackslashes(text), trimmed) << Narrow(text);
}

TEST_F(FileInfoRecordTest, OpenFileForRead) {
  NAuxiliary::CFileHandleHolder holder;
  EXPECT_FALSE(holder.IsOpened());
  ASSERT_TRUE(NAuxiliary::OpenFileForRead(holder, CAbsoluteFilePath(u"C:\\Base"), u"data.bin"));
  ASSERT_TRUE(holder.IsOpened());
  char buffer[8] = {};
  DWORD read = 0;
  ASSERT_TRUE(ReadFile(holder.Handle(), buffer, sizeof buffer, &read, nullptr));
  EXPECT_EQ(std::string(buffer, read), "12345");

  // A new open closes the old handle first, also when the new one fails.
  const HANDLE first = holder.Handle();
  EXPECT_FALSE(NAuxiliary::OpenFileForRead(holder, CAbsoluteFilePath(u"C:\\Base"), u"missing.bin"));
  EXPECT_FALSE(holder.IsOpened());
  EXPECT_EQ(holder.Handle(), INVALID_HANDLE_VALUE);
  EXPECT_FALSE(CloseHandle(first));
  EXPECT_FALSE(NAuxiliary::OpenFileForRead(holder, CAbsoluteFilePath(u"C:\\NoBase"), u"data.bin"));

  // The name may climb: sub\..\ro.txt resolves to ro.txt, whose read-only attribute does not
  // hinder reading.
  ASSERT_TRUE(NAuxiliary::OpenFileForRead(holder, CAbsoluteFilePath(u"C:\\Base"), u"sub\\..\\ro.txt"));
  NAuxiliary::CloseFileHandle(holder);
  EXPECT_FALSE(holder.IsOpened());
  EXPECT_EQ(holder.Handle(), INVALID_HANDLE_VALUE);
}

TEST(FileInfoHelpers, IndexSetToText) {
  const struct {
    std::vector<int> indexes;
    const char16_t* text;
  } cases[] = {{{}, u""}, {{0, 2, 5}, u"101001"}, {{5, 0, 2}, u"101001"}, {{3}, u"0001"}, {{1, 1}, u"01"}, {{0}, u"1"}};
  // The text has one digit for each position up to the highest index, 1 where the index is in the
  // set: 0, 2 and 5 give 101001. Order and repeats do not matter. A null string from out is read
  // as empty here.
  for (const auto& c : cases) {
    _bstr_t out(u"old");
    NAuxiliary::IndexSetToText(c.indexes, out);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(out) ? static_cast<const char16_t*>(out) : u""), c.text);
  }
  // Valid indexes run from 0 to kMaxIndexSetPositions - 1. The second vector starts with a valid 2
  // and out still keeps "old", so nothing is assigned until the whole set has passed.
  for (const std::vector<int>& bad : {std::vector<int>{-1}, std::vector<int>{2, NAuxiliary::kMaxIndexSetPositions}}) {
    _bstr_t out(u"old");
    EXPECT_THROW(NAuxiliary::IndexSetToText(bad, out), CServerException);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(out)), u"old");
  }
}

// ---- upload selection ----

TEST_F(FileInfoRecordTest, UploadSelection) {
  NAuxiliary::CUploadSelection selection(u"C:\\Base");
  ASSERT_TRUE(MakeFile(u"C:\\Base\\sub\\s.txt", "abc"));
  ASSERT_TRUE(SetWriteTime(u"C:\\Base\\sub\\s.txt", FileTimeOf(500)));
  // Listed names are relative to the base folder, with the subfolder in front. The size listed for
  // ro.txt is right, so its time of 0 alone makes it count as changed.
  selection.AddListed(u"data.bin", 1000000001, 5);  // one second off: unchanged
  selection.AddListed(u"ro.txt", 0, 1);             // an old listing: changed
  selection.AddListed(u"sub\\s.txt", 500, 3);

  EXPECT_EQ(selection.CurrentPrefix(), u"");
  CFileInfo base = Record(u".\\", 0, 0x21, 0, 0, 0);
  // The base folder takes a level without adding to the prefix, because FolderLeft is called for
  // it as well; without that level, leaving it would drop the folder around it.
  EXPECT_TRUE(selection.MayEnterFolder(base));
  EXPECT_EQ(selection.CurrentPrefix(), u"");
  EXPECT_FALSE(selection.IsNewOrChanged(u"data.bin"));
  EXPECT_TRUE(selection.IsNewOrChanged(u"ro.txt"));
  EXPECT_TRUE(selection.IsNewOrChanged(u"unlisted.txt"));
  EXPECT_TRUE(selection.IsNewOrChanged(u"s.txt"));  // listed below sub only

  EXPECT_TRUE(selection.MayEnterFolder(Record(u"sub", 0, 0x01, 0, 0, 0)));
  EXPECT_EQ(selection.CurrentPrefix(), u"sub\\");
  // The lookup puts the current prefix in front of the name: here it is "sub\s.txt", which was
  // listed, while at the top it was "s.txt", which was not.
  EXPECT_FALSE(selection.IsNewOrChanged(u"s.txt"));
  // The base folder of a filter inside the walk stays where it is.
  EXPECT_TRUE(selection.MayEnterFolder(base));
  EXPECT_EQ(selection.CurrentPrefix(), u"sub\\");
  // The first call undoes the inner ".\" and the second sub; the ".\" entered at the start is
  // still open.
  selection.FolderLeft();
  selection.FolderLeft();
  EXPECT_EQ(selection.CurrentPrefix(), u"");
  // A filter's base folder below the root is named with its folder text.
  EXPECT_TRUE(selection.MayEnterFolder(Record(u"sub\\", 0, 0x21, 0, 0, 0)));
  // The name already ends in a backslash and the prefix gets no second one, so "sub" and "sub\"
  // lead to the same lookup.
  EXPECT_EQ(selection.CurrentPrefix(), u"sub\\");
  EXPECT_FALSE(selection.IsNewOrChanged(u"s.txt"));
  selection.FolderLeft();
  selection.FolderLeft();  // leaving more than was entered stays at the top
  EXPECT_EQ(selection.CurrentPrefix(), u"");
}

}  // namespace
