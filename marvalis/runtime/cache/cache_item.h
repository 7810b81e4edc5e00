// One candidate for deletion found by a scan of the cache folder, and the kinds of cache items.
// The cache folder holds items two levels down: cache folder, a folder per server or project,
// a kind folder, then the items. Items below "Test" are tests, below "Attach" attachments; an
// item named "guifiles" belongs to the user interface and is never deleted.
#pragma once

#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

struct CCacheItem {
  CBstr path;
  FILETIME time{};  // the later of last access and last write (see the scan)
  ULONGLONG size = 0;
};

enum class CacheItemKind { Other, Test, Attachment, GuiFiles };

// By the last two components of the path, without regard to case.
CacheItemKind ClassifyCacheItem(const WCHAR* path);

// The later of two file times.
FILETIME LaterFileTime(const FILETIME& a, const FILETIME& b);

// "." and "..", which a folder's listing holds besides its entries.
inline bool IsDotEntry(const WCHAR* name) {
  return name[0] == u'.' && (name[1] == 0 || (name[1] == u'.' && name[2] == 0));
}
