#include <cwchar>

#include "KxAPIOLELib_fwd.h"
#include "metadata/filter/base_filter.h"
#include "metadata/filter/filter_columns.h"
#include "metadata/filter/filter_messages.h"
#include "metadata/list_filter_marks.h"
#include "runtime/errors/make_error.h"
#include "runtime/records/cfrec.h"

namespace {

HRESULT BadFormat() {
  return Global::MakeKxError(KxOLE_INVALID_PARAM, FilterMessageText(FilterMessage::kBadFormat).GetString(), GUID_NULL,
                             GUID_NULL);
}

CBstr ValueOf(const CFRec& record, const WCHAR* name) { return CBstr(record.GetValue(name)); }

// A decimal number, 0 when the text does not read as one.
LONG Decimal(const CBstr& text) {
  long value = 0;
  const WCHAR* c = text.GetString();
  while (*c == u' ') ++c;
  bool negative = false;
  if (*c == u'-' || *c == u'+') negative = *c++ == u'-';
  for (; *c >= u'0' && *c <= u'9'; ++c) {
    value = value * 10 + (*c - u'0');
    if (value > 0x7FFFFFFF) return 0;
  }
  return static_cast<LONG>(negative ? -value : value);
}

// The older saved form: one record of numbered items, as a text of plain field records.
CBstr ConvertSavedForm(const CFRec& saved) {
  CFRec out;
  static const WCHAR* const kItems[] = {u"LogicalFilter", u"VisualFilter", u"SortOrder", u"SortDirection"};
  for (int i = 0;; ++i) {
    const CBstr number = CBstr(u"Field") + CBstr(i) + u"_";
    CBstr key = number + u"ColumnName";
    if (!saved.IsAttribute(key.GetString())) break;
    out.AddItem(u"ColumnName", saved.GetValue(key.GetString()));
    for (const WCHAR* item : kItems) {
      key = number + item;
      if (saved.IsAttribute(key.GetString())) out.AddItem(item, saved.GetValue(key.GetString()));
    }
    out.WriteRecord();
  }
  return CBstr(out.Buffer());
}

}  // namespace

HRESULT CBaseFilter::ReadText(const CBstr& text, const WCHAR* hierarchyMarker, bool* hierarchyFound,
                              IFilterColumns& columns) {
  if (hierarchyFound) *hierarchyFound = false;
  if (text.IsBlank()) return S_FALSE;
  ClearState();

  // Prefix and marker are cut together wherever the first "[Filter]" stands, in any letter case.
  CBstr rest(text);
  const int marker = FindFilterMarker(rest);
  if (marker >= 0) {
    prefix = rest.Left(marker);
    rest.CutLeft(marker + 8);
  }
  if (hierarchyMarker) {
    // The writer puts the marker right after "[Filter]", but a text from elsewhere may carry it
    // behind the records. Only the marker is taken out, wherever it stands: the records around
    // it are read as they are.
    const int at = rest.Find(hierarchyMarker);
    if (at >= 0) {
      rest = rest.Left(at) + rest.Mid(at + CBstr(hierarchyMarker).GetLength());
      if (hierarchyFound) *hierarchyFound = true;
    }
  }

  CFRec reader(rest);
  while (true) {
    const int read = reader.ReadRecord();
    if (read == 0) return S_OK;
    if (read < 0) return BadFormat();
    if (reader.GetNumberOfAttributes() == 0) continue;

    if (reader.IsAttribute(u"Field0_ColumnName")) {
      const CBstr converted = ConvertSavedForm(reader);
      reader.Open(converted);
      continue;
    }
    if (reader.IsAttribute(u"FLT")) {
      const CBstr type = ValueOf(reader, u"TYPE");
      if (ValueOf(reader, u"FLT").CompareNoCase(u"[X]") == 0) {
        CrossFilter& cross = crossFilters[type];
        cross.text = ValueOf(reader, u"IN_IDS");
        cross.existsInIds = ValueOf(reader, u"EXISTS_IN_IDS").CompareNoCase(u"N") == 0 ? VARIANT_FALSE : VARIANT_TRUE;
      } else {
        unionFilters[type] = ValueOf(reader, u"IN_IDS");
      }
      continue;
    }
    if (reader.IsAttribute(u"FETCH_LIMIT")) {
      fetchLimit = ValueOf(reader, u"FETCH_LIMIT");
      continue;
    }
    if (reader.IsAttribute(u"LIMIT")) {
      dataLimit = ValueOf(reader, u"LIMIT");
      continue;
    }

    const CBstr column = ValueOf(reader, u"ColumnName");
    if (tableName.CompareNoCase(u"TESTCYCL") == 0 &&
        columns.Property(column, u"SF_TABLE_NAME").CompareNoCase(u"CYCLE") == 0) {
      CrossFilter& cross = crossFilters[CBstr(u"TSTEST-TESTSET")];
      cross.text = text;
      cross.existsInIds = VARIANT_TRUE;
      return S_OK;
    }
    CFilterRec record;
    const CBstr logical = ValueOf(reader, u"LogicalFilter");
    const CBstr visual = ValueOf(reader, u"VisualFilter");
    if (visual.IsEmpty() && !logical.IsEmpty()) {
      record.visual = logical;
      record.logical = logical;
    } else {
      const HRESULT hr = record.SetCondition(visual, column, columns, true);
      if (FAILED(hr)) return hr;
    }
    if (reader.IsAttribute(u"SortOrder")) record.sortPosition = Decimal(ValueOf(reader, u"SortOrder"));
    if (reader.IsAttribute(u"SortDirection"))
      record.sortDirection = static_cast<SHORT>(Decimal(ValueOf(reader, u"SortDirection")));
    // A record in the writer's own form names its table; only there does a missing "NO_CASE" mean
    // the column was case-sensitive.
    record.caseSensitive = reader.IsAttribute(u"TableName") && !reader.IsAttribute(u"NO_CASE");
    records[column] = record;
  }
}
