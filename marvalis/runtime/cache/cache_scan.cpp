#include "runtime/cache/cache_scan.h"

#include <exception>

#include "kx/files.h"
#include "kx/lasterror.h"
#include "runtime/cache/cache_file_size.h"
#include "runtime/cache/cache_settings.h"
#include "runtime/log/log_record.h"

namespace {

constexpr int kItemDepth = 2;
constexpr int kServerDepth = 1;

void Log(const char* method, const CBstr& text) {
  CLogRecord record(method, true, true, false, nullptr, g_pLogMQ);
  record.AddMsg(text);
}

}  // namespace

CCacheScan::CCacheScan(DWORD clusterSize, LONGLONG nowSeconds, CacheStopCheck stopRequested)
    : clusterSize_(clusterSize), nowSeconds_(nowSeconds), stopRequested_(std::move(stopRequested)) {}

ULONGLONG CCacheScan::Run(const CBstr& folder) {
  FILETIME latest{};
  return ScanFolder(folder, 0, &latest);
}

bool CCacheScan::Stopping() {
  if (!stopped_ && stopRequested_ && stopRequested_()) stopped_ = true;
  return stopped_;
}

ULONGLONG CCacheScan::ScanFolder(const CBstr& folder, int depth, FILETIME* latest) {
  try {
    return ScanEntries(folder, depth, latest);
  } catch (const std::exception&) {
    CBstr text;
    text.Format(u"\n\n Exception inside  CCacheMgr::ScanFolder. GetLastError returned %d\n\n",
                static_cast<int>(GetLastError()));
    Log("CCacheMgr::ScanFolder", text);
    return 0;
  }
}

ULONGLONG CCacheScan::ScanEntries(const CBstr& folder, int depth, FILETIME* latest) {
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW(folder + u"\\*", &found);
  if (find == INVALID_HANDLE_VALUE) return 0;
  struct FindCloser {
    HANDLE handle;
    ~FindCloser() { FindClose(handle); }
  } closer{find};

  ULONGLONG total = 0;
  do {
    if (Stopping()) break;
    if (IsDotEntry(found.cFileName)) continue;
    const CBstr path = folder + u"\\" + found.cFileName;
    // A linked folder is not walked into: its target is not the cache's to measure or remove.
    const bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                          (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    ULONGLONG size = 0;
    FILETIME time{};
    if (isFolder) {
      FILETIME inner{};
      size = ScanFolder(path, depth + 1, &inner);
      // An item's own times rank it: what happens inside it (a file rewritten) does not.
      time = depth == kItemDepth
                 ? LaterFileTime(LaterFileTime(found.ftLastAccessTime, found.ftLastWriteTime), found.ftCreationTime)
                 : inner;
    } else {
      size = CachedFileSize(path, found, clusterSize_);
      // On file systems that keep no access times (noatime) or update them lazily (relatime)
      // the access time can lag behind; the later of access and write time still ranks a file
      // that was written or read lately as recent.
      time = LaterFileTime(found.ftLastAccessTime, found.ftLastWriteTime);
    }
    total += size;

    if (depth == kItemDepth) {
      NoteItem(path, time, size);
    } else if (!isFolder && depth == kServerDepth) {
      if (DeleteStrayFile(path)) total -= size;
    } else {
      *latest = LaterFileTime(*latest, time);
    }
  } while (FindNextFileW(find, &found));
  return total;
}

void CCacheScan::NoteItem(const CBstr& path, const FILETIME& time, ULONGLONG size) {
  const CacheItemKind kind = ClassifyCacheItem(path);
  if (kind == CacheItemKind::Test) ++testCount_;
  if (kind == CacheItemKind::GuiFiles) return;
  if (kind == CacheItemKind::Attachment &&
      nowSeconds_ - CacheManager::FileTimeToSeconds(time) < kRecentAttachmentSeconds)
    return;
  items_.push_back(CCacheItem{path, time, size});
}

bool CCacheScan::DeleteStrayFile(const CBstr& path) {
  CBstr text;
  text.Format(u"\n\n Trying to delete %s \n\n", path.GetString());
  Log("CCacheMgr::ScanFolder", text);
  const bool deleted = DeleteFileW(path) != FALSE;
  text.Format(deleted ? u"\n\n File %s has been deleted \n\n" : u"\n\n Can't delete file %s\n\n", path.GetString());
  Log("CCacheMgr::ScanFolder", text);
  return deleted;
}
