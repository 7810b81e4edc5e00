/*
 * Turns one audit log record into the values of a single field change and hands them out through
 * COM getters. Load parses the record once, and the getters then answer from the members alone.
 * The new and old values get their final type while loading, but the change time stays text and is
 * parsed on each read. Nothing here takes a lock, so Load has to be finished before the object is
 * shared.
 */
#include "defects/audit/history_record.h"

#include "kx/oledate.h"
#include "runtime/com/method_boundary.h"
#include "runtime/dates/server_date.h"
#include "runtime/records/cfrec.h"

namespace {

CBstr TrimmedValue(const CFRec& record, const WCHAR* name) {
  const WCHAR* value = record.GetValue(name);
  CBstr text(value ? value : u"");
  text.Trim();
  return text;
}

// The DATE of a "year-month-day hour:minute:second" text; false when its fields make no date.
bool DateOfText(const CBstr& text, DATE& date) {
  SYSTEMTIME fields = {};
  if (Global::ScanServerDateFields(text.GetString(), fields) < 0) return false;
  fields.wMilliseconds = 0;
  return SystemTimeToVariantTime(&fields, &date) != 0;
}

_variant_t ChangeValue(const CFRec& record, const WCHAR* text, const WCHAR* number, const WCHAR* date) {
  // The text column wins over the long one: a blank text column and a long column of " 42 " give
  // the string "42", not a number.
  for (const WCHAR* column : {text, number}) {
    const CBstr value = TrimmedValue(record, column);
    if (!value.IsEmpty()) return _variant_t(value.GetString());
  }
  const CBstr value = TrimmedValue(record, date);
  if (value.IsEmpty()) return _variant_t(u"");
  DATE when = 0;
  // A date column that holds no date is kept as the text it is, not lost.
  if (!DateOfText(value, when)) return _variant_t(value.GetString());
  // The type is set by hand because DATE is a double, and a _variant_t built from it would by
  // default be VT_R8.
  _variant_t result;
  result.vt = VT_DATE;
  result.date = when;
  return result;
}

}  // namespace

void CHistoryRecord::Load(const WCHAR* fields) {
  CFRec record(fields ? fields : u"");
  // A text that yields no record leaves the item list empty, so the columns below read as missing
  // and both values become the empty string.
  if (record.ReadRecord() != 1) record.ClearItemList();
  changer_ = TrimmedValue(record, u"AU_USER");
  changeTime_ = TrimmedValue(record, u"AU_TIME");
  fieldName_ = TrimmedValue(record, u"AP_FIELD_NAME");
  itemKey_ = TrimmedValue(record, u"AU_ENTITY_ID");
  newValue_ = ChangeValue(record, u"AP_NEW_VALUE", u"AP_NEW_LONG_VALUE", u"AP_NEW_DATE_VALUE");
  oldValue_ = ChangeValue(record, u"AP_OLD_VALUE", u"AP_OLD_LONG_VALUE", u"AP_OLD_DATE_VALUE");
}

HRESULT CHistoryRecord::get_FieldName(BSTR* value) {
  return KxMethod(this, "get_FieldName", [&]() -> HRESULT {
    if (!value) return E_POINTER;
    *value = fieldName_.AllocSysString();
    return S_OK;
  });
}

HRESULT CHistoryRecord::get_ChangeDate(DATE* value) {
  return KxMethod(this, "get_ChangeDate", [&]() -> HRESULT {
    if (!value) return E_POINTER;
    DATE date = 0;
    *value = DateOfText(changeTime_, date) ? date : 0;
    return S_OK;
  });
}

HRESULT CHistoryRecord::get_Changer(BSTR* value) {
  return KxMethod(this, "get_Changer", [&]() -> HRESULT {
    if (!value) return E_POINTER;
    *value = changer_.AllocSysString();
    return S_OK;
  });
}

HRESULT CHistoryRecord::get_NewValue(VARIANT* value) {
  return KxMethod(this, "get_NewValue", [&]() -> HRESULT {
    if (!value) return E_POINTER;
    // VariantCopy clears its target first, so an uninitialised out value must be made VT_EMPTY
    // before it; whatever the caller left in it is not freed.
    VariantInit(value);
    return VariantCopy(value, &newValue_);
  });
}

HRESULT CHistoryRecord::get_OldValue(VARIANT* value) {
  return KxMethod(this, "get_OldValue", KxIidOf<IHistoryRecord2>(), [&]() -> HRESULT {
    if (!value) return E_POINTER;
    VariantInit(value);
    return VariantCopy(value, &oldValue_);
  });
}

HRESULT CHistoryRecord::get_ItemKey(VARIANT* value) {
  return KxMethod(this, "get_ItemKey", [&]() -> HRESULT {
    if (!value) return E_POINTER;
    return E_NOTIMPL;
  });
}
