/*
 * Brings the cache folder back under its limit by deleting the oldest items first. The scan
 * supplies the total size, the candidates and the number of tests; the candidates are then sorted,
 * logged and deleted until enough bytes are freed. A stop request ends the work during the scan,
 * between items or inside a deletion, and is reported in the result.
 */
#include "runtime/cache/cache_sweep.h"

#include <algorithm>

#include "runtime/cache/cache_file_size.h"
#include "runtime/cache/cache_scan.h"
#include "runtime/cache/cache_tree_delete.h"
#include "runtime/log/log_record.h"

namespace {

// Looks for the item's path inside the current test's path, not the reverse: the item
// "C:\Cache\srv\Test\12" is kept while "c:\cache\srv\test\12\run" is in use.
bool OccursWithin(const CBstr& itemPath, const CBstr& currentTest) {
  if (itemPath.IsEmpty() || currentTest.IsEmpty()) return false;
  CBstr item(itemPath), current(currentTest);
  item.MakeLower();
  current.MakeLower();
  return current.Find(item.GetString()) >= 0;
}

void LogScan(const CBstr& folder, const std::vector<CCacheItem>& items, const CBstr& currentTest,
             const CCacheSweepResult& result, ULONGLONG limitBytes) {
  CLogRecord record("CCacheMgr::Sweep", true, true, false, nullptr, g_pLogMQ);
  CBstr text;
  for (const CCacheItem& item : items) {
    text.Format(u"%s : %I64u", item.path.GetString(), item.size);
    record.AddMsg(text);
  }
  text.Format(u"Cache folder %s, current test %s, folder size %I64u, limit %I64u, to free %I64u, tests %ld",
              folder.GetString(), currentTest.GetString(), result.folderSize, limitBytes, result.amountToFree,
              result.testCount);
  record.AddMsg(text);
}

void LogDeletion(const WCHAR* format, const CBstr& path) {
  CBstr text;
  text.Format(format, path.GetString());
  CLogRecord record("CCacheMgr::Sweep", true, true, false, nullptr, g_pLogMQ);
  record.AddMsg(text);
}

}  // namespace

CCacheSweepResult SweepCacheFolder(const CBstr& folder, ULONGLONG limitBytes, const CBstr& currentTest,
                                   LONGLONG nowSeconds, const CacheStopCheck& stopRequested) {
  CCacheSweepResult result;
  const DWORD clusterSize = CacheClusterSize(folder);
  CCacheScan scan(clusterSize, nowSeconds, stopRequested);
  result.folderSize = scan.Run(folder);
  result.testCount = scan.TestCount();
  std::vector<CCacheItem>& items = scan.Items();
  // Oldest first; items with equal times keep the order in which the scan found them.
  std::stable_sort(items.begin(), items.end(), [](const CCacheItem& a, const CCacheItem& b) {
    return CompareFileTime(&a.time, &b.time) < 0;
  });
  // The sizes are unsigned, so the comparison prevents a wrap when the folder is below its limit.
  // With 700 bytes held and a limit of 500, 200 are to be freed.
  if (result.folderSize > limitBytes) result.amountToFree = result.folderSize - limitBytes;
  LogScan(folder, items, currentTest, result, limitBytes);
  // A scan cut short has measured too little to decide anything.
  if (scan.Stopped()) {
    result.stopped = true;
    return result;
  }

  // Starts from all tests found, including those the loop passes over, and falls only when a test
  // is completely gone.
  LONG testsLeft = result.testCount;
  // Stops as soon as the folder fits: deleting one more item would free nothing that is needed.
  for (auto item = items.begin(); item != items.end() && result.freed < result.amountToFree; ++item) {
    if (stopRequested && stopRequested()) {
      result.stopped = true;
      break;
    }
    if (OccursWithin(item->path, currentTest)) continue;
    const bool isTest = ClassifyCacheItem(item->path) == CacheItemKind::Test;
    if (isTest && testsLeft <= kTestsAlwaysKept) continue;
    CCacheDeletion deletion;
    const bool gone = DeleteCacheTree(item->path, clusterSize, stopRequested, &deletion);
    // Counted even when the item could not be removed entirely, because a partial deletion also
    // frees space.
    result.freed += deletion.bytesRemoved;
    if (gone) {
      result.deleted.push_back(item->path);
      if (isTest) --testsLeft;
      LogDeletion(u"\n\nDirectory %s has been deleted\n\n", item->path);
    } else {
      result.failed.push_back(item->path);
      LogDeletion(u"\n\nCan't delete directory %s\n\n", item->path);
    }
    // Checked after the bookkeeping, so an interrupted item's bytes and its outcome are already in
    // the result.
    if (deletion.stopped) {
      result.stopped = true;
      break;
    }
  }
  return result;
}
