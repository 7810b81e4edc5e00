/*
 * Turns grouping columns into text and back, and into the request of a fetch. The text form is
 * "[Grouping]" followed by one record per column; reading it renumbers the orders from 1 without
 * gaps. The request nests the column records, sorted by order, as one attribute beside the filter
 * text. Reading and both ways of writing leave out columns whose order is below 1.
 */
#include "metadata/grouping/grouping_text.h"

#include <algorithm>
#include <vector>

#include "runtime/records/cfrec.h"
#include "runtime/strings/string_helpers.h"

namespace {

constexpr const WCHAR* kGroupingMark = u"[Grouping]";

struct Column {
  CBstr name;
  LONG order;
};

std::vector<Column> ColumnsOf(const CGroupingColumns& columns, LONG lowest) {
  std::vector<Column> found;
  for (const auto& [name, order] : columns)
    if (order >= lowest) found.push_back({name, order});
  return found;
}

}  // namespace

namespace Global {

CBstr WriteGroupingText(const CGroupingColumns& columns) {
  CFRec records;
  for (const Column& column : ColumnsOf(columns, 1)) {
    records.AddItem(u"ColumnName", column.name.GetString());
    records.AddLong(u"GroupOrder", column.order);
    records.WriteRecord();
  }
  CBstr text(kGroupingMark);
  text += records.Buffer();
  return text;
}

bool ReadGroupingText(const CBstr& text, CGroupingColumns& columns) {
  const int mark = text.Find(kGroupingMark);
  if (mark < 0) return false;
  // Whatever stands before the mark is ignored.
  CFRec records(text.Mid(mark + CBstr(kGroupingMark).GetLength()));
  CGroupingColumns given;
  while (records.ReadRecord() == 1) {
    if (records.GetNumberOfAttributes() == 0) continue;
    CBstr name(records.GetValue(u"ColumnName"));
    name.Trim();
    if (name.IsEmpty()) continue;
    const LONG order = NAuxiliary::StringToLong(records.GetValue(u"GroupOrder"));
    if (order <= 0) continue;
    // A name given twice keeps the order of its last accepted record.
    given[name] = order;
  }
  // Ascending order; of equal orders the later name first, so the first name ranks highest.
  std::vector<Column> ranked = ColumnsOf(given, 1);
  std::stable_sort(ranked.begin(), ranked.end(), [](const Column& a, const Column& b) {
    if (a.order != b.order) return a.order < b.order;
    return CBstrLessNoCase()(b.name, a.name);
  });
  CGroupingColumns result;
  LONG rank = 0;
  // With A=5, B=5 and C=2 the result is C=1, B=2 and A=3.
  for (const Column& column : ranked) result[column.name] = ++rank;
  // The caller's columns change only here; a text without the mark leaves them untouched.
  columns.swap(result);
  return true;
}

CBstr BuildGroupingRequest(const CBstr& filterText, const CGroupingColumns& columns) {
  std::vector<Column> ordered = ColumnsOf(columns, 1);
  // The stable sort keeps columns of equal order in the sequence the map gives them, so the same
  // columns give the same request, which also serves as a cache key.
  std::stable_sort(ordered.begin(), ordered.end(), [](const Column& a, const Column& b) { return a.order < b.order; });
  CFRec levels;
  for (const Column& column : ordered) {
    levels.AddItem(u"FIELD", column.name.GetString());
    levels.AddLong(u"ORDER", column.order);
    levels.AddItem(u"DIRECTION", u"0");
    levels.WriteRecord();
  }
  CFRec request;
  request.AddItem(u"FILTER", filterText.GetString());
  request.AddItem(u"GROUPING", levels.Buffer());
  CBstr text(u"GROUPING");
  text += request.GetRecordString();
  return text;
}

}  // namespace Global
