/*
 * Finds, checks, reads and deletes the cookie file. GetCookieFromFile drives it: the name is
 * derived from the arguments, the folder from the environment, and OpenTrustedFile yields a
 * descriptor only after its checks pass. The argument override is shared state behind a mutex and
 * goes before the real arguments, which are read once and kept for the life of the process.
 */
#include "http/cookie_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>

#include "kx/codepage.h"
#include "kx/environment.h"
#include "kx/files.h"
#include "support/logger.h"

namespace {

std::mutex& OverrideLock() {
  static std::mutex lock;
  return lock;
}

// An empty optional means the real arguments apply; a present but empty list stands for a process
// without arguments.
std::optional<std::vector<std::u16string>>& ArgumentsOverride() {
  static std::optional<std::vector<std::u16string>> arguments;
  return arguments;
}

bool ContainsSdr(const std::u16string& argument) {
  for (size_t i = 0; i + 3 <= argument.size(); ++i) {
    // Setting bit 0x20 folds the ASCII case: 'S' is 0x53 and becomes 0x73, 's'. Higher bits are
    // kept, so no unit outside ASCII matches.
    if ((argument[i] | 0x20) == u's' && (argument[i + 1] | 0x20) == u'd' && (argument[i + 2] | 0x20) == u'r') {
      return true;
    }
  }
  return false;
}

// The name is appended to the folder, so separators, drive colons and wildcards are refused along
// with control characters.
bool IsPlainFileName(const std::u16string& name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  for (char16_t c : name) {
    if (c < 0x20 || c == 0x7F) return false;
    if (std::u16string_view(u"\\/:*?\"<>|").find(c) != std::u16string_view::npos) return false;
  }
  return true;
}

// Owned by the current user and writable by nobody else.
bool OwnedAndPrivate(const struct stat& info) {
  // Mode 0644 passes and 0664 does not; read access for others is not tested.
  return info.st_uid == geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::u16string Utf16(const char* text) { return KxFromUtf8(text); }

// Opens the file after the checks; -1 (with the reason logged) when it is not to be trusted.
int OpenTrustedFile(const std::string& folder, const std::string& path) {
  struct stat folderInfo = {};
  if (lstat(folder.c_str(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode) || !OwnedAndPrivate(folderInfo)) {
    LogDebug(u"GetCookieFromFile: the folder is not the user's own private folder; the file is not read.");
    return -1;
  }
  // O_NOFOLLOW refuses a symbolic link as the file, and O_NONBLOCK keeps the open from waiting on
  // a pipe without a writer.
  const int file = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (file < 0) {
    // A missing file is an ordinary case and is not logged.
    if (errno != ENOENT) LogDebug(u"GetCookieFromFile: cannot open the file: " + Utf16(std::strerror(errno)));
    return -1;
  }
  struct stat info = {};
  // The checks use the open descriptor, so they describe the same file that is read later, even if
  // the path is replaced meanwhile. The link count refuses a file that has a second name
  // elsewhere.
  const bool trusted = fstat(file, &info) == 0 && S_ISREG(info.st_mode) && OwnedAndPrivate(info) &&
                       info.st_nlink == 1 && static_cast<uint64_t>(info.st_size) <= kMaxCookieFileSize;
  if (!trusted) {
    LogDebug(u"GetCookieFromFile: the file is not a private plain file of the user; it is not read.");
    close(file);
    return -1;
  }
  return file;
}

// A process's arguments do not change: they are read once, not on every request.
const std::vector<std::u16string>& StartArguments() {
  static const std::vector<std::u16string> arguments = [] {
    std::vector<std::u16string> read;
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    size_t start = 0;
    // Each argument ends with a zero byte: "app\0x=1\0" gives "app" and "x=1", and the last zero
    // adds no empty argument.
    while (start < bytes.size()) {
      size_t end = bytes.find('\0', start);
      if (end == std::string::npos) end = bytes.size();
      read.push_back(KxFromUtf8(std::string_view(bytes).substr(start, end - start)));
      start = end + 1;
    }
    return read;
  }();
  return arguments;
}

// The cookie file's name; from the start arguments it is worked out once as well.
std::u16string CookieFileName() {
  {
    std::lock_guard<std::mutex> guard(OverrideLock());
    // An override is evaluated on each call and returns before the static below, so it never
    // becomes the remembered name.
    if (ArgumentsOverride()) return CookieFileNameFromArguments(*ArgumentsOverride());
  }
  static const std::u16string name = CookieFileNameFromArguments(StartArguments());
  return name;
}

}  // namespace

std::vector<std::u16string> ProcessCommandLineArguments() {
  {
    std::lock_guard<std::mutex> guard(OverrideLock());
    if (ArgumentsOverride()) return *ArgumentsOverride();
  }
  return StartArguments();
}

void SetCommandLineArgumentsForTesting(std::optional<std::vector<std::u16string>> arguments) {
  std::lock_guard<std::mutex> guard(OverrideLock());
  ArgumentsOverride() = std::move(arguments);
}

// The first argument containing the letters decides, even when its name is refused; later ones are
// not tried. "/f=mysdr" gives "mysdr.SDR", and "sdr=a=b" gives "a=b.SDR" because only the first
// "=" splits.
std::u16string CookieFileNameFromArguments(const std::vector<std::u16string>& arguments) {
  for (const std::u16string& argument : arguments) {
    if (!ContainsSdr(argument)) continue;
    const size_t equals = argument.find(u'=');
    const std::u16string name = (equals == std::u16string::npos ? argument : argument.substr(equals + 1)) + u".SDR";
    return IsPlainFileName(name) ? name : std::u16string();
  }
  return {};
}

std::u16string CookieFileFolder() {
  char16_t buffer[1024] = {};
  const DWORD length = ExpandEnvironmentStringsW(u"%LOCALAPPDATA%\\Temp\\", buffer, 1024);
  // The returned length includes the terminating zero; a value above 1024 means the buffer was too
  // small.
  if (length == 0 || length > 1024) return {};
  return std::u16string(buffer);
}

bool GetCookieFromFile(std::u16string& text) {
  text.clear();
  LogDebug(u"[ParseCookies]");
  const std::u16string name = CookieFileName();
  if (LogWanted()) LogDebug(u"SDRFileName: " + name);
  if (name.empty()) return false;
  const std::u16string folder = CookieFileFolder();
  if (LogWanted()) LogDebug(u"TempDirectory: " + folder);
  if (folder.empty()) return false;
  const std::string hostFolder = KxHostPath(folder.c_str());
  const std::string hostPath = KxHostPath((folder + name).c_str());
  if (hostFolder.empty() || hostPath.empty()) return false;
  const int file = OpenTrustedFile(hostFolder, hostPath);
  if (file < 0) return false;
  bool readLine = false;
  try {
    std::string bytes;
    char buffer[4096];
    for (;;) {
      const ssize_t got = read(file, buffer, sizeof buffer);
      if (got < 0) throw std::runtime_error(std::strerror(errno));
      if (got == 0) break;
      bytes.append(buffer, static_cast<size_t>(got));
      // The size is checked again while reading, because the file can grow after the check on
      // opening.
      if (bytes.size() > kMaxCookieFileSize) throw std::runtime_error("the file grew past its limit");
    }
    size_t start = 0;
    while (start < bytes.size()) {
      size_t end = bytes.find('\n', start);
      if (end == std::string::npos) end = bytes.size();
      std::string_view line = std::string_view(bytes).substr(start, end - start);
      // Line ends of both kinds are dropped: "a=1;\r\nb=2" becomes "a=1;b=2". A blank line adds no
      // text but still counts as a line read.
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      text += KxFromUtf8(line);
      readLine = true;
      start = end + 1;
    }
  } catch (const std::exception& error) {
    LogDebug(u"GetCookieFromFile Exception: " + Utf16(error.what()));
  }
  close(file);
  // Reached after a read error too, and for an empty file, which is deleted although the result is
  // false.
  unlink(hostPath.c_str());
  return readLine;
}
