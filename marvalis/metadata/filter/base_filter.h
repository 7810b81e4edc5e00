// CBaseFilter: the state of a filter as a plain value (column records, cross and union filters,
// limits, prefix, flags), its text form (writer and reader) and the helpers of its conditions.
// No lock and no owner here: whoever shares a filter between threads guards it.
#pragma once

#include <map>

#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

class IFilterColumns;
class IFilterValueConverter;

class CBaseFilter {
 public:
  // One column's condition and sort order.
  class CFilterRec {
   public:
    CBstr visual;   // as the caller typed it
    CBstr logical;  // as the server receives it
    SHORT sortDirection = 0;  // 0 ascending, 1 descending
    LONG sortPosition = 0;    // 0: not sorted
    bool caseSensitive = false;
    CBstr errorPrefix;  // "Filter error in field < label > : "

    // Checks the condition of the column (with validate off: tokens only) and, when accepted,
    // stores the visual text as given and its logical form. A refusal leaves both texts as they
    // were: 1341 "This Field can't be filtered" for a column whose SF_IS_CANFILTER is not "Y",
    // the data type's failure, or the check's refusal (condition_checker.h).
    HRESULT SetCondition(const CBstr& text, const CBstr& column, IFilterColumns& columns, bool validate);
  };

  struct CrossFilter {
    CBstr text;
    VARIANT_BOOL existsInIds = VARIANT_TRUE;
  };

  typedef std::map<CBstr, CFilterRec, CBstrLessNoCase> Records;
  typedef std::map<CBstr, CrossFilter, CBstrLessNoCase> CrossFilters;
  typedef std::map<CBstr, CBstr, CBstrLessNoCase> UnionFilters;

  CBstr prefix;
  CBstr tableName;
  bool history = false;  // the filter of a history object: its records name the table "HISTORY"
  CrossFilters crossFilters;
  UnionFilters unionFilters;
  Records records;
  CBstr fetchLimit;
  CBstr dataLimit;
  bool forceRefresh = true;

  // Empties records, cross and union filters, prefix and limits; force refresh on.
  void Clear();

  // The text form (with "VisualFilter") or the request form (without). hierarchyMarker, when not
  // null, is written right after "[Filter]". Never fails.
  CBstr WriteText(bool requestForm, const WCHAR* hierarchyMarker, IFilterColumns& columns) const;

  // Replaces the state with the text's. S_FALSE for a blank text (nothing changes). The first
  // "[Filter]" in any letter case ends the prefix; hierarchyMarker, when not null, is looked for
  // right after it (hierarchyFound tells). A malformed record fails with 5100 "Bad filter format.",
  // a refused condition with the check's error; what was read before stays.
  HRESULT ReadText(const CBstr& text, const WCHAR* hierarchyMarker, bool* hierarchyFound, IFilterColumns& columns);

  // The value as is, or in double quotes with backslashes and double quotes escaped when it holds
  // an apostrophe, a space, a double quote, a backslash, "<", ">" or "=".
  static CBstr QuoteIfNeeded(const CBstr& value);

  // The condition checked and converted by the converter on a scratch record (validate on), as a
  // new BSTR in out. Any failure inside that is not an HRESULT becomes 1341.
  static HRESULT ConvertDateCondition(LONG dataType, const CBstr& column, const IFilterValueConverter& converter,
                                      bool allowEqualsBeforeDateWord, const CBstr& text, BSTR* out,
                                      IFilterColumns& columns);
};
