// Disk geometry, the space of a file, times and attributes through the find calls, and the
// errors of deletion: what the file walk and the cache sweep rely on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_helpers.h"
#include "kx/clock.h"
#include "kx/files.h"
#include "kx/hresult.h"
#include "kx/lasterror.h"

namespace {

using kx::test::WriteText;

// A null root stands for the current folder and must pass the same checks as the named drives and
// folders.
TEST(DiskGeometry, ClustersAgreeWithTheByteCounts) {
  for (const char16_t* root : {u"C:\\", u"c:\\Temp", u"Z:\\", static_cast<const char16_t*>(nullptr)}) {
    SCOPED_TRACE(root ? testing::PrintToString(std::u16string(root)) : "current folder");
    DWORD sectors = 0, sector_bytes = 0, free_clusters = 0, total_clusters = 0;
    ASSERT_TRUE(GetDiskFreeSpaceW(root, &sectors, &sector_bytes, &free_clusters, &total_clusters));
    EXPECT_EQ(sector_bytes, 512u);
    ASSERT_GT(sectors, 0u);
    // Widened before multiplying, so the product is made in 64 bits. A power of two shares no bit
    // with the number below it: with 8 sectors of 512 bytes, 4096 & 4095 is 0.
    const uint64_t cluster = uint64_t(sectors) * sector_bytes;
    EXPECT_EQ(cluster & (cluster - 1), 0u) << "a cluster is a power of two: " << cluster;
    ULARGE_INTEGER free_to_caller{}, total{};
    ASSERT_TRUE(GetDiskFreeSpaceExW(root, &free_to_caller, &total, nullptr));
    // The cluster count has only 32 bits. At its highest value it may stand for a larger disk, so
    // it is not compared with the 64-bit total; with clusters of 4096 bytes that point lies just
    // under 16 TiB.
    if (total_clusters != 0xFFFFFFFFu) {
      EXPECT_EQ(uint64_t(total_clusters) * cluster, total.QuadPart);
    }
    EXPECT_LE(free_clusters, total_clusters);
  }
}

TEST(DiskGeometry, AbsentOrUnservedFoldersFail) {
  // A missing last folder and a missing parent give different errors: NoSuchFolder itself is "file
  // not found", while Deeper inside it is "path not found".
  const std::pair<const char16_t*, DWORD> cases[] = {
      {u"C:\\NoSuchFolder\\", ERROR_FILE_NOT_FOUND},
      {u"C:\\NoSuchFolder\\Deeper\\", ERROR_PATH_NOT_FOUND},
      {u"\\\\server\\share\\", ERROR_BAD_NETPATH},
  };
  for (const auto& [path, error] : cases) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(path)));
    DWORD sectors = 7;
    EXPECT_FALSE(GetDiskFreeSpaceW(path, &sectors, nullptr, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), error);
  }
}

// INVALID_FILE_SIZE is also a possible low half of a real size, so a caller has to look at the
// last error to tell them apart. That works only if success sets it to ERROR_SUCCESS.
TEST(CompressedSize, IsTheSizeOfTheFileAndClearsTheLastError) {
  ASSERT_TRUE(WriteText(u"C:\\Temp\\five.bin", std::string(5000, 'x')));
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Temp\\Folder", nullptr));
  struct Case {
    const char16_t* path;
    DWORD low, high, error;
  };
  // The rows for absent files expect 77, the value put into the high part beforehand, so a failed
  // call must leave the caller's variable alone. A folder succeeds with size 0.
  const Case cases[] = {
      {u"C:\\Temp\\five.bin", 5000, 0, ERROR_SUCCESS},
      {u"c:\\TEMP\\FIVE.BIN", 5000, 0, ERROR_SUCCESS},
      {u"C:\\Temp\\Folder", 0, 0, ERROR_SUCCESS},
      {u"C:\\Temp\\absent.bin", INVALID_FILE_SIZE, 77, ERROR_FILE_NOT_FOUND},
      {u"C:\\Temp\\Absent\\a.bin", INVALID_FILE_SIZE, 77, ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(c.path)));
    // A leftover error that a successful call has to replace with ERROR_SUCCESS.
    SetLastError(1234);
    DWORD high = 77;
    EXPECT_EQ(GetCompressedFileSizeW(c.path, &high), c.low);
    EXPECT_EQ(high, c.high);
    EXPECT_EQ(GetLastError(), c.error);
  }
  SetLastError(0);
  EXPECT_EQ(GetCompressedFileSizeW(nullptr, nullptr), INVALID_FILE_SIZE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST(CompressedSize, SizesAbove32BitsGiveTheHighPart) {
  HANDLE file = CreateFileW(u"C:\\Temp\\big.bin", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  LARGE_INTEGER end{};
  end.QuadPart = (5ll << 30) + 3;  // sparse on the host: nothing is written
  ASSERT_TRUE(SetFilePointerEx(file, end, nullptr, FILE_BEGIN));
  // Moving the pointer past the end does not make the file longer; this call sets the size to the
  // pointer's position.
  ASSERT_TRUE(SetEndOfFile(file));
  CloseHandle(file);
  DWORD high = 0;
  // 5 GiB is 4 GiB plus 1 GiB, so the high part is 1 and the low part is 2^30 plus the 3 extra
  // bytes.
  EXPECT_EQ(GetCompressedFileSizeW(u"C:\\Temp\\big.bin", &high), (1u << 30) + 3);
  EXPECT_EQ(high, 1u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
}

// The third field of SYSTEMTIME is the day of the week, which the conversion ignores, so 0 does
// for every date.
FILETIME MakeTime(WORD year, WORD month, WORD day) {
  const SYSTEMTIME when{year, month, 0, day, 10, 20, 30, 0};
  FILETIME time{};
  SystemTimeToFileTime(&when, &time);
  return time;
}

// Finds exactly one entry by a pattern written in another case than the entry's name.
WIN32_FIND_DATAW FindOne(const std::u16string& pattern) {
  WIN32_FIND_DATAW data{};
  HANDLE search = FindFirstFileW(pattern.c_str(), &data);
  EXPECT_NE(search, INVALID_HANDLE_VALUE) << "error " << GetLastError();
  // Without a handle there is nothing to continue or close. The empty record makes the caller's
  // comparisons fail as well.
  if (search == INVALID_HANDLE_VALUE) return {};
  WIN32_FIND_DATAW next{};
  EXPECT_FALSE(FindNextFileW(search, &next)) << "a second entry matched";
  FindClose(search);
  return data;
}

TEST(FindAndTimes, FindReportsTheTimesAndAttributesThatWereSet) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Temp\\Tree", nullptr));
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Temp\\Tree\\SubFolder", nullptr));
  ASSERT_TRUE(WriteText(u"C:\\Temp\\Tree\\Locked.TXT", "abc"));
  ASSERT_TRUE(WriteText(u"C:\\Temp\\Tree\\.Quiet", "abcd"));
  // Set after the text is written, because a read-only file refuses to be opened for writing.
  ASSERT_TRUE(SetFileAttributesW(u"c:\\temp\\tree\\locked.txt", FILE_ATTRIBUTE_READONLY));

  struct Case {
    const char16_t* path;  // as written to set its times
    const char16_t* pattern;
    DWORD attributes;
    DWORD size;
    FILETIME access, write;
  };
  // Access and write times differ in every row, so a mix-up of the two would show. Files carry the
  // archive bit even when only read-only was set, and the leading dot alone makes .Quiet hidden.
  // The sizes 3 and 4 are the lengths of "abc" and "abcd".
  const Case cases[] = {
      {u"C:\\Temp\\Tree\\SubFolder", u"C:\\TEMP\\tree\\subf*", FILE_ATTRIBUTE_DIRECTORY, 0, MakeTime(2019, 5, 6),
       MakeTime(2018, 4, 5)},
      {u"C:\\Temp\\Tree\\Locked.TXT", u"c:\\temp\\TREE\\lock?d.t*", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY,
       3, MakeTime(2021, 7, 8), MakeTime(2020, 6, 7)},
      {u"C:\\Temp\\Tree\\.Quiet", u"C:\\Temp\\Tree\\.q*", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN, 4,
       MakeTime(2001, 2, 3), MakeTime(2000, 1, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(c.path)));
    // Folders open only with backup semantics; a read-only file still takes new times.
    HANDLE handle = CreateFileW(c.path, FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE) << GetLastError();
    // The null leaves the creation time as it is; only access and write times are set and
    // compared.
    ASSERT_TRUE(SetFileTime(handle, nullptr, &c.access, &c.write));
    CloseHandle(handle);

    const WIN32_FIND_DATAW found = FindOne(c.pattern);
    EXPECT_EQ(found.dwFileAttributes, c.attributes);
    EXPECT_EQ(found.nFileSizeLow, c.size);
    EXPECT_EQ(CompareFileTime(&found.ftLastWriteTime, &c.write), 0);
    EXPECT_EQ(CompareFileTime(&found.ftLastAccessTime, &c.access), 0);

    // The lookup by path must agree with the search result, so both ways of reading an entry are
    // held to the same attributes and times.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExW(c.path, GetFileExInfoStandard, &data));
    EXPECT_EQ(data.dwFileAttributes, c.attributes);
    EXPECT_EQ(CompareFileTime(&data.ftLastWriteTime, &c.write), 0);
    EXPECT_EQ(CompareFileTime(&data.ftLastAccessTime, &c.access), 0);
  }
}

TEST(Removal, ErrorsTellWhatWasWrong) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Temp\\Full", nullptr));
  ASSERT_TRUE(WriteText(u"C:\\Temp\\Full\\f.txt", "x"));
  ASSERT_TRUE(WriteText(u"C:\\Temp\\ro.txt", "x"));
  ASSERT_TRUE(SetFileAttributesW(u"C:\\Temp\\ro.txt", FILE_ATTRIBUTE_READONLY));
  struct Case {
    // DeleteFileW and RemoveDirectoryW have the same signature, so one table can hold rows for
    // both.
    BOOL (*remove)(LPCWSTR);
    const char16_t* path;
    DWORD error;
  };
  // The error depends on the call as well as on the target: deleting a folder as a file is "access
  // denied", while removing a file as a folder is ERROR_DIRECTORY.
  const Case cases[] = {
      {DeleteFileW, u"C:\\Temp\\absent.txt", ERROR_FILE_NOT_FOUND},
      {DeleteFileW, u"C:\\Temp\\Absent\\f.txt", ERROR_PATH_NOT_FOUND},
      {DeleteFileW, u"C:\\Temp\\Full", ERROR_ACCESS_DENIED},
      {DeleteFileW, u"C:\\Temp\\ro.txt", ERROR_ACCESS_DENIED},
      {RemoveDirectoryW, u"C:\\Temp\\Full", ERROR_DIR_NOT_EMPTY},
      {RemoveDirectoryW, u"C:\\Temp\\Full\\f.txt", ERROR_DIRECTORY},
      {RemoveDirectoryW, u"C:\\Temp\\Absent", ERROR_FILE_NOT_FOUND},
  };
  // Every row must fail and remove nothing; the steps after the loop need ro.txt, Full and f.txt
  // still in place.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(c.path)));
    EXPECT_FALSE(c.remove(c.path));
    EXPECT_EQ(GetLastError(), c.error);
  }
  // Clearing the attributes, then removing file and folder, as the sweep does.
  ASSERT_TRUE(SetFileAttributesW(u"C:\\Temp\\ro.txt", FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(DeleteFileW(u"c:\\temp\\RO.TXT"));
  // The file has to go first, since a folder with content cannot be removed. The changed case in
  // these paths must still find the entries.
  EXPECT_TRUE(DeleteFileW(u"C:\\Temp\\Full\\F.txt"));
  EXPECT_TRUE(RemoveDirectoryW(u"C:\\Temp\\full"));
  EXPECT_EQ(GetFileAttributesW(u"C:\\Temp\\Full"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW(u"C:\\Temp\\ro.txt"), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
