/*
 * Keeps two registry hives as trees in memory, each backed by one file under the platform root. A
 * read compares the file's stat data with the signature taken at the last load or store, and
 * parses the file again only when they differ. A change takes the cross-process lock, refreshes
 * the tree, edits it in place and then replaces the file by rename. The hive array has no lock of
 * its own, so it relies on callers holding RegistryMutex().
 */
#include "registry_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <initializer_list>
#include <string>
#include <string_view>

#include "fold_case.h"
#include "kx/hresult.h"
#include "kx/registry.h"
#include "kx/root.h"
#include "kx/thread.h"

namespace kx::sys {
namespace {

// 256 MiB, or 268435456 bytes; a file of exactly this size is still read.
constexpr off_t kMaxHiveBytes = 256 << 20;

// The inode takes part because each store renames a new file into place, so a replacement of equal
// size and time can still be told apart.
struct FileSignature {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};

  bool operator==(const FileSignature& other) const {
    if (exists != other.exists) return false;
    // Two missing files are equal whatever the other fields hold.
    return !exists || (device == other.device && inode == other.inode && size == other.size &&
                       modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec);
  }
};

FileSignature SignatureOf(const struct stat& info) {
  return FileSignature{true, info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

struct Hive {
  std::unique_ptr<RegistryKey> root;
  FileSignature signature;
  // While false, the next Refresh reads the file or builds a new tree, whatever the signature
  // says.
  bool loaded = false;
};

Hive g_hives[2];

const char* FileName(HiveId hive) { return hive == HiveId::kLocalMachine ? "HKLM.reg" : "HKCU.reg"; }

RegistryKey* AddPath(RegistryKey* parent, std::initializer_list<const char16_t*> names) {
  for (const char16_t* name : names) {
    // Indexing inserts a null pointer for an unknown name, which the branch below fills; a known
    // key is reused and keeps the spelling it was created with.
    std::unique_ptr<RegistryKey>& child = parent->subkeys[FoldCase(name)];
    if (!child) {
      child = std::make_unique<RegistryKey>();
      child->name = name;
    }
    parent = child.get();
  }
  return parent;
}

void AddString(RegistryKey* key, const char16_t* name, std::u16string_view text) {
  RegistryValue value{name, REG_SZ, {}};
  const BYTE* bytes = reinterpret_cast<const BYTE*>(text.data());
  value.data.assign(bytes, bytes + text.size() * sizeof(char16_t));
  // The UTF-16 terminator is part of the stored data: the 29 characters of the common-files path
  // become 29 * 2 + 2 = 60 bytes.
  value.data.insert(value.data.end(), {0, 0});
  key->values.push_back(std::move(value));
}

// A hive that was never written holds the keys every machine has: the classes key, and on the
// machine the common-files folder that exists under drive C: (kx/root.h).
std::unique_ptr<RegistryKey> NewHive(HiveId id) {
  auto root = std::make_unique<RegistryKey>();
  AddPath(root.get(), {u"Software", u"Classes"});
  if (id == HiveId::kLocalMachine) {
    RegistryKey* current = AddPath(root.get(), {u"Software", u"Microsoft", u"Windows", u"CurrentVersion"});
    AddString(current, u"CommonFilesDir", u"C:\\Program Files\\Common Files");
  }
  return root;
}

std::string Folder() { return KxPlatformRoot() + "/registry"; }

std::string PathOf(HiveId hive) { return Folder() + "/" + FileName(hive); }

bool ReadAll(int fd, off_t size, std::string* text) {
  text->resize(static_cast<size_t>(size));
  size_t done = 0;
  while (done < text->size()) {
    ssize_t n = read(fd, text->data() + done, text->size() - done);
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file ended before the size that fstat gave, so a short read is a failure too.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

LONG Refresh(HiveId id) {
  Hive& hive = g_hives[static_cast<int>(id)];
  const std::string path = PathOf(id);
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    if (errno != ENOENT) return ERROR_CANTREAD;
    // A missing file yields a fresh tree on first use or when the file has vanished since the last
    // load; otherwise the tree already built for the missing file stays.
    if (!hive.loaded || hive.signature.exists) {
      hive.root = NewHive(id);
      hive.signature = FileSignature{};
      hive.loaded = true;
    }
    return ERROR_SUCCESS;
  }
  if (hive.loaded && hive.signature == SignatureOf(info)) return ERROR_SUCCESS;
  // The file is only ever replaced whole, so what one descriptor reads is one version.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ERROR_CANTREAD;
  std::string text;
  // The file may have been replaced since the stat above, so fstat asks again: size and signature
  // must describe the version this descriptor reads.
  bool ok = fstat(fd, &info) == 0 && info.st_size <= kMaxHiveBytes && ReadAll(fd, info.st_size, &text);
  close(fd);
  if (!ok) return ERROR_CANTREAD;
  auto root = ParseHive(text);
  if (!root) {
    hive.loaded = false;
    return ERROR_REGISTRY_CORRUPT;
  }
  hive.root = std::move(root);
  hive.signature = SignatureOf(info);
  hive.loaded = true;
  return ERROR_SUCCESS;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Writes the hive to a temporary file beside it, flushes it and renames it over the old one. The
// file is the owner's alone: the user hive holds scrambled passwords.
LONG Store(HiveId id) {
  Hive& hive = g_hives[static_cast<int>(id)];
  static std::atomic<unsigned> counter{0};
  const std::string path = PathOf(id);
  // The process id and the counter keep the temporary names of concurrent processes and successive
  // stores apart.
  const std::string temp = path + "." + std::to_string(getpid()) + "." + std::to_string(++counter) + ".tmp";
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return ERROR_CANTWRITE;
  struct stat info {};
  // The data is flushed before the rename, so that the hive's name does not come to stand for
  // unwritten contents after a crash. The signature is taken after the last write and survives the
  // rename, which spares the next Refresh a parse of our own file.
  bool ok = WriteAll(fd, FormatHive(*hive.root)) && fsync(fd) == 0 && fstat(fd, &info) == 0;
  ok = close(fd) == 0 && ok;
  if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
    unlink(temp.c_str());
    return ERROR_CANTWRITE;
  }
  // Flushing the folder makes the rename itself durable. A failure here is ignored because the new
  // file is already in place.
  int folder = open(Folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
  hive.signature = SignatureOf(info);
  return ERROR_SUCCESS;
}

// The advisory lock that orders writers of every process sharing the root.
class CrossProcessLock {
 public:
  CrossProcessLock() {
    // The lock has a file of its own because the hive file is replaced on every store: a lock on
    // the old inode would not stop a process that opens the new one.
    fd_ = open((Folder() + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0)
      while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~CrossProcessLock() {
    if (fd_ >= 0) close(fd_);  // releases the lock
  }
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace

// Never destroyed, so it can still be locked while statics are being torn down at exit.
std::mutex& RegistryMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

// The tree stays owned by the hive: the pointer dangles once a later call reloads the file or
// forgets the hives.
RegistryKey* ReadHive(HiveId id, LONG* error) {
  *error = Refresh(id);
  return *error == ERROR_SUCCESS ? g_hives[static_cast<int>(id)].root.get() : nullptr;
}

// Refreshing inside the lock keeps changes stored by other processes from being overwritten. The
// callback edits the live tree, so it must set *changed before it returns an error if it has
// touched anything; otherwise the partial edit stays in memory.
LONG ChangeHive(HiveId id, const std::function<LONG(RegistryKey& root, bool* changed)>& change) {
  CrossProcessLock lock;
  if (!lock.held()) return ERROR_CANTWRITE;
  LONG error = Refresh(id);
  if (error != ERROR_SUCCESS) return error;
  Hive& hive = g_hives[static_cast<int>(id)];
  bool changed = false;
  error = change(*hive.root, &changed);
  if (changed && error == ERROR_SUCCESS) error = Store(id);
  if (changed && error != ERROR_SUCCESS) hive.loaded = false;  // read the file again: the change is gone
  return error;
}

// Frees the trees, so pointers obtained from ReadHive must not be used afterwards.
void ForgetHives() {
  for (Hive& hive : g_hives) hive = Hive{};
}

}  // namespace kx::sys
