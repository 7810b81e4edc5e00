/*
 * Implements the handle-based file calls on top of host descriptors. CreateFileW maps the path,
 * checks the mode bits of an existing file, turns access and disposition into open flags, and
 * stores a FileObject behind a new handle. The other calls look that object up again and work on
 * its descriptor, with reading and writing checked against the rights recorded at opening. Reads
 * and writes without an OVERLAPPED share the descriptor's position, which SetFilePointerEx moves
 * and SetEndOfFile takes as the new size.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "file_info.h"
#include "file_object.h"
#include "kx/files.h"
#include "kx/hresult.h"
#include "last_error.h"
#include "path_map.h"
#include "time_convert.h"

namespace kx::sys {
namespace {

// MAXIMUM_ALLOWED counts as both writing and reading, so on an existing regular file it needs both
// owner bits.
constexpr DWORD kWriteAccess = GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA | MAXIMUM_ALLOWED;
constexpr DWORD kReadAccess = GENERIC_READ | GENERIC_ALL | FILE_READ_DATA | MAXIMUM_ALLOWED;

// The returned reference keeps the descriptor open for the length of the call, since it is the
// object's destructor that closes it.
std::shared_ptr<FileObject> FileOf(HANDLE handle) {
  auto file = LookupHandleAs<FileObject>(handle);
  if (!file) SetLastError(ERROR_INVALID_HANDLE);
  return file;
}

// The false turns into FALSE in the BOOL functions, so they can set the error and return in one
// statement.
bool Fail(DWORD error) {
  SetLastError(error);
  return false;
}

// Without a slash, rfind gives npos, adding 1 wraps to 0, and the whole string is returned.
std::string BaseName(const std::string& host) { return host.substr(host.rfind('/') + 1); }

}  // namespace
}  // namespace kx::sys

using namespace kx::sys;

HANDLE CreateFileW(LPCWSTR file_name, DWORD desired_access, DWORD, LPSECURITY_ATTRIBUTES, DWORD creation_disposition,
                   DWORD flags_and_attributes, HANDLE) {
  // The dispositions are consecutive values, so the two bounds reject everything else.
  if (!file_name || creation_disposition < CREATE_NEW || creation_disposition > TRUNCATE_EXISTING) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // Reads and writes here finish before they return, so handles for asynchronous use are refused.
  if (flags_and_attributes & FILE_FLAG_OVERLAPPED) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return INVALID_HANDLE_VALUE;
  }
  std::string host;
  DWORD error = 0;
  if (!HostPathOf(file_name, &host, &error)) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  const bool write = (desired_access & kWriteAccess) != 0;
  const bool read = (desired_access & kReadAccess) != 0;
  // True only when appending is the sole write right asked for. FILE_APPEND_DATA together with
  // GENERIC_WRITE opens without O_APPEND, so writes go to the current position.
  const bool append_only = (desired_access & FILE_APPEND_DATA) &&
                           !(desired_access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | MAXIMUM_ALLOWED));
  struct stat existing {};
  // stat follows links, so the checks below judge the target, and a dangling link counts as not
  // existing.
  const bool exists = stat(host.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode) && !(flags_and_attributes & FILE_FLAG_BACKUP_SEMANTICS)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  const bool truncates = creation_disposition == CREATE_ALWAYS || creation_disposition == TRUNCATE_EXISTING;
  // CREATE_ALWAYS empties an existing file whatever access was asked for, so it needs the write
  // bit too.
  if (exists && S_ISREG(existing.st_mode) && !(existing.st_mode & S_IWUSR) && (write || truncates)) {
    SetLastError(ERROR_ACCESS_DENIED);  // read-only, whoever the host user is
    return INVALID_HANDLE_VALUE;
  }
  if (exists && S_ISREG(existing.st_mode) && !(existing.st_mode & S_IRUSR) && read) {
    // Without its owner read bit a file is unreadable, whoever the host user is: the same rule as
    // for the write bit above, so that the host's root user meets the designed platform's denials.
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  if (creation_disposition == TRUNCATE_EXISTING && !write) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // With neither right, as in a handle used only to query times or size, the host still needs an
  // access mode and gets O_RDONLY. ReadFile refuses such a handle because readable stays false.
  int flags = O_CLOEXEC | (write ? (read ? O_RDWR : O_WRONLY) : O_RDONLY);
  if (append_only) flags |= O_APPEND;
  if (flags_and_attributes & FILE_FLAG_WRITE_THROUGH) flags |= O_DSYNC;
  // The host does not open folders for writing, so the flags are rebuilt as read-only whatever
  // access was asked for.
  if (exists && S_ISDIR(existing.st_mode)) flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  switch (creation_disposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    default: break;
  }
  if ((flags & O_TRUNC) && !(flags & (O_WRONLY | O_RDWR))) flags = (flags & ~O_RDONLY) | O_WRONLY;
  // The mode matters only when open creates the file, and the process umask narrows it further; an
  // existing file keeps its mode.
  const mode_t mode = (flags_and_attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  const int fd = open(host.c_str(), flags, mode);
  if (fd < 0) {
    SetLastError(ErrorFromErrno(errno, host));
    return INVALID_HANDLE_VALUE;
  }
  auto file = std::make_shared<FileObject>();
  file->fd = fd;
  file->host = host;
  file->readable = read;
  file->writable = write;
  // The unlink happens in the object's destructor, after the descriptor is closed, so the file
  // stays while a reference remains.
  file->delete_on_close = (flags_and_attributes & FILE_FLAG_DELETE_ON_CLOSE) != 0;
  HANDLE handle = InsertHandle(std::move(file));
  const bool reports_existing = creation_disposition == CREATE_ALWAYS || creation_disposition == OPEN_ALWAYS;
  // The call succeeds either way; the error value only tells the caller whether the file was there
  // before.
  SetLastError(exists && reports_existing ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

// Loops until the count is met or the file ends, since the host may return fewer bytes per call.
// With an OVERLAPPED it reads at the given offset through pread and leaves the shared position
// alone; without one, read advances that position.
BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD bytes_to_read, LPDWORD bytes_read, LPOVERLAPPED overlapped) {
  auto file = FileOf(handle);
  if (bytes_read) *bytes_read = 0;
  if (!file) return FALSE;
  if (!file->readable) return Fail(ERROR_ACCESS_DENIED);
  // A null buffer is accepted with a count of zero, because the loop then never runs.
  if (!buffer && bytes_to_read) return Fail(ERROR_INVALID_PARAMETER);
  // OffsetHigh 1 with Offset 16 gives 4294967312; -1 marks that no offset was given.
  off_t offset = overlapped ? static_cast<off_t>((uint64_t(overlapped->OffsetHigh) << 32) | overlapped->Offset) : -1;
  DWORD done = 0;
  while (done < bytes_to_read) {
    char* at = static_cast<char*>(buffer) + done;
    ssize_t n = offset >= 0 ? pread(file->fd, at, bytes_to_read - done, offset + done)
                            : read(file->fd, at, bytes_to_read - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(errno == EISDIR ? ERROR_INVALID_FUNCTION : ERROR_READ_FAULT);
    if (n == 0) break;  // end of file: success with fewer bytes
    done += static_cast<DWORD>(n);
  }
  if (bytes_read) *bytes_read = done;
  if (overlapped) overlapped->InternalHigh = done;
  return TRUE;
}

BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD bytes_to_write, LPDWORD bytes_written, LPOVERLAPPED overlapped) {
  auto file = FileOf(handle);
  if (bytes_written) *bytes_written = 0;
  if (!file) return FALSE;
  if (!file->writable) return Fail(ERROR_ACCESS_DENIED);
  if (!buffer && bytes_to_write) return Fail(ERROR_INVALID_PARAMETER);
  off_t offset = overlapped ? static_cast<off_t>((uint64_t(overlapped->OffsetHigh) << 32) | overlapped->Offset) : -1;
  DWORD done = 0;
  while (done < bytes_to_write) {
    const char* at = static_cast<const char*>(buffer) + done;
    ssize_t n = offset >= 0 ? pwrite(file->fd, at, bytes_to_write - done, offset + done)
                            : write(file->fd, at, bytes_to_write - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Bytes from earlier rounds are already in the file, so their count is reported along with
      // the failure.
      if (bytes_written) *bytes_written = done;
      return Fail(errno == ENOSPC || errno == EDQUOT ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
    }
    done += static_cast<DWORD>(n);
  }
  if (bytes_written) *bytes_written = done;
  if (overlapped) overlapped->InternalHigh = done;
  return TRUE;
}

// Works out the base first and then seeks to an absolute position, so a target before the start of
// the file gets its own error. From base 10, a distance of -11 fails with ERROR_NEGATIVE_SEEK and
// -10 gives 0.
BOOL SetFilePointerEx(HANDLE handle, LARGE_INTEGER distance, LARGE_INTEGER* new_position, DWORD method) {
  auto file = FileOf(handle);
  if (!file) return FALSE;
  if (method > FILE_END) return Fail(ERROR_INVALID_PARAMETER);
  const int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : SEEK_END;
  const off_t base = whence == SEEK_SET ? 0 : lseek(file->fd, 0, whence);
  if (base < 0) return Fail(ERROR_INVALID_FUNCTION);
  if (distance.QuadPart < 0 && -distance.QuadPart > base) return Fail(ERROR_NEGATIVE_SEEK);
  const off_t position = lseek(file->fd, base + distance.QuadPart, SEEK_SET);
  if (position < 0) return Fail(ERROR_INVALID_PARAMETER);
  if (new_position) new_position->QuadPart = position;
  return TRUE;
}

DWORD SetFilePointer(HANDLE handle, LONG distance, LONG* distance_high, DWORD method) {
  LARGE_INTEGER move{};
  // With a high part, the low half is taken as unsigned bits, so high -1 and low -1 join to -1.
  // Without one, the distance is sign-extended by itself.
  move.QuadPart = distance_high ? static_cast<LONGLONG>((uint64_t(uint32_t(*distance_high)) << 32) | uint32_t(distance))
                                : distance;
  LARGE_INTEGER position{};
  if (!SetFilePointerEx(handle, move, &position, method)) return INVALID_SET_FILE_POINTER;
  if (!distance_high && position.QuadPart > 0xFFFFFFFFll) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (distance_high) *distance_high = position.u.HighPart;
  SetLastError(ERROR_SUCCESS);  // the low part may itself read as INVALID_SET_FILE_POINTER
  return position.u.LowPart;
}

BOOL GetFileSizeEx(HANDLE handle, LARGE_INTEGER* size) {
  auto file = FileOf(handle);
  if (!file) return FALSE;
  struct stat info {};
  if (!size || fstat(file->fd, &info) != 0) return Fail(ERROR_INVALID_PARAMETER);
  size->QuadPart = info.st_size;
  return TRUE;
}

DWORD GetFileSize(HANDLE handle, LPDWORD size_high) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle, &size)) return INVALID_FILE_SIZE;
  if (size_high) *size_high = static_cast<DWORD>(size.u.HighPart);
  // A real size can have the same low part as INVALID_FILE_SIZE, and the cleared error lets
  // callers tell it from a failure.
  SetLastError(ERROR_SUCCESS);
  return size.u.LowPart;
}

BOOL FlushFileBuffers(HANDLE handle) {
  auto file = FileOf(handle);
  if (!file) return FALSE;
  if (fsync(file->fd) != 0) return Fail(ERROR_WRITE_FAULT);
  return TRUE;
}

BOOL SetEndOfFile(HANDLE handle) {
  auto file = FileOf(handle);
  if (!file) return FALSE;
  if (!file->writable) return Fail(ERROR_ACCESS_DENIED);
  // The current position becomes the size. At position 100, a 40-byte file grows with zeros to 100
  // and a 250-byte file loses its last 150 bytes.
  const off_t position = lseek(file->fd, 0, SEEK_CUR);
  if (position < 0 || ftruncate(file->fd, position) != 0) return Fail(ErrorFromErrno(errno, file->host));
  return TRUE;
}

BOOL GetFileTime(HANDLE handle, FILETIME* creation, FILETIME* last_access, FILETIME* last_write) {
  auto file = FileOf(handle);
  if (!file) return FALSE;
  FileInfo info;
  if (!DescribeOpenFile(file->fd, BaseName(file->host), &info)) return Fail(ERROR_INVALID_HANDLE);
  if (creation) *creation = info.creation;
  if (last_access) *last_access = info.last_access;
  if (last_write) *last_write = info.last_write;
  return TRUE;
}

// The creation time cannot be set on the host and is ignored.
BOOL SetFileTime(HANDLE handle, const FILETIME*, const FILETIME* last_access, const FILETIME* last_write) {
  auto file = FileOf(handle);
  if (!file) return FALSE;
  // A null pointer or an all-zero time becomes UTIME_OMIT, which makes futimens leave that
  // timestamp unchanged.
  auto convert = [](const FILETIME* time) {
    timespec result{0, UTIME_OMIT};
    if (time && (time->dwLowDateTime || time->dwHighDateTime)) result = FileTimeToUnix(FromFileTime(*time));
    return result;
  };
  // futimens expects the access time first and the modification time second.
  const timespec times[2] = {convert(last_access), convert(last_write)};
  if (futimens(file->fd, times) != 0) return Fail(ErrorFromErrno(errno, file->host));
  return TRUE;
}
