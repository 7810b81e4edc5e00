/*
 * Splits the text of a list filter into what a fetch sends and what the list is kept under.
 * ReadListFilter cuts the leading markers and, for a list that is to be fetched, passes the fetch
 * text to ReadListFilterRequest. That runs three readers in turn over one working copy, each
 * taking out its own part, and the remainder becomes the IDS text.
 */
#include "framework/list_filter.h"

#include "runtime/records/cfrec.h"

namespace {

bool StartsWithNoCase(const CBstr& text, const WCHAR* prefix) {
  const int length = CBstr(prefix).GetLength();
  return text.GetLength() >= length && text.Left(length).CompareNoCase(prefix) == 0;
}

// The first record read from the first "{" of `text` on that holds `name`, in the record writer's
// form trimmed of white space, and its value. False when there is none (or the text is not
// readable as records).
bool FindLimitRecord(const CBstr& text, const WCHAR* name, CBstr& recordText, CBstr& value) {
  const int open = text.Find(u'{');
  if (open < 0) return false;
  CFRec records(text.Mid(open));
  while (records.ReadRecord() == 1) {
    if (!records.IsAttribute(name)) continue;
    const WCHAR* found = records.GetValue(name);
    value = CBstr(found ? found : u"");
    recordText = records.GetRecordString();
    recordText.Trim();
    return true;
  }
  return false;
}

// A GROUPING text or a record text: the grouping it asks for, and the filter it sends.
void ReadGrouping(CBstr& filter, CListFilterRequest& request) {
  // The word has 8 characters, so "grouping{...}" goes on as "{...}". Text that then does not
  // start with a record is left to the limit readers without the word.
  if (StartsWithNoCase(filter, u"GROUPING")) filter.CutLeft(8);
  if (filter.IsEmpty() || filter[0] != u'{') return;
  CFRec record(filter);
  const bool read = record.ReadRecord() == 1;
  if (!read || !record.IsAttribute(u"GROUPING") || !record.IsAttribute(u"FILTER")) {
    // With the text emptied, the two limit readers that follow find nothing either.
    filter.Empty();
    return;
  }
  const WCHAR* sent = record.GetValue(u"FILTER");
  const WCHAR* spec = record.GetValue(u"GROUPING");
  request.groupingSpec = CBstr(spec ? spec : u"");
  filter = CBstr(sent ? sent : u"");
  CFRec levels(request.groupingSpec);
  while (levels.ReadRecord() == 1) {
    // A level without FIELD still adds an empty name, so the names stay in step with the levels.
    const WCHAR* field = levels.GetValue(u"FIELD");
    request.groupingFields.emplace_back(field ? field : u"");
  }
  request.grouping = true;
}

void ReadFetchLimit(CBstr& filter, CListFilterRequest& request) {
  if (!IsFilterText(filter) || filter.Find(u'{') < 0) return;
  CBstr recordText;
  if (!FindLimitRecord(filter, u"FETCH_LIMIT", recordText, request.fetchLimit)) return;
  request.hasFetchLimit = true;
  // The cut looks for the record as the record writer spells it, not as it stood in the text.
  filter.Replace(recordText.GetString(), u"");
}

void ReadFilterLimit(CBstr& filter, CListFilterRequest& request) {
  if (filter.Find(u"[Filter]") < 0 || filter.Find(u'{') < 0) return;
  CBstr recordText, value;
  if (!FindLimitRecord(filter, u"LIMIT", recordText, value)) return;
  // The value goes through a record of its own so that GetLongValue does the conversion to a
  // number.
  CFRec number;
  number.AddItem(u"LIMIT", value.GetString());
  request.limit = number.GetLongValue(u"LIMIT");
  request.hasLimit = true;
  filter.Replace(recordText.GetString(), u"");
}

}  // namespace

CListFilterRequest ReadListFilterRequest(const CBstr& text) {
  CListFilterRequest request;
  CBstr filter(text);
  // Grouping comes first because it may replace the whole text by its FILTER value, in which the
  // limits are then looked for.
  ReadGrouping(filter, request);
  ReadFetchLimit(filter, request);
  ReadFilterLimit(filter, request);
  request.ids = filter;
  return request;
}

CListFilter ReadListFilter(const CBstr& given) {
  CListFilter filter;
  filter.marks = ListFilterMarks(given);
  CBstr working(given);
  // The order of the two cuts matters: a "[force_refresh]" that stands behind
  // "[include_step_params]" is not seen as a forced refresh.
  filter.forced = CutListMarker(working, u"[force_refresh]");
  const CBstr beforeSteps(working);
  filter.steps = CutListMarker(working, u"[include_step_params]");
  filter.hierarchical = IsKeepHierarchyFilter(working);
  filter.text = working;
  filter.listText = working;
  filter.fetched = !filter.forced && !filter.marks.isEmpty;
  if (!filter.fetched) return filter;
  // For a bare "[Filter]", text keeps "[Filter]" as the key to look under, while listText and,
  // without the step marker, the fetch text and IDS become empty.
  if (working.CompareNoCase(u"[Filter]") == 0) filter.listText.Empty();
  filter.fetchText = filter.steps ? beforeSteps : filter.listText;
  filter.request = ReadListFilterRequest(filter.fetchText);
  return filter;
}
