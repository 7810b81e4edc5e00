/*
 * Classifies filter texts by the bracketed markers they hold. Some tests look only at the
 * beginning of the text and others search all of it, and they differ in whether letter case
 * counts.
 */
#include "metadata/list_filter_marks.h"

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
  // "[Filter]a" may be cached, but "[filter]a" may not, although IsFilterText accepts both.
  marks.skipList = marks.isEmpty || StartsWithNoCase(filter, u"[unattached]") ||
                   StartsWithNoCase(filter, u"[coverage]") || StartsWithNoCase(filter, u"[Special]") ||
                   filter.Find(u"[Filter]") < 0;
  return marks;
}

bool IsKeepHierarchyFilter(const CBstr& filter) {
  return filter.Find(u"[Filter][Keep_Hierarchical]") >= 0 || filter.Find(u"[parent_child_keep_hierarchy][Filter]") >= 0;
}

bool CutListMarker(CBstr& text, const WCHAR* marker) {
  if (!StartsWithNoCase(text, marker)) return false;
  text.CutLeft(CBstr(marker).GetLength());
  return true;
}

int FindFilterMarker(const CBstr& text) {
  static const WCHAR kMarker[] = u"[filter]";
  const int markerLength = 8;
  const WCHAR* chars = text.GetString();
  const int length = text.GetLength();
  // Only A to Z are lowered, so the result does not depend on the locale. In "ab[FILTER]", of
  // length 10, the last start tried is 2, which matches; a text shorter than 8 never enters the
  // loop.
  for (int start = 0; start + markerLength <= length; ++start) {
    int i = 0;
    while (i < markerLength) {
      WCHAR c = chars[start + i];
      if (c >= u'A' && c <= u'Z') c = static_cast<WCHAR>(c - u'A' + u'a');
      if (c != kMarker[i]) break;
      ++i;
    }
    if (i == markerLength) return start;
  }
  return -1;
}

bool IsFilterText(const CBstr& text) { return FindFilterMarker(text) >= 0; }
