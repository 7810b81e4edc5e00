/*
 * Holds the parts of the filter engine that check and keep one column's condition, reset the whole
 * filter, quote values and convert date conditions. SetCondition and ConvertDateCondition both
 * fill a ConditionCheck and leave the parsing to CheckCondition; the first stores the outcome in
 * the record, the second returns it as a string and leaves the filter's records alone.
 */
#include "KxAPIOLELib_fwd.h"
#include "metadata/filter/base_filter.h"
#include "metadata/filter/condition_checker.h"
#include "metadata/filter/filter_columns.h"
#include "metadata/filter/filter_messages.h"
#include "metadata/filter/value_converters.h"
#include "runtime/errors/make_error.h"

// Replaces the record's condition only when the check succeeds. After a failure visual and logical
// keep their former values, though errorPrefix may already be that of the new column.
HRESULT CBaseFilter::CFilterRec::SetCondition(const CBstr& text, const CBstr& column, IFilterColumns& columns,
                                             bool validate) {
  errorPrefix = FilterMessageText(FilterMessage::kErrorPrefix, columns.Property(column, u"SF_USER_LABEL"));
  if (columns.Property(column, u"SF_IS_CANFILTER").CompareNoCase(u"Y") != 0) {
    return Global::MakeKxError(FILTER_E_INVALIDVALUE,
                               (errorPrefix + FilterMessageText(FilterMessage::kCannotBeFiltered)).GetString(),
                               GUID_NULL, GUID_NULL);
  }
  ConditionCheck check;
  check.column = column;
  HRESULT hr = columns.DataType(column, check.dataType);
  if (FAILED(hr)) return hr;
  check.columns = &columns;
  check.converter = &StandardConverter();
  check.validate = validate;
  check.errorPrefix = errorPrefix;
  CBstr result;
  hr = CheckCondition(check, text, result);
  if (FAILED(hr)) return hr;
  visual = text;
  logical = result;
  return S_OK;
}

// Empties what a filter text can carry, but not what the filter is bound to, such as tableName.
// ReadText calls it before parsing, so a text refused halfway does not bring the former filter
// back.
void CBaseFilter::ClearState() {
  records.clear();
  crossFilters.clear();
  unionFilters.clear();
  prefix = CBstr();
  fetchLimit = CBstr();
  dataLimit = CBstr();
  forceRefresh = true;
}

// Quotes a value holding a space, quote, apostrophe, backslash or one of < > =, and puts a
// backslash before inner quotes and backslashes. For example, a"b becomes "a\"b", while west and
// an empty value come back unchanged.
CBstr CBaseFilter::QuoteIfNeeded(const CBstr& value) {
  bool needed = false;
  for (int i = 0; i < value.GetLength() && !needed; ++i) {
    const WCHAR c = value.GetAt(i);
    needed = c == u'\'' || c == u' ' || c == u'"' || c == u'\\' || c == u'<' || c == u'>' || c == u'=';
  }
  if (!needed) return value;
  CBstr quoted(u"\"");
  for (int i = 0; i < value.GetLength(); ++i) {
    const WCHAR c = value.GetAt(i);
    if (c == u'"' || c == u'\\') quoted += u'\\';
    quoted += c;
  }
  quoted += u'"';
  return quoted;
}

HRESULT CBaseFilter::ConvertDateCondition(LONG dataType, const CBstr& column, const IFilterValueConverter& converter,
                                          bool allowEqualsBeforeDateWord, const CBstr& text, BSTR* out,
                                          IFilterColumns& columns) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Declared outside the try block so that the handler can still use it; it is empty if the
  // exception came before the label was read.
  CBstr prefix;
  try {
    CFilterRec scratch;
    scratch.errorPrefix =
        FilterMessageText(FilterMessage::kErrorPrefix, column.IsEmpty() ? CBstr() : columns.Property(column, u"SF_USER_LABEL"));
    prefix = scratch.errorPrefix;
    ConditionCheck check;
    check.column = column;
    check.dataType = dataType;
    check.columns = &columns;
    check.converter = &converter;
    check.allowEqualsBeforeDateWord = allowEqualsBeforeDateWord;
    check.validate = true;
    check.errorPrefix = scratch.errorPrefix;
    CBstr result;
    const HRESULT hr = CheckCondition(check, text, result);
    if (FAILED(hr)) return hr;
    *out = result.AllocSysString();
    // The caller owns the returned string and must free it.
    return *out ? S_OK : E_OUTOFMEMORY;
  } catch (...) {
    return Global::MakeKxError(FILTER_E_INVALIDVALUE, prefix.GetString(), GUID_NULL, GUID_NULL);
  }
}
