// The markers a factory's list building reads in a filter text: whether the list is kept out of
// the factory's list cache, whether it is the empty list that is never fetched, and whether it
// keeps the hierarchy. The filter objects answer the first two for their texts with the same rule.
#pragma once

#include "runtime/strings/cbstr.h"

struct CListFilterMarks {
  // Not cached: a non-empty text that is "[empty]", begins with "[unattached]", "[coverage]" or
  // "[Special]" (any case), or holds no "[Filter]" (exact case).
  bool skipList = false;
  // Nothing is fetched: the text is "[empty]" (any case).
  bool isEmpty = false;
};

CListFilterMarks ListFilterMarks(const CBstr& filter);

// True when the text holds "[Filter]" directly followed by "[Keep_Hierarchical]", or
// "[parent_child_keep_hierarchy]" directly followed by "[Filter]" (exact case).
bool IsKeepHierarchyFilter(const CBstr& filter);

// When `text` begins with `marker` (any case), cuts it off and answers true.
bool CutListMarker(CBstr& text, const WCHAR* marker);

// True when the text holds "[Filter]" in any mix of letter case.
bool IsFilterText(const CBstr& text);

// The position of the first "[Filter]" in any mix of letter case, or -1.
int FindFilterMarker(const CBstr& text);
