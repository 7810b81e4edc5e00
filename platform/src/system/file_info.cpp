/*
 * Translates statx results into attributes, FILETIME values and a size, for a path or for an open
 * descriptor. Both ways end in the same fill step and so follow the same rules, but only the path
 * form can mark a symbolic link.
 */
#include "file_info.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "time_convert.h"

namespace kx::sys {
namespace {

FILETIME FromTimestamp(const statx_timestamp& time) {
  return ToFileTime(UnixToFileTime(time.tv_sec, time.tv_nsec / 100));
}

void Fill(const struct statx& host, const std::string& name, bool link, FileInfo* info) {
  const bool folder = S_ISDIR(host.stx_mode);
  DWORD attributes = folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  // A symbolic link is marked as a reparse point, as links are on the designed platform, so
  // that tree walks can leave it alone instead of descending into its target.
  if (link) attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
  if (!(host.stx_mode & S_IWUSR)) attributes |= FILE_ATTRIBUTE_READONLY;
  // A leading dot hides a name such as .cache, but the folder entries "." and ".." are left out.
  if (name.size() > 1 && name[0] == '.' && name != "..") attributes |= FILE_ATTRIBUTE_HIDDEN;
  info->attributes = attributes;
  info->last_write = FromTimestamp(host.stx_mtime);
  info->last_access = FromTimestamp(host.stx_atime);
  // Some file systems record no birth time. The returned mask tells, and the last write time then
  // takes its place.
  info->creation = (host.stx_mask & STATX_BTIME) ? FromTimestamp(host.stx_btime) : info->last_write;
  info->size = folder ? 0 : host.stx_size;
}

}  // namespace

bool DescribeHostFile(const std::string& host, const std::string& name, FileInfo* info, int* error) {
  struct statx own {};
  const bool link = statx(AT_FDCWD, host.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE, &own) == 0 && S_ISLNK(own.stx_mode);
  struct statx result {};
  // The target is tried first; when it can't be reached, the second call describes the link
  // itself, and errno comes from that call.
  if (statx(AT_FDCWD, host.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &result) != 0 &&
      statx(AT_FDCWD, host.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &result) != 0) {
    *error = errno;
    return false;
  }
  Fill(result, name, link, info);
  return true;
}

bool DescribeOpenFile(int fd, const std::string& name, FileInfo* info) {
  struct statx result {};
  // AT_EMPTY_PATH asks about the descriptor itself, so this works even after the file was renamed
  // or unlinked.
  if (statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &result) != 0) return false;
  Fill(result, name, false, info);
  return true;
}

}  // namespace kx::sys
