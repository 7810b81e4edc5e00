/*
 * Writes the filter as the text that ReadText takes back: prefix, "[Filter]", the optional
 * hierarchy marker, then one record per column, cross filter, union filter and limit. Each group
 * of AddItem calls must end in WriteRecord, or its items would run into the next record.
 */
#include "metadata/filter/base_filter.h"
#include "metadata/filter/filter_columns.h"
#include "runtime/records/cfrec.h"

CBstr CBaseFilter::WriteText(bool requestForm, const WCHAR* hierarchyMarker, IFilterColumns& columns) const {
  CFRec out;
  for (const auto& [column, record] : records) {
    // A column with neither a condition nor a sort position is left out, even if its caseSensitive
    // flag is set.
    if (record.logical.IsEmpty() && record.sortPosition == 0) continue;
    out.AddItem(u"TableName", history ? CBstr(u"HISTORY").GetString()
                                      : columns.Property(column, u"SF_TABLE_NAME").GetString());
    out.AddItem(u"ColumnName", column.GetString());
    if (!record.logical.IsEmpty()) {
      out.AddItem(u"LogicalFilter", record.logical.GetString());
      // Left out of the request form; ReadText then uses the logical text for both.
      if (!requestForm) out.AddItem(u"VisualFilter", record.visual.GetString());
    }
    if (record.sortPosition != 0) {
      out.AddLong(u"SortOrder", record.sortPosition);
      out.AddLong(u"SortDirection", record.sortDirection);
    }
    // Its presence alone counts, so the value is empty.
    if (!record.caseSensitive) out.AddItem(u"NO_CASE", u"");
    out.WriteRecord();
  }
  for (const auto& [type, cross] : crossFilters) {
    out.AddItem(u"FLT", u"[X]");
    out.AddItem(u"TYPE", type.GetString());
    out.AddItem(u"EXISTS_IN_IDS", cross.existsInIds ? u"Y" : u"N");
    out.AddItem(u"IN_IDS", cross.text.GetString());
    out.WriteRecord();
  }
  for (const auto& [type, text] : unionFilters) {
    out.AddItem(u"FLT", u"[U]");
    out.AddItem(u"TYPE", type.GetString());
    out.AddItem(u"IN_IDS", text.GetString());
    out.WriteRecord();
  }
  if (!fetchLimit.IsBlank()) {
    out.AddItem(u"FETCH_LIMIT", fetchLimit.GetString());
    out.WriteRecord();
  }
  if (!dataLimit.IsBlank()) {
    out.AddItem(u"LIMIT", dataLimit.GetString());
    out.WriteRecord();
  }
  CBstr text = prefix + u"[Filter]";
  if (hierarchyMarker) text += hierarchyMarker;
  text += out.Buffer();
  return text;
}
