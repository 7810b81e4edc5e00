/*
 * Translates between Windows path texts and host paths. C: stands for the drive_c folder under the
 * platform root and Z: for the whole host tree; other letters have no host folder. A Windows path
 * is first made full against the process-wide current directory, then walked name by name on disk
 * to find the real spelling. The way back only rearranges text, asking the host for its working
 * directory when the path is relative.
 */
#include "path_map.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>
#include <vector>

#include "fold_case.h"
#include "kx/codepage.h"
#include "kx/files.h"
#include "kx/hresult.h"
#include "kx/root.h"
#include "last_error.h"

namespace kx::sys {
namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool IsDriveLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

char16_t UpperDrive(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

struct CurrentDirectoryState {
  std::mutex mutex;
  std::optional<std::u16string> path;
};

CurrentDirectoryState& Current() {
  // Allocated once and never freed, so it stays usable by code that runs during static
  // destruction.
  static auto* state = new CurrentDirectoryState;
  return *state;
}

std::optional<std::string> DriveFolder(char16_t drive) {
  if (drive == u'C') return KxPlatformRoot() + "/drive_c";
  // The empty prefix works because HostPathOf puts "/" before each name: Z:\tmp becomes "/tmp".
  if (drive == u'Z') return std::string();
  return std::nullopt;
}

bool ValidName(std::u16string_view name) {
  for (char16_t c : name)
    if (c < 0x20 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'|' || c == u'?' || c == u'*')
      return false;
  return true;
}

// The entry of `folder` whose name equals `name` without regard to case.
std::optional<std::string> FindNoCase(const std::string& folder, std::u16string_view name) {
  DIR* listing = opendir(folder.empty() ? "/" : folder.c_str());
  if (!listing) return std::nullopt;
  std::optional<std::string> match;
  while (dirent* entry = readdir(listing)) {
    // When several names differ only by case, the first one readdir returns wins, and that order
    // is up to the host.
    if (EqualsNoCase(KxFromUtf8(entry->d_name), name)) {
      match = entry->d_name;
      break;
    }
  }
  closedir(listing);
  return match;
}

// The names of an absolute host path with "." and ".." resolved.
std::vector<std::string> SplitHostPath(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(std::move(part));
    }
    start = end + 1;
  }
  return parts;
}

}  // namespace

std::u16string CurrentDirectoryPath() {
  CurrentDirectoryState& state = Current();
  std::lock_guard lock(state.mutex);
  // The host's working directory is read on first use only; after that the stored text counts. The
  // mutex is held here, so KxWindowsPath must not call back into this function.
  if (!state.path) {
    char buffer[4096];
    state.path = KxWindowsPath(getcwd(buffer, sizeof buffer) ? buffer : "/");
  }
  return *state.path;
}

// The text is stored as given and must be a full path with its drive: FullWindowsPath takes the
// first character as the drive and cuts off the first two.
void SetCurrentDirectoryPath(std::u16string full) {
  CurrentDirectoryState& state = Current();
  std::lock_guard lock(state.mutex);
  state.path = std::move(full);
}

bool FullWindowsPath(std::u16string_view path, std::u16string* full, DWORD* error, bool keep_trailing_separator) {
  if (path.empty()) {
    *error = ERROR_PATH_NOT_FOUND;
    return false;
  }
  std::u16string text(path);
  // This prefix has to go first, as its two leading backslashes would otherwise be taken for a
  // network path.
  if (text.size() >= 4 && text.compare(0, 4, u"\\\\?\\") == 0) text.erase(0, 4);
  char16_t drive = 0;
  std::u16string rest;
  // Tested before the last branch, where a leading separator means the root of the current drive:
  // "/tmp" is Z:\tmp, while "\tmp" follows the current drive.
  if (text[0] == u'/' && (text.size() == 1 || text[1] != u'/')) {
    drive = u'Z';  // a host absolute path
    rest = text;
  } else if (text.size() >= 2 && IsSeparator(text[0]) && IsSeparator(text[1])) {
    *error = ERROR_BAD_NETPATH;
    return false;
  } else if (text.size() >= 2 && IsDriveLetter(text[0]) && text[1] == u':') {
    drive = UpperDrive(text[0]);
    rest = text.substr(2);
    if (rest.empty() || !IsSeparator(rest[0])) {
      // Drive-relative: from the current directory when it is on that drive, else its root.
      const std::u16string current = CurrentDirectoryPath();
      rest = (UpperDrive(current[0]) == drive ? current.substr(2) : u"") + u"\\" + rest;
    }
  } else {
    const std::u16string current = CurrentDirectoryPath();
    drive = current[0];
    rest = IsSeparator(text[0]) ? text : current.substr(2) + u"\\" + text;
  }
  // Resolves the names. With C:\work current, "a\..\b." arrives as "\work\a\..\b." and ends as
  // C:\work\b. A ".." at the drive root has nothing to remove and is dropped.
  std::vector<std::u16string> parts;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = start;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    std::u16string part = rest.substr(start, end - start);
    if (part == u"..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != u".") {
      // The designed platform drops trailing dots and spaces of names.
      while (!part.empty() && (part.back() == u'.' || part.back() == u' ')) part.pop_back();
      if (!part.empty()) parts.push_back(std::move(part));
    }
    start = end + 1;
  }
  std::u16string result{drive, u':', u'\\'};
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) result += u'\\';
    result += parts[i];
  }
  // A bare drive root already ends in a backslash, so it gets no second one.
  if (keep_trailing_separator && !parts.empty() && IsSeparator(text.back())) result += u'\\';
  *full = std::move(result);
  return true;
}

// Builds the host path one name at a time, switching to the spelling on disk where the exact name
// is missing. With only "Data" on disk, C:\data\new.txt ends in drive_c/Data/new.txt. `host` is
// set only on success.
bool HostPathOf(std::u16string_view path, std::string* host, DWORD* error) {
  std::u16string full;
  if (!FullWindowsPath(path, &full, error)) return false;
  std::optional<std::string> folder = DriveFolder(full[0]);
  if (!folder) {
    *error = ERROR_PATH_NOT_FOUND;
    return false;
  }
  std::string result = *folder;
  bool parent_exists = true;
  size_t start = 3;
  while (start < full.size()) {
    size_t end = full.find(u'\\', start);
    if (end == std::u16string::npos) end = full.size();
    const std::u16string_view name = std::u16string_view(full).substr(start, end - start);
    if (!ValidName(name)) {
      *error = ERROR_INVALID_NAME;
      return false;
    }
    std::string exact = KxToUtf8(name);
    struct stat info {};
    if (parent_exists && lstat((result + "/" + exact).c_str(), &info) != 0) {
      if (auto match = FindNoCase(result, name)) {
        exact = *match;
      } else {
        // Below a name without a match there is nothing to look up, so the remaining names are
        // taken as written.
        parent_exists = false;
      }
    }
    result += "/" + exact;
    start = end + 1;
  }
  *host = result.empty() ? "/" : result;
  return true;
}

DWORD ErrorFromErrno(int error, const std::string& host) {
  switch (error) {
    case ENOENT: {
      const size_t slash = host.rfind('/');
      struct stat info {};
      const std::string parent = slash == 0 ? "/" : host.substr(0, slash);
      return stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    }
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EBUSY: return ERROR_BUSY;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_INVALID_FUNCTION;
  }
}

}  // namespace kx::sys

using namespace kx::sys;

std::string KxHostPath(const char16_t* windows_path) {
  std::string host;
  DWORD error = 0;
  // The error code is dropped and failure shows as an empty string, which no success returns, as
  // the root is "/".
  if (!windows_path || !HostPathOf(windows_path, &host, &error)) return std::string();
  return host;
}

std::u16string KxWindowsPath(const std::string& host_path) {
  std::string absolute = host_path;
  if (absolute.empty() || absolute[0] != '/') {
    char buffer[4096];
    absolute = std::string(getcwd(buffer, sizeof buffer) ? buffer : "") + "/" + absolute;
  }
  const std::vector<std::string> parts = SplitHostPath(absolute);
  const std::vector<std::string> drive_c = SplitHostPath(KxPlatformRoot() + "/drive_c");
  char16_t drive = u'Z';
  size_t skip = 0;
  // Compares whole names rather than a text prefix, so a sibling such as drive_c2 is not taken for
  // C:. With the platform root at /r, /r/drive_c/a gives C:\a and /r/x gives Z:\r\x.
  if (parts.size() >= drive_c.size() && std::equal(drive_c.begin(), drive_c.end(), parts.begin())) {
    drive = u'C';
    skip = drive_c.size();
  }
  std::u16string result{drive, u':', u'\\'};
  for (size_t i = skip; i < parts.size(); ++i) {
    if (i > skip) result += u'\\';
    result += KxFromUtf8(parts[i]);
  }
  return result;
}
