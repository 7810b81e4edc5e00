// The error numbers the zip classes throw: minizip's results and Windows errors as the C
// runtime's numbers.
#include "runtime/zip/zip_errors.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "kx/hresult.h"
#include "runtime/zip/unzipper.h"
#include "runtime/zip/zipper.h"

namespace {

TEST(ZipErrors, MinizipResultsMapToErrorNumbers) {
  struct Case {
    int result, zip, unzip;
  };
  const Case cases[] = {{0, 0, 0},      {-102, 22, 22}, {-103, 1, 11}, {-105, 1, 23},
                        {-100, 1, 1},   {-104, 1, 1},   {-3, 1, 1},    {7, 1, 1}};
  for (const Case& c : cases) {
    errno = ENOSPC;
    EXPECT_EQ(CZipper::ZipErrorToErrno(c.result), c.zip) << c.result;
    EXPECT_EQ(CUnzipper::UnzipErrorToErrno(c.result), c.unzip) << c.result;
  }
}

// An I/O failure is the C runtime's current number; a library that failed without setting one
// (a short read at the end of a file) still gives a failure, never 0.
TEST(ZipErrors, AnIoErrorIsTheCurrentErrno) {
  errno = ENOSPC;
  EXPECT_EQ(CZipper::ZipErrorToErrno(-1), ENOSPC);
  errno = EROFS;
  EXPECT_EQ(CUnzipper::UnzipErrorToErrno(-1), EROFS);
  errno = 0;
  EXPECT_EQ(CZipper::ZipErrorToErrno(-1), EIO);
  EXPECT_EQ(CUnzipper::UnzipErrorToErrno(-1), EIO);
}

TEST(ZipErrors, WindowsErrorsAsTheCRuntimeNumbersThem) {
  const std::pair<DWORD, int> cases[] = {
      {ERROR_FILE_NOT_FOUND, ENOENT}, {ERROR_PATH_NOT_FOUND, ENOENT}, {ERROR_ACCESS_DENIED, EACCES},
      {ERROR_SHARING_VIOLATION, EACCES}, {ERROR_WRITE_FAULT, EACCES}, {ERROR_DISK_FULL, ENOSPC},
      {ERROR_TOO_MANY_OPEN_FILES, EMFILE}, {ERROR_ALREADY_EXISTS, EEXIST}, {ERROR_FILE_EXISTS, EEXIST},
      {ERROR_INVALID_PARAMETER, EINVAL}, {ERROR_NOT_SUPPORTED, EINVAL},
  };
  for (const auto& [error, number] : cases) EXPECT_EQ(ErrnoFromWindowsError(error), number) << error;
}

}  // namespace
