// CProjectCaches: the three caches a project data object keeps for every connection of the process
// that has the project open, and their purge threads:
// - the object caches, one CDispCache per table (entity data objects by object key);
// - the data cache: record texts by category (a table name) and key (an entity id), fetched ahead
//   of need and taken once by the entity that needs them;
// - the list cache: per connection (the serial number of the connection's shared link context)
//   and table, the lists its factories made, by list key.
// One purge thread per cache drops what has aged. All times are seconds of the platform clock.
//
// Locks: the project data's lock (handed in) guards the maps of the caches, the data cache and the
// thread handles; each object cache and each list cache has its own lock, taken after the project
// data's lock where both are held, so that the adds, lookups and removals that factories and
// entities make under their own locks are serialised with the sweeps. Whatever a cache drops is
// released after every lock is left.
//
// Threads: a purge thread sweeps, then sleeps its period (1000 times its clean value in
// milliseconds) while testing the stop flag every clean value; StopPurgeThreads sets the flag,
// wakes each thread and joins it. A thread is never killed.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <unordered_map>

#include "connection/disp_cache.h"
#include "connection/list_cache.h"
#include "runtime/strings/key_hash.h"
#include "kx/sync.h"

class CProjectCaches {
 public:
  enum PurgeThread { kObjectPurge = 0, kDataPurge = 1, kListPurge = 2 };
  // InvalidateCaches flags.
  enum InvalidateFlags : LONG { kInvalidateObjects = 1, kInvalidateLists = 2, kInvalidateData = 4 };

  // projectLock: the project data's (re-entrant) lock; it outlives the caches' use of it.
  explicit CProjectCaches(CRITICAL_SECTION& projectLock);
  virtual ~CProjectCaches();
  CProjectCaches(const CProjectCaches&) = delete;
  CProjectCaches& operator=(const CProjectCaches&) = delete;

  // ---- Object caches ----
  // The table's object cache, made on first request with the table's capacity, bounded and
  // refreshed on lookup; the first one made starts the object purge thread while caching is on.
  // The cache lives as long as the project caches.
  CDispCache& GetObjectCache(const CBstr& tableName);
  // The table's object cache when it was made, else null; makes nothing.
  CDispCache* FindObjectCache(const CBstr& tableName);

  // ---- Data cache ----
  // Stores the record text stamped now; a key present merges the new record into the stored one.
  // The first category stored starts the data purge thread. Returns 0.
  int PutCachedData(const CBstr& category, const CBstr& key, const CBstr& recordText);
  // Takes the entry: its text goes out and the entry is erased. 1 when the out text is empty (no
  // entry, or an empty text), else 0.
  int GetCachedData(const CBstr& category, const CBstr& key, CBstr& text);
  // Absent category or key: 1. Empty key: the whole category is emptied, 1. Present key: erased
  // unless maxAgeSeconds is not 0 and the entry is at most that old; 0.
  int RemoveCachedData(const CBstr& category, const CBstr& key, LONG maxAgeSeconds);

  // ---- List cache ----
  // The list cache of the connection and table, made on first request; the first connection entry
  // starts the list purge thread.
  std::shared_ptr<CListCache> GetListCache(ULONGLONG connectionId, const CBstr& tableName);
  // 0 and a counted list on a hit; 1 on a miss or while caching is off (a null out answers 1).
  // Makes the connection's and the table's entries when absent.
  int LookupCachedList(ULONGLONG connectionId, const CBstr& tableName, const CBstr& listKey, IList** list);
  // Adds the list under its key (a key present keeps its list); nothing while caching is off.
  void PutCachedList(IList* list, ULONGLONG connectionId, const CBstr& tableName, const CBstr& listKey);
  // Mode 0: erases the list whose key equals listKey ignoring case. Mode 1: an empty listKey
  // empties the cache; otherwise erases every list whose key begins with listKey + "~~" (compared
  // case-sensitively). Other modes: nothing.
  void RemoveCachedLists(const CBstr& listKey, ULONGLONG connectionId, const CBstr& tableName, SHORT mode);
  // Erases the whole entry of the connection (every table's lists).
  void DropConnectionLists(ULONGLONG connectionId);

  // Flags (any combination): 1 empties the table's object cache (making it first), 2 the
  // connection's list cache of the table, 4 the table's data-cache category.
  void InvalidateCaches(ULONGLONG connectionId, const CBstr& tableName, LONG flags);

  // ---- Purge ----
  // The sweeps as the threads run them, each under the project data's lock; `now` in seconds.
  void SweepObjects(int64_t now);
  void SweepData(int64_t now);
  void SweepLists(int64_t now);
  // Whether the thread was started (and not yet stopped), and how many sweeps it completed.
  bool PurgeThreadStarted(PurgeThread thread) const;
  ULONG SweepsDone(PurgeThread thread) const { return sweeps_[thread].load(); }

 protected:
  // Sets the stop flag, then wakes and joins the object, the data and the list thread in that
  // order. A thread that has not ended after 5000 ms is reported and then waited for: it uses
  // this object, which must not go away under it. The caller holds no lock of the project data.
  void StopPurgeThreads();
  // Empties every cache (object caches stay, empty). The caller holds no lock.
  void EmptyCaches();
  bool StopRequested() const { return stop_.load(); }

 private:
  struct DataEntry {
    CBstr text;
    int64_t stored = 0;
  };
  // Keyed by object keys and versioned keys: hashed by cbstr_key_hash (runtime/strings/key_hash.h).
  typedef std::unordered_map<CBstr, DataEntry, cbstr_key_hash, cbstr_key_equal> DataCategory;
  typedef std::unordered_map<CBstr, std::shared_ptr<CListCache>, cbstr_hash, cbstr_is_equal> TableLists;
  struct ThreadStart {
    CProjectCaches* caches;
    PurgeThread thread;
  };

  static DWORD PurgeRoutine(LPVOID parameter);
  void RunPurge(PurgeThread thread);
  // The caller holds the project data's lock. Starts the thread unless it was started before.
  void StartPurgeThread(PurgeThread thread);
  // The caller holds the project data's lock.
  std::shared_ptr<CListCache> ListCacheLocked(ULONGLONG connectionId, const CBstr& tableName);

  CRITICAL_SECTION& projectLock_;
  std::atomic<bool> stop_{false};
  HANDLE threads_[3] = {nullptr, nullptr, nullptr};
  bool started_[3] = {false, false, false};
  ThreadStart starts_[3];
  std::atomic<ULONG> sweeps_[3] = {0, 0, 0};

  std::unordered_map<CBstr, std::unique_ptr<CDispCache>, cbstr_hash, cbstr_is_equal> objectCaches_;
  std::unordered_map<CBstr, DataCategory, cbstr_hash, cbstr_is_equal> dataCache_;
  std::map<ULONGLONG, TableLists> listCaches_;
};
