// CHistoryRecord (coclass HistoryRecord, marked obsolete by the type library): one changed field of
// an update action, as a history list holds it: the field, the change time, the user, the new and
// the old value. It keeps its values after its list and its history are gone; nothing changes it
// after it was read.
#pragma once

#include "defects_rows_classes.h"
#include "kx/comutil.h"
#include "runtime/strings/cbstr.h"

class CHistoryRecord : public KxImplements_HistoryRecord<CHistoryRecord> {
 public:
  // Reads one change from a reply record's FIELDS text: AU_USER, AU_TIME, AP_FIELD_NAME and
  // AU_ENTITY_ID trimmed; each value from the first of its text, long and date columns that is not
  // blank (the text and long ones as trimmed text, the date one, "year-month-day
  // hour:minute:second", as a DATE; a date text that is no date stays text); the empty text when
  // all three are blank.
  void Load(const WCHAR* fields);

  // ---- IHistoryRecord, IHistoryRecord2 (E_POINTER for a null out) ----
  HRESULT get_FieldName(BSTR* value) override;
  // The change time read as "%d-%d-%d %d:%d:%d" (missing fields 0) as a DATE; 0 when the fields
  // make no date. Always S_OK otherwise.
  HRESULT get_ChangeDate(DATE* value) override;
  HRESULT get_Changer(BSTR* value) override;
  HRESULT get_NewValue(VARIANT* value) override;
  // Not offered: E_NOTIMPL.
  HRESULT get_ItemKey(VARIANT* value) override;
  HRESULT get_OldValue(VARIANT* value) override;

 private:
  CBstr fieldName_;
  CBstr changeTime_;
  CBstr changer_;
  CBstr itemKey_;
  _variant_t newValue_;
  _variant_t oldValue_;
};
