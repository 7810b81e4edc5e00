/*
 * Recognises the bracketed markers in a filter text: some only set flags, while CutListMarker also
 * removes the one it finds.
 */
#include "framework/list_filter_marks.h"

namespace {

bool StartsWithNoCase(const CBstr& text, const WCHAR* prefix) {
  const int length = CBstr(prefix).GetLength();
  return text.GetLength() >= length && text.Left(length).CompareNoCase(prefix) == 0;
}

}  // namespace

CListFilterMarks ListFilterMarks(const CBstr& filter) {
  CListFilterMarks marks;
  if (filter.IsEmpty()) return marks;
  marks.isEmpty = filter.CompareNoCase(u"[empty]") == 0;
  // A text without "[Filter]" sets skipList too, so "1,2,3" does, and so does "[coverage][Filter]"
  // because of its start.
  marks.skipList = marks.isEmpty || StartsWithNoCase(filter, u"[unattached]") ||
                   StartsWithNoCase(filter, u"[coverage]") || StartsWithNoCase(filter, u"[Special]") ||
                   filter.Find(u"[Filter]") < 0;
  return marks;
}

bool IsKeepHierarchyFilter(const CBstr& filter) {
  return filter.Find(u"[Filter][Keep_Hierarchical]") >= 0 || filter.Find(u"[parent_child_keep_hierarchy][Filter]") >= 0;
}

// Looks only at the start of the text, so markers in a row must be cut in the order they stand.
bool CutListMarker(CBstr& text, const WCHAR* marker) {
  if (!StartsWithNoCase(text, marker)) return false;
  text.CutLeft(CBstr(marker).GetLength());
  return true;
}
