#include "runtime/zip/zip_errors.h"

#include <cerrno>

#include "kx/hresult.h"
#include "runtime/zip/unzipper.h"
#include "runtime/zip/zipper.h"

namespace {

// minizip's results (zip.h and unzip.h share the numbers).
constexpr int kIoError = -1;
constexpr int kParameterError = -102;
constexpr int kBadArchive = -103;
constexpr int kCrcError = -105;

// The numbers are those of the designed platform's C runtime, which the callers hand on as
// results; Linux gives the same numbers the same meanings.
constexpr int kEPERM = 1;
constexpr int kEAGAIN = 11;
constexpr int kEINVAL = 22;
constexpr int kENFILE = 23;

int MapResult(int result, int bad_archive, int crc_error) {
  switch (result) {
    case 0: return 0;
    case kIoError: return CurrentErrno();
    case kParameterError: return kEINVAL;
    case kBadArchive: return bad_archive;
    case kCrcError: return crc_error;
    default: return kEPERM;
  }
}

}  // namespace

int CurrentErrno() { return errno != 0 ? errno : EIO; }

int ErrnoFromWindowsError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_NO_MORE_FILES:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return ENOENT;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY: return ENOMEM;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL: return ENOSPC;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    case ERROR_ACCESS_DENIED:
    case ERROR_CANNOT_MAKE:
      return EACCES;
    default:
      // The errors from "write-protected" (19) to "sharing buffer exceeded" (36), the read and
      // write faults and sharing violations among them, are access errors to the C runtime.
      return error >= 19 && error <= 36 ? EACCES : EINVAL;
  }
}

int CZipper::ZipErrorToErrno(int result) { return MapResult(result, kEPERM, kEPERM); }

int CUnzipper::UnzipErrorToErrno(int result) { return MapResult(result, kEAGAIN, kENFILE); }
