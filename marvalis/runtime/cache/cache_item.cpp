/*
 * Sorts cache paths into kinds by reading their components from the end backwards, and picks the
 * later of two file times.
 */
#include "runtime/cache/cache_item.h"

namespace {

// The component of `path` that ends before `end` (an index just past it), and where it starts.
CBstr ComponentBefore(const CBstr& path, int end, int* start) {
  int first = end;
  while (first > 0 && path[first - 1] != u'\\' && path[first - 1] != u'/') --first;
  *start = first;
  return path.Mid(first, end - first);
}

}  // namespace

CacheItemKind ClassifyCacheItem(const WCHAR* text) {
  CBstr path(text);
  int end = path.GetLength();
  while (end > 0 && (path[end - 1] == u'\\' || path[end - 1] == u'/')) --end;
  int start = 0;
  const CBstr last = ComponentBefore(path, end, &start);
  if (last.CompareNoCase(u"guifiles") == 0) return CacheItemKind::GuiFiles;
  if (start == 0) return CacheItemKind::Other;
  // `start - 1` leaves out the separator: for "C:\Cache\srv\Attach\12\" the last component is "12"
  // and this one "Attach".
  const CBstr kind = ComponentBefore(path, start - 1, &start);
  if (kind.CompareNoCase(u"Test") == 0) return CacheItemKind::Test;
  if (kind.CompareNoCase(u"Attach") == 0) return CacheItemKind::Attachment;
  return CacheItemKind::Other;
}

// Equal times give `a`.
FILETIME LaterFileTime(const FILETIME& a, const FILETIME& b) { return CompareFileTime(&a, &b) >= 0 ? a : b; }
