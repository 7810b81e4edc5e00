/*
 * Drives the emulated Win32 file calls on real files below the platform root and checks their
 * results, last errors and effects on disk. Most tests prepare content with WriteText, act through
 * the calls under test and read the outcome back with ReadText or the attribute calls. Where the
 * emulated view is not enough, KxHostPath and KxPlatformRoot lead to the host file, so that
 * permission bits, symbolic links and the stored case of names can be set or seen directly. The
 * last error must be read right after the call it belongs to, as later calls may replace it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "file_helpers.h"
#include "kx/clock.h"
#include "kx/codepage.h"
#include "kx/environment.h"
#include "kx/files.h"
#include "kx/hresult.h"
#include "kx/lasterror.h"
#include "kx/root.h"

namespace {

using kx::test::ReadText;
using kx::test::WriteText;

// Several tests share this path. The delete-on-close test opens it with CREATE_NEW and so needs it
// absent at its start, whatever ran before.
const std::u16string kFile = u"C:\\Temp\\file.txt";

TEST(CreateFile, DispositionsFollowTheDesignedTable) {
  struct Case {
    DWORD disposition;
    bool exists;
    bool opens;
    // Checked on success too: CREATE_ALWAYS and OPEN_ALWAYS report ERROR_ALREADY_EXISTS with a
    // valid handle, which is how a caller learns that the file was there before.
    DWORD last_error;
    std::string content_after;  // of the file after the handle is closed
  } cases[] = {
      {CREATE_NEW, false, true, ERROR_SUCCESS, ""},
      {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
      {CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
      {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, "<missing>"},
      {OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
      {OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
      {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, "<missing>"},
      {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "disposition " << c.disposition << (c.exists ? " existing" : " missing"));
    // The result is ignored because the file may already be missing, as after the OPEN_EXISTING
    // row that finds nothing.
    DeleteFileW(kFile.c_str());
    if (c.exists) {
      ASSERT_TRUE(WriteText(kFile, "old"));
    }
    HANDLE file = CreateFileW(kFile.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    // Read before CloseHandle and ReadText, which may set the last error themselves.
    EXPECT_EQ(GetLastError(), c.last_error);
    EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.opens);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    EXPECT_EQ(ReadText(kFile), c.content_after);
  }
  // CREATE_ALWAYS creates the file but not the folder it should lie in.
  EXPECT_EQ(CreateFileW(u"C:\\NoFolder\\x.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(CreateFileW(u"C:\\Temp", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED)) << "a folder needs FILE_FLAG_BACKUP_SEMANTICS";
  // The last row of the table leaves the file in place, so this failure comes from the overlapped
  // flag and not from a missing file.
  EXPECT_EQ(CreateFileW(kFile.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
}

TEST(FileHandles, ReadWriteSeekSizeAndTruncate) {
  HANDLE file = CreateFileW(kFile.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(file, "hello world", 11, &done, nullptr));
  EXPECT_EQ(done, 11u);
  // Writing left the pointer at 11, so it has to go back before the text can be read.
  EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_BEGIN), 0u);
  char buffer[32] = {};
  ASSERT_TRUE(ReadFile(file, buffer, 5, &done, nullptr));
  EXPECT_EQ(std::string(buffer, done), "hello");
  // The file has 11 bytes, so 5 before the end is 6, and one step on is 7. Going back 100 from
  // there would pass the start, which is an error.
  EXPECT_EQ(SetFilePointer(file, -5, nullptr, FILE_END), 6u);
  EXPECT_EQ(SetFilePointer(file, 1, nullptr, FILE_CURRENT), 7u);
  EXPECT_EQ(SetFilePointer(file, -100, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NEGATIVE_SEEK));
  // Starts at a value other than 0 to show that the call fills in the high part.
  DWORD high = 7;
  EXPECT_EQ(GetFileSize(file, &high), 11u);
  EXPECT_EQ(high, 0u);

  OVERLAPPED at{};
  // The offset in the structure decides where this read starts, not the file pointer. Of the 32
  // bytes asked for, only the 5 from position 6 to the end arrive, and that still counts as
  // success.
  at.Offset = 6;
  ASSERT_TRUE(ReadFile(file, buffer, 32, &done, &at));
  EXPECT_EQ(std::string(buffer, done), "world");

  LARGE_INTEGER move{}, position{};
  move.QuadPart = 5;
  ASSERT_TRUE(SetFilePointerEx(file, move, &position, FILE_BEGIN));
  EXPECT_EQ(position.QuadPart, 5);
  // Cuts the file at the pointer, which was just moved to 5, so "hello" remains and the pointer
  // stands at the new end for the read below.
  ASSERT_TRUE(SetEndOfFile(file));
  LARGE_INTEGER size{};
  ASSERT_TRUE(GetFileSizeEx(file, &size));
  EXPECT_EQ(size.QuadPart, 5);
  ASSERT_TRUE(ReadFile(file, buffer, 4, &done, nullptr));
  EXPECT_EQ(done, 0u) << "reading at the end succeeds with nothing";
  EXPECT_TRUE(FlushFileBuffers(file));
  CloseHandle(file);

  file = CreateFileW(kFile.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  // The handle was opened for reading only, so the write is refused although the file itself is
  // writable.
  EXPECT_FALSE(WriteFile(file, "x", 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  CloseHandle(file);
  // The handle value is used after closing on purpose. Nothing is opened in between, so the number
  // cannot belong to a new file.
  EXPECT_FALSE(ReadFile(file, buffer, 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST(FileHandles, TimesCanBeSetAndRead) {
  ASSERT_TRUE(WriteText(kFile, "x"));
  HANDLE file = CreateFileW(kFile.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  // The fields run year, month, day of week, day: 3 is Wednesday and 1 is the day of January.
  const SYSTEMTIME when{2020, 1, 3, 1, 12, 30, 15, 0};
  FILETIME written{};
  SystemTimeToFileTime(&when, &written);
  // The two nulls leave the creation and access times unchanged.
  ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &written));
  FILETIME read{};
  ASSERT_TRUE(GetFileTime(file, nullptr, nullptr, &read));
  EXPECT_EQ(CompareFileTime(&read, &written), 0);
  CloseHandle(file);
  // Asking by path after the handle is closed shows that the time was stored with the file and not
  // just kept in the handle.
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(GetFileAttributesExW(kFile.c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(CompareFileTime(&data.ftLastWriteTime, &written), 0);
  EXPECT_EQ(data.nFileSizeLow, 1u);
}

TEST(FileHandles, DeleteOnCloseRemovesTheFile) {
  HANDLE file = CreateFileW(kFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // The file can be seen under its name as long as the handle is open; closing the handle is what
  // removes it.
  EXPECT_NE(GetFileAttributesW(kFile.c_str()), INVALID_FILE_ATTRIBUTES);
  CloseHandle(file);
  EXPECT_EQ(GetFileAttributesW(kFile.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST(FileAttributes, ReadOnlyProtectsAgainstWritesAndDeletion) {
  ASSERT_TRUE(WriteText(kFile, "keep"));
  EXPECT_EQ(GetFileAttributesW(kFile.c_str()), DWORD(FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_EQ(GetFileAttributesW(u"C:\\Temp"), DWORD(FILE_ATTRIBUTE_DIRECTORY));
  ASSERT_TRUE(SetFileAttributesW(kFile.c_str(), FILE_ATTRIBUTE_READONLY));
  // Only the read-only bit was passed in, yet the archive bit is still reported.
  EXPECT_EQ(GetFileAttributesW(kFile.c_str()), DWORD(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(CreateFileW(kFile.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(DeleteFileW(kFile.c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  // Without the ".." the source is the target itself, and the target is read-only. The copy has to
  // fail before it empties the file, or "keep" would be lost.
  EXPECT_FALSE(CopyFileW(u"C:\\Windows\\..\\Temp\\file.txt", kFile.c_str(), FALSE));
  EXPECT_EQ(ReadText(kFile), "keep");
  // FILE_ATTRIBUTE_NORMAL clears the read-only bit, without which the deletion below would be
  // refused again.
  ASSERT_TRUE(SetFileAttributesW(kFile.c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(DeleteFileW(kFile.c_str()));
  EXPECT_FALSE(DeleteFileW(kFile.c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(DeleteFileW(u"C:\\Temp"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(WriteText(u"C:\\Temp\\.dotted", ""));
  EXPECT_TRUE(GetFileAttributesW(u"C:\\Temp\\.dotted") & FILE_ATTRIBUTE_HIDDEN);
}

// As with the write bit, the host's root user gets no more than the designed platform's users.
TEST(FileAttributes, AFileWithoutItsReadBitCannotBeOpenedForReading) {
  ASSERT_TRUE(WriteText(kFile, "secret"));
  // 0200 leaves the owner nothing but the write bit. The chmod call needs the host's path, since
  // it knows nothing of drive letters.
  ASSERT_EQ(chmod(KxHostPath(kFile.c_str()).c_str(), 0200), 0);
  EXPECT_EQ(CreateFileW(kFile.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  // WriteText asks for write access alone, so the missing read bit does not stop it.
  EXPECT_TRUE(WriteText(kFile, "still writable"));
  // ReadText needs the read bit back before it can check what was written.
  ASSERT_EQ(chmod(KxHostPath(kFile.c_str()).c_str(), 0600), 0);
  EXPECT_EQ(ReadText(kFile), "still writable");
}

// An exclusive creation never goes through a symbolic link, dangling or not (what the zip reader
// relies on to write nothing outside its folder).
TEST(CreateFile, CreateNewRefusesASymbolicLink) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Outside", nullptr));
  ASSERT_TRUE(WriteText(u"C:\\Outside\\target.txt", "outside"));
  ASSERT_EQ(symlink(KxHostPath(u"C:\\Outside\\target.txt").c_str(), KxHostPath(u"C:\\Temp\\link").c_str()), 0);
  // Nothing exists at gone.txt, so a check that followed the link would find the name free. The
  // link itself must count as the existing file.
  ASSERT_EQ(symlink(KxHostPath(u"C:\\Outside\\gone.txt").c_str(), KxHostPath(u"C:\\Temp\\dangling").c_str()), 0);
  for (const char16_t* link : {u"C:\\Temp\\link", u"C:\\Temp\\dangling"}) {
    EXPECT_EQ(CreateFileW(link, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
  }
  EXPECT_EQ(ReadText(u"C:\\Outside\\target.txt"), "outside");
  // If the creation had gone through the dangling link, its target would exist now.
  EXPECT_EQ(GetFileAttributesW(u"C:\\Outside\\gone.txt"), INVALID_FILE_ATTRIBUTES);
}

TEST(FileNames, ExistingNamesAreFoundWithoutRegardToCase) {
  ASSERT_TRUE(WriteText(u"C:\\Temp\\MixedCase.txt", "content"));
  EXPECT_EQ(ReadText(u"c:\\TEMP\\mixedcase.TXT"), "content");
  // The host is asked with exact names: the file keeps the case it was created with, and the other
  // spelling is found only by the emulated lookup. This holds on a host whose file names are
  // case-sensitive.
  EXPECT_TRUE(std::filesystem::exists(KxPlatformRoot() + "/drive_c/Temp/MixedCase.txt"));
  EXPECT_FALSE(std::filesystem::exists(KxPlatformRoot() + "/drive_c/Temp/mixedcase.TXT"));
}

TEST(FileOperations, MoveAndCopyKeepTheDesignedRules) {
  ASSERT_TRUE(WriteText(u"C:\\Temp\\a.txt", "A"));
  ASSERT_TRUE(WriteText(u"C:\\Temp\\b.txt", "B"));
  // A plain move never replaces a file. With MOVEFILE_REPLACE_EXISTING the next move does, and
  // B.TXT there means the existing b.txt.
  EXPECT_FALSE(MoveFileW(u"C:\\Temp\\a.txt", u"C:\\Temp\\b.txt"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(MoveFileExW(u"C:\\Temp\\a.txt", u"C:\\Temp\\B.TXT", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(ReadText(u"C:\\Temp\\b.txt"), "A");
  EXPECT_EQ(ReadText(u"C:\\Temp\\a.txt"), "<missing>");
  EXPECT_FALSE(MoveFileW(u"C:\\Temp\\a.txt", u"C:\\Temp\\c.txt"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));

  EXPECT_TRUE(MoveFileW(u"C:\\Temp\\b.txt", u"C:\\Temp\\Renamed.TXT")) << "a change of case only";
  EXPECT_TRUE(std::filesystem::exists(KxPlatformRoot() + "/drive_c/Temp/Renamed.TXT"));
  // Source and target differ only in case, so a lookup of the target finds the source itself. That
  // must not be reported as ERROR_ALREADY_EXISTS.
  EXPECT_TRUE(MoveFileW(u"C:\\Temp\\Renamed.TXT", u"C:\\Temp\\renamed.txt"));
  EXPECT_TRUE(std::filesystem::exists(KxPlatformRoot() + "/drive_c/Temp/renamed.txt"));
  EXPECT_FALSE(std::filesystem::exists(KxPlatformRoot() + "/drive_c/Temp/Renamed.TXT"));

  // A date well in the past tells a write time taken over from the source from one made at the
  // moment of copying.
  const SYSTEMTIME when{2019, 5, 0, 6, 7, 8, 9, 0};
  FILETIME stamp{};
  SystemTimeToFileTime(&when, &stamp);
  HANDLE file = CreateFileW(u"C:\\Temp\\renamed.txt", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  SetFileTime(file, nullptr, nullptr, &stamp);
  CloseHandle(file);
  // TRUE forbids replacing a file. The target is still absent here, so the copy works; the same
  // call fails once copy.txt exists.
  EXPECT_TRUE(CopyFileW(u"C:\\Temp\\renamed.txt", u"C:\\Temp\\copy.txt", TRUE));
  EXPECT_EQ(ReadText(u"C:\\Temp\\copy.txt"), "A");
  WIN32_FILE_ATTRIBUTE_DATA data{};
  GetFileAttributesExW(u"C:\\Temp\\copy.txt", GetFileExInfoStandard, &data);
  EXPECT_EQ(CompareFileTime(&data.ftLastWriteTime, &stamp), 0) << "a copy keeps the last write time";
  EXPECT_FALSE(CopyFileW(u"C:\\Temp\\renamed.txt", u"C:\\Temp\\copy.txt", TRUE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
  EXPECT_FALSE(CopyFileW(u"C:\\Temp\\none.txt", u"C:\\Temp\\copy2.txt", FALSE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(MoveFileExW(u"C:\\Temp\\copy.txt", u"C:\\Temp\\x.txt", MOVEFILE_DELAY_UNTIL_REBOOT));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
}

TEST(Directories, CreateAndRemoveReportWin32Errors) {
  EXPECT_TRUE(CreateDirectoryW(u"C:\\Temp\\new", nullptr));
  // NEW and new are one name, so the second creation meets the first folder.
  EXPECT_FALSE(CreateDirectoryW(u"C:\\Temp\\NEW", nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(CreateDirectoryW(u"C:\\Temp\\missing\\new", nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  ASSERT_TRUE(WriteText(u"C:\\Temp\\new\\f", "x"));
  EXPECT_FALSE(RemoveDirectoryW(u"C:\\Temp\\new"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DIR_NOT_EMPTY));
  // The path exists but is a file, which gives another error than a missing folder would.
  EXPECT_FALSE(RemoveDirectoryW(u"C:\\Temp\\new\\f"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DIRECTORY));
  EXPECT_TRUE(DeleteFileW(u"C:\\Temp\\new\\f"));
  EXPECT_TRUE(RemoveDirectoryW(u"c:\\temp\\New"));
  EXPECT_EQ(GetFileAttributesW(u"C:\\Temp\\new"), INVALID_FILE_ATTRIBUTES);
}

TEST(Folders, TempWindowsAndSystemFolders) {
  char16_t buffer[MAX_PATH];
  const DWORD length = GetTempPathW(MAX_PATH, buffer);
  EXPECT_EQ(std::u16string(buffer, length), u"C:\\Temp\\");
  // "C:\Temp\" has 8 characters, so the call first returns 8 and then, with room for just 3, the 9
  // it needs with the terminator.
  EXPECT_EQ(GetTempPathW(3, buffer), length + 1);
  // TMP decides the folder although TEMP still has its own value. The value has no backslash at
  // its end, but the returned path must have one.
  SetEnvironmentVariableW(u"TMP", u"C:\\Users\\Other\\Tmp");
  ASSERT_GT(GetTempPathW(MAX_PATH, buffer), 0u);
  EXPECT_EQ(std::u16string(buffer), u"C:\\Users\\Other\\Tmp\\");
  EXPECT_EQ(GetFileAttributesW(buffer), DWORD(FILE_ATTRIBUTE_DIRECTORY)) << "the temp folder is created";

  EXPECT_EQ(GetWindowsDirectoryW(buffer, MAX_PATH), 10u);
  EXPECT_EQ(std::u16string(buffer), u"C:\\Windows");
  // On success the count leaves out the terminator: 10 for C:\Windows plus 9 for \System32. The
  // short buffer below gets 11, the size with the terminator.
  EXPECT_EQ(GetSystemDirectoryW(buffer, MAX_PATH), 19u);
  EXPECT_EQ(std::u16string(buffer), u"C:\\Windows\\System32");
  EXPECT_EQ(GetWindowsDirectoryW(buffer, 4), 11u);
  EXPECT_EQ(GetFileAttributesW(u"C:\\Windows\\System32"), DWORD(FILE_ATTRIBUTE_DIRECTORY));

  ULARGE_INTEGER free_bytes{}, total{};
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"C:\\", &free_bytes, &total, nullptr));
  EXPECT_GT(total.QuadPart, 0u);
  EXPECT_LE(free_bytes.QuadPart, total.QuadPart);
  EXPECT_EQ(GetDriveTypeW(u"C:\\"), DRIVE_FIXED);
  EXPECT_EQ(GetDriveTypeW(u"Q:\\"), DRIVE_NO_ROOT_DIR);
}

TEST(Folders, TempFileNamesAreUniqueAndReserved) {
  char16_t first[MAX_PATH], second[MAX_PATH];
  // The number 0 asks the call to choose one and to create the file. Of the prefix only three
  // characters are used, so "kxtemp" becomes "kxt", and the folder may be given with or without
  // its last backslash.
  const UINT a = GetTempFileNameW(u"C:\\Temp", u"kxtemp", 0, first);
  const UINT b = GetTempFileNameW(u"C:\\Temp\\", u"kxtemp", 0, second);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_NE(std::u16string(first), std::u16string(second));
  EXPECT_EQ(std::u16string(first).substr(0, 11), u"C:\\Temp\\kxt");
  EXPECT_EQ(std::u16string(first).substr(std::u16string(first).size() - 4), u".TMP");
  EXPECT_NE(GetFileAttributesW(first), INVALID_FILE_ATTRIBUTES) << "the file reserves the name";
  // A given number is returned unchanged and written in hexadecimal into the name.
  EXPECT_EQ(GetTempFileNameW(u"C:\\Temp", u"kx", 0x1A2B, first), 0x1A2Bu);
  EXPECT_EQ(std::u16string(first), u"C:\\Temp\\kx1A2B.TMP");
  EXPECT_EQ(GetFileAttributesW(first), INVALID_FILE_ATTRIBUTES) << "a given number creates nothing";
  // The return value 0 means failure, which is why a chosen number can never be 0.
  EXPECT_EQ(GetTempFileNameW(u"C:\\NoSuchFolder", u"kx", 0, first), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DIRECTORY));
}

}  // namespace
