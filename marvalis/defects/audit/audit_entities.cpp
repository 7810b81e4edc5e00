// The audit record's property factory and the audit property's change values.
#include "defects/audit/audit_makers.h"
#include "defects/audit/audit_property.h"
#include "defects/audit/audit_record.h"

CKxBaseAuditRecord::~CKxBaseAuditRecord() { propertyFactory_.Release(); }

// The factory is made on the first call and kept, so later calls return the same object. Owner()
// takes the entity's lock again while the guard is held, so that lock has to be re-entrant.
HRESULT CKxBaseAuditRecord::GetPropertyFactory(IDispatch** factory, const CRemApiLinkXPtr& link) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  LockGuard guard(*this);
  if (!propertyFactory_) {
    LONG action = -1;
    // A failure here or in the maker stores nothing, and the next call tries again.
    HRESULT hr = GetFieldLong(CBstr(u"AU_ACTION_ID"), &action, nullptr, link);
    if (FAILED(hr)) return hr;
    CComPtr<IDispatch> made;
    hr = Global::MakeAuditPropertyFactory(Owner(), action, link, &made);
    if (FAILED(hr)) return hr;
    if (!made) return E_UNEXPECTED;
    propertyFactory_ = made;
  }
  return propertyFactory_.CopyTo(factory);
}

HRESULT CAuditRecord::get_AuditPropertyFactory(IDispatch** value) {
  return Run("get_AuditPropertyFactory",
             [&](CKxBaseAuditRecord& data) { return data.GetPropertyFactory(value, this->Link()); });
}

// Tries the text, number and date columns in that order and stops at the first that is filled.
// With an empty AP_OLD_VALUE and 7 in AP_OLD_LONG_VALUE the result is 7 and the date is not read.
// If all are empty, the result is still S_OK.
HRESULT CKxBaseAuditProperty::GetChangeValue(bool newSide, VARIANT* value, IDispatch* item,
                                             const CRemApiLinkXPtr& link) {
  if (!value) return E_POINTER;
  VariantInit(value);
  const WCHAR* const columns[2][3] = {{u"AP_OLD_VALUE", u"AP_OLD_LONG_VALUE", u"AP_OLD_DATE_VALUE"},
                                      {u"AP_NEW_VALUE", u"AP_NEW_LONG_VALUE", u"AP_NEW_DATE_VALUE"}};
  for (const WCHAR* column : columns[newSide ? 1 : 0]) {
    // Frees what the previous column left before the variant is reused.
    VariantClear(value);
    const HRESULT hr = get_Field(column, value, item, link);
    if (FAILED(hr)) return hr;
    // An empty column reads as VT_EMPTY, or as the empty text for a text column.
    const bool empty = value->vt == VT_EMPTY || (value->vt == VT_BSTR && SysStringLen(value->bstrVal) == 0);
    // A number 0 is not empty and ends the search.
    if (!empty) break;
  }
  return S_OK;
}

HRESULT CAuditProperty::get_OldValue(VARIANT* value) {
  return Run("get_OldValue", [&](CKxBaseAuditProperty& data) {
    return data.GetChangeValue(false, value, this->KxImpl().Item(), this->Link());
  });
}

HRESULT CAuditProperty::get_NewValue(VARIANT* value) {
  return Run("get_NewValue", [&](CKxBaseAuditProperty& data) {
    return data.GetChangeValue(true, value, this->KxImpl().Item(), this->Link());
  });
}
