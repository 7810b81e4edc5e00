/*
 * Deletes one cache item from disk, a single file or a folder tree, and tallies the bytes that
 * really went. DeleteCacheTree reads the attributes of the path and hands it to a CTreeDeleter,
 * which recurses into folders and removes each one after its contents. Bytes, failures and the
 * stop flag gather in the caller's CCacheDeletion, shared by every level of the walk. A failed
 * removal is logged and the walk goes on, while a stop request ends it.
 */
#include "runtime/cache/cache_tree_delete.h"

#include "kx/files.h"
#include "kx/lasterror.h"
#include "runtime/cache/cache_file_size.h"
#include "runtime/cache/cache_item.h"
#include "runtime/log/log_record.h"
#include "runtime/strings/cbstr.h"

namespace {

// A linked folder is removed as the link itself: deletion never reaches outside the cache.
bool IsRealFolder(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

class CTreeDeleter {
 public:
  CTreeDeleter(DWORD clusterSize, const CacheStopCheck& stopRequested, CCacheDeletion* result)
      : clusterSize_(clusterSize), stopRequested_(stopRequested), result_(result) {}

  void DeleteFile(const CBstr& path, const WIN32_FIND_DATAW& found) {
    // Measured first, since the file can't be sized once it is gone.
    const ULONGLONG size = CachedFileSize(path, found, clusterSize_);
    // DeleteFileW refuses a read-only file, so its attributes are cleared beforehand.
    SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
    if (DeleteFileW(path))
      result_->bytesRemoved += size;
    else
      Failed(u"\n\nCan't delete file %s (error %lu)\n\n", path);
  }

  void DeleteFolder(const CBstr& folder) {
    WIN32_FIND_DATAW found{};
    const CBstr pattern = folder + u"\\*";
    HANDLE find = FindFirstFileW(pattern, &found);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        // Breaking out, rather than returning, still reaches FindClose.
        if (Stopped()) break;
        if (IsDotEntry(found.cFileName)) continue;
        const CBstr path = folder + u"\\" + found.cFileName;
        if (IsRealFolder(found.dwFileAttributes)) {
          SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
          DeleteFolder(path);
        } else {
          DeleteFile(path, found);
        }
      } while (FindNextFileW(find, &found));
      FindClose(find);
    }
    // After a stop the folder may still hold entries, so it stays; the shared flag makes each
    // outer level return here too.
    if (result_->stopped) return;
    if (!RemoveDirectoryW(folder)) Failed(u"\n\nCan't delete directory %s (error %lu)\n\n", folder);
  }

 private:
  bool Stopped() {
    if (!result_->stopped && stopRequested_ && stopRequested_()) result_->stopped = true;
    return result_->stopped;
  }

  void Failed(const WCHAR* format, const CBstr& path) {
    // Read before anything else, because the formatting and logging below may change the thread's
    // last error.
    const DWORD error = GetLastError();
    ++result_->failures;
    CBstr text;
    text.Format(format, path.GetString(), error);
    CLogRecord record("CCacheMgr::DeleteDirectoryTree", true, true, false, nullptr, g_pLogMQ);
    record.AddMsg(text);
  }

  DWORD clusterSize_;
  const CacheStopCheck& stopRequested_;
  CCacheDeletion* result_;
};

}  // namespace

bool DeleteCacheTree(const WCHAR* text, DWORD clusterSize, const CacheStopCheck& stopRequested,
                     CCacheDeletion* result) {
  const CBstr path(text);
  if (path.IsEmpty()) return true;
  // Read by name, not by a search: a name may hold characters that a search takes as wildcards.
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data)) return GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES;
  WIN32_FIND_DATAW found{};
  found.dwFileAttributes = data.dwFileAttributes;
  found.nFileSizeHigh = data.nFileSizeHigh;
  found.nFileSizeLow = data.nFileSizeLow;
  CTreeDeleter deleter(clusterSize, stopRequested, result);
  if (IsRealFolder(found.dwFileAttributes)) {
    SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
    deleter.DeleteFolder(path);
  } else {
    deleter.DeleteFile(path, found);
  }
  // The disk decides, not the failure count: a folder left by a stop gives false even with 0
  // failures.
  return GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES;
}
