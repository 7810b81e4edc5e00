// The texts of a grouping: the grouping text a client reads and writes ("[Grouping]" and one
// record per grouped column with ColumnName and GroupOrder) and the grouping request the manager
// hands its factory ("GROUPING" and one record with FILTER and GROUPING).
#pragma once

#include <map>

#include "runtime/strings/cbstr.h"

// Grouping columns by name (letter case ignored) with their group order.
typedef std::map<CBstr, LONG, CBstrLessNoCase> CGroupingColumns;

namespace Global {

// "[Grouping]" then one record per column whose order is above 0, in name order.
CBstr WriteGroupingText(const CGroupingColumns& columns);

// Reads a grouping text into `columns` (replaced): false, `columns` untouched, when "[Grouping]"
// (exact case) is missing. Records without attributes, with a blank (trimmed) ColumnName or with
// a GroupOrder that is not a number above 0 are skipped; a repeated column keeps its last order.
// The orders become ranks 1, 2, ... by ascending order; of the columns with one order, the first
// in name order gets the highest of their ranks. Reading stops at a malformed record. The caller
// handles a blank text.
[[nodiscard]] bool ReadGroupingText(const CBstr& text, CGroupingColumns& columns);

// "GROUPING" then the record FILTER (the filter's text, may be empty) and GROUPING: one record
// per column of order 1 or more, by ascending order (equal orders in name order), each FIELD,
// ORDER and DIRECTION "0".
CBstr BuildGroupingRequest(const CBstr& filterText, const CGroupingColumns& columns);

}  // namespace Global
