// Installs the test clock at a local time (the host's time zone), for code that reads the local
// clock. The test main removes the test clock after each test.
#pragma once

#include <gtest/gtest.h>

#include "kx/clock.h"

namespace kxtest {

inline void SetLocalTime(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second,
                         WORD milliseconds = 0) {
  KxInstallTestClock();
  SYSTEMTIME local{};
  local.wYear = year;
  local.wMonth = month;
  local.wDay = day;
  local.wHour = hour;
  local.wMinute = minute;
  local.wSecond = second;
  local.wMilliseconds = milliseconds;
  FILETIME localFile{};
  FILETIME utcFile{};
  SYSTEMTIME utc{};
  ASSERT_TRUE(SystemTimeToFileTime(&local, &localFile));
  ASSERT_TRUE(LocalFileTimeToFileTime(&localFile, &utcFile));
  ASSERT_TRUE(FileTimeToSystemTime(&utcFile, &utc));
  ASSERT_TRUE(KxSetTestClockSystemTime(&utc));
}

}  // namespace kxtest
