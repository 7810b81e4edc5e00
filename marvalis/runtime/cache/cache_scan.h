// The scan of the cache folder: its total size, the items that may be deleted, and the number
// of tests it holds. The cache folder is depth 0, a server or project folder depth 1, a kind
// folder depth 2; what a depth-2 folder lists are the cache items.
#pragma once

#include <vector>

#include "kx/windows.h"
#include "runtime/cache/cache_item.h"
#include "runtime/cache/cache_stop.h"

class CCacheScan {
 public:
  // Attachments younger than this stay off the list.
  static constexpr LONGLONG kRecentAttachmentSeconds = 604800;

  CCacheScan(DWORD clusterSize, LONGLONG nowSeconds, CacheStopCheck stopRequested = {});

  // Scans `folder` as the cache folder and returns the size of what it holds (0 when it does not
  // exist). Files lying directly in a depth-1 folder are deleted on the way; those that could
  // not be deleted stay in the total.
  ULONGLONG Run(const CBstr& folder);

  // Every test item, every attachment at least 7 days old and every other item except
  // "guifiles", in the order found.
  std::vector<CCacheItem>& Items() { return items_; }
  // Test items found, listed or not.
  LONG TestCount() const { return testCount_; }
  // A stop request cut the scan short: its figures are incomplete.
  bool Stopped() const { return stopped_; }

 private:
  ULONGLONG ScanFolder(const CBstr& folder, int depth, FILETIME* latest);
  ULONGLONG ScanEntries(const CBstr& folder, int depth, FILETIME* latest);
  void NoteItem(const CBstr& path, const FILETIME& time, ULONGLONG size);
  [[nodiscard]] bool DeleteStrayFile(const CBstr& path);
  bool Stopping();

  DWORD clusterSize_;
  LONGLONG nowSeconds_;
  CacheStopCheck stopRequested_;
  std::vector<CCacheItem> items_;
  LONG testCount_ = 0;
  bool stopped_ = false;
};
