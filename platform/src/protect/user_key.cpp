/*
 * Keeps a random 32-byte key for each host user in a file under the platform root and loads it on
 * demand. LoadUserKey reads first, creates the file only if it is missing and the caller asked for
 * that, then reads again, so the key it returns is the one on disk. Nothing is cached in memory
 * and no lock is taken; processes that race to create a key are settled by the file system.
 */
#include "user_key.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "../system/root_state.h"
#include "kx/hresult.h"
#include "kx/owner_only.h"
#include "kx/root.h"

namespace kx::protect {
namespace {

std::string KeyFolder() { return KxPlatformRoot() + "/protect"; }

// A write may take only part of the data, so the loop continues from where it stopped and retries
// when a signal interrupts it.
bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

DWORD ReadKey(const std::string& path, Key& key) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return ERROR_FILE_NOT_FOUND;
    if (errno == ELOOP) return ERROR_ACCESS_DENIED;  // a symbolic link in place of the key
    return ERROR_CANTREAD;
  }
  struct stat info {};
  DWORD result = 0;
  // Checks the open descriptor rather than the path, so the file examined is the same one that is
  // read below.
  if (fstat(fd, &info) != 0) {
    result = ERROR_CANTREAD;
  } else if (!S_ISREG(info.st_mode) || info.st_size != static_cast<off_t>(key.size())) {
    result = ERROR_INVALID_DATA;
  } else if (!KxIsOwnPrivate(info, KxOwnKind::kFile, S_IRWXG | S_IRWXO)) {
    result = ERROR_ACCESS_DENIED;
  } else {
    size_t got = 0;
    while (got < key.size()) {
      const ssize_t n = read(fd, key.data() + got, key.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    if (got != key.size()) {
      // Wipes a partly read key so the caller is not left with a fragment.
      OPENSSL_cleanse(key.data(), key.size());
      result = ERROR_CANTREAD;
    }
  }
  close(fd);
  return result;
}

// Writes a new key beside the final name and links it into place: link() never replaces an
// existing file, so of two processes creating at once one key wins and both then read it.
DWORD CreateKey(const std::string& path) {
  const std::string folder = KeyFolder();
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return ERROR_CANTWRITE;
  std::string temporary = folder + "/.key-XXXXXX";
  const int fd = mkstemp(temporary.data());  // mode 0600, created exclusively
  if (fd < 0) return ERROR_CANTWRITE;
  Key fresh{};
  // The data is synced before the link below, so the final name does not appear before the key is
  // complete.
  bool written = fchmod(fd, 0600) == 0 && RAND_bytes(fresh.data(), static_cast<int>(fresh.size())) == 1 &&
                 WriteAll(fd, fresh.data(), fresh.size()) && fsync(fd) == 0;
  OPENSSL_cleanse(fresh.data(), fresh.size());
  // close stands first in the expression so that it runs even when writing failed.
  written = close(fd) == 0 && written;
  DWORD result = 0;
  // EEXIST counts as success because another process has already put its key there.
  if (!written || (link(temporary.c_str(), path.c_str()) != 0 && errno != EEXIST)) result = ERROR_CANTWRITE;
  // Removes only the temporary name; a linked key lives on under path.
  unlink(temporary.c_str());
  return result;
}

}  // namespace

std::string KeyPath() { return KeyFolder() + "/" + kx::sys::HostUserName() + ".key"; }

DWORD LoadUserKey(bool create, Key& key) {
  const std::string path = KeyPath();
  DWORD result = ReadKey(path, key);
  if (result != ERROR_FILE_NOT_FOUND || !create) return result;
  if (DWORD created = CreateKey(path)) return created;
  // Reads from disk instead of returning the generated bytes, since another process's key may have
  // won.
  return ReadKey(path, key);
}

}  // namespace kx::protect

std::string KxDataProtectionKeyPath() { return kx::protect::KeyPath(); }
