// Builds cache folders for the tests: real folders and files under drive C: of the test's
// platform root, with times set on the host. The test clock stands at kNow, a date in the future,
// so that every time a test sets lies after the real moment the folders were created: the
// creation time (which no call can set) never outranks the times a test chose.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "kx/clock.h"
#include "kx/files.h"

namespace cache_test {

inline constexpr SYSTEMTIME kNow = {2090, 6, 4, 15, 12, 0, 0, 0};
inline constexpr LONGLONG kDay = 86400;

inline void InstallClockAtNow() {
  KxInstallTestClock();
  ASSERT_TRUE(KxSetTestClockSystemTime(&kNow));
}

inline LONGLONG NowSeconds() {
  FILETIME now{};
  SystemTimeToFileTime(&kNow, &now);
  const ULONGLONG ticks = (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return static_cast<LONGLONG>(ticks / 10000000 - 11644473600ULL);
}

// Creates every missing folder of a Windows-form path.
inline void MakeFolders(const std::u16string& path) {
  for (size_t at = path.find(u'\\', 3); at != std::u16string::npos; at = path.find(u'\\', at + 1))
    CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
  CreateDirectoryW(path.c_str(), nullptr);
}

inline void WriteFileOfSize(const std::u16string& path, size_t size) {
  std::ofstream(KxHostPath(path.c_str()), std::ios::binary) << std::string(size, 'x');
}

// Sets last access and last write to `secondsBeforeNow` before kNow.
inline void SetAge(const std::u16string& path, LONGLONG secondsBeforeNow) {
  const timespec when{static_cast<time_t>(NowSeconds() - secondsBeforeNow), 0};
  const timespec times[2] = {when, when};
  ASSERT_EQ(utimensat(AT_FDCWD, KxHostPath(path.c_str()).c_str(), times, 0), 0);
}

inline bool Exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// An item folder holding one file of `size` bytes, `days` old.
inline void MakeItem(const std::u16string& path, double days, size_t size = 1) {
  MakeFolders(path);
  WriteFileOfSize(path + u"\\content.bin", size);
  SetAge(path + u"\\content.bin", static_cast<LONGLONG>(days * kDay));
  SetAge(path, static_cast<LONGLONG>(days * kDay));
}

}  // namespace cache_test
