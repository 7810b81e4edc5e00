// CVersionData: the version-control columns of a versioned entity.
#include "testplan/vcs/version_data.h"

#include "framework/kx_base_field.h"
#include "kx/com/comptr.h"
#include "runtime/com/method_boundary.h"
#include "runtime/dates/date_text.h"
#include "runtime/ids/versioned_id.h"

// Refuses a null entity before changing any member; the getters then read through this entity and
// link.
HRESULT CVersionData::Init(const CRemApiLinkXPtr& link, const RefPtr<CKxBaseField>& entity, const CBstr& prefix) {
  if (entity.IsNull()) return E_POINTER;
  link_ = link;
  entity_ = entity;
  prefix_ = prefix;
  return S_OK;
}

// Must build names the same way as CVersionControl::PrefixedFieldName, since both address columns
// of the same entity: "AB" and VC_STATUS give "AB_VC_STATUS".
CBstr CVersionData::ColumnOf(const WCHAR* baseName) const {
  CBstr column = prefix_;
  column += u"_";
  column += baseName;
  return column;
}

// E_POINTER stands both for a null out pointer and for an object that Init has not bound to an
// entity.
HRESULT CVersionData::GetField(const WCHAR* baseName, VARIANT* value) {
  if (!value) return E_POINTER;
  if (entity_.IsNull()) return E_POINTER;
  return entity_->get_Field(ColumnOf(baseName).GetString(), value, nullptr, link_);
}

HRESULT CVersionData::GetLongField(const WCHAR* baseName, LONG* value) {
  if (!value) return E_POINTER;
  if (entity_.IsNull()) return E_POINTER;
  return entity_->GetFieldLong(ColumnOf(baseName), value, nullptr, link_);
}

// The value is emptied first, so text from an earlier call cannot survive a failed read.
HRESULT CVersionData::GetStringField(const WCHAR* baseName, CBstr& value) {
  value.Empty();
  if (entity_.IsNull()) return E_POINTER;
  BSTR text = nullptr;
  const HRESULT hr = entity_->GetFieldString(ColumnOf(baseName), &text, nullptr, link_);
  if (text) value = CBstr(text);
  // The string received is ours to free once copied, also when the read failed; SysFreeString
  // accepts null.
  SysFreeString(text);
  return hr;
}

HRESULT CVersionData::GetStatus(CBstr& status) { return GetStringField(u"VC_STATUS", status); }

// Reads into a local text first, so the out pointer stays null on failure. On success the caller
// owns the new string, which is empty rather than null for a blank column.
HRESULT CVersionData::GetText(const WCHAR* baseName, BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  CBstr text;
  const HRESULT hr = GetStringField(baseName, text);
  if (FAILED(hr)) return hr;
  *value = text.AllocSysString();
  return S_OK;
}

HRESULT CVersionData::GetDate(const WCHAR* dateName, const WCHAR* timeName, VARIANT* value) {
  if (!value) return E_POINTER;
  // VariantInit does not release old contents, so the caller must pass a VARIANT that owns
  // nothing. From here on, each early return leaves it empty.
  VariantInit(value);
  CBstr date;
  HRESULT hr = GetStringField(dateName, date);
  if (FAILED(hr)) return hr;
  CBstr time;
  hr = GetStringField(timeName, time);
  if (FAILED(hr)) return hr;
  // The date column may carry a time of its own, which is cut off so that the time column replaces
  // it. "2024-03-05 00:00:00" and "14:30:10" have the first blank at 10 and give "2024-03-05
  // 14:30:10"; without a blank the whole date text is used.
  const int blank = date.Find(u' ');
  CBstr text = blank >= 0 ? date.Left(blank) : date;
  text += u" ";
  text += time;
  _variant_t converted;
  // Text that does not convert is no error: the result stays empty and the method still returns
  // S_OK. Two blank columns end here too, as a single blank.
  if (Global::TextToVariantDate(text.GetString(), converted) == S_OK && converted.vt == VT_DATE) {
    *value = converted.Detach();
  }
  return S_OK;
}

HRESULT CVersionData::get_VersionNumber(LONG* pVal) {
  return KxMethod(this, "get_VersionNumber", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = 0;
    return GetLongField(u"VC_VERSION_NUMBER", pVal);
  });
}

HRESULT CVersionData::get_CheckInDate(VARIANT* pVal) {
  return KxMethod(this, "get_CheckInDate", [&]() { return GetDate(u"VC_CHECKIN_DATE", u"VC_CHECKIN_TIME", pVal); });
}

HRESULT CVersionData::get_CheckOutDate(VARIANT* pVal) {
  return KxMethod(this, "get_CheckOutDate",
                  [&]() { return GetDate(u"VC_CHECKOUT_DATE", u"VC_CHECKOUT_TIME", pVal); });
}

HRESULT CVersionData::get_CheckInComment(BSTR* pVal) {
  return KxMethod(this, "get_CheckInComment", [&]() { return GetText(u"VC_CHECKIN_COMMENTS", pVal); });
}

HRESULT CVersionData::get_CheckOutComment(BSTR* pVal) {
  return KxMethod(this, "get_CheckOutComment", [&]() { return GetText(u"VC_CHECKOUT_COMMENTS", pVal); });
}

HRESULT CVersionData::get_CheckedInBy(BSTR* pVal) {
  return KxMethod(this, "get_CheckedInBy", [&]() { return GetText(u"VC_CHECKIN_USER_NAME", pVal); });
}

HRESULT CVersionData::get_CheckedOutBy(BSTR* pVal) {
  return KxMethod(this, "get_CheckedOutBy", [&]() { return GetText(u"VC_CHECKOUT_USER_NAME", pVal); });
}

HRESULT CVersionData::get_IsCheckedOut(VARIANT_BOOL* pVal) {
  return KxMethod(this, "get_IsCheckedOut", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = VARIANT_FALSE;
    // The result is already false at this point, so a failed read of the status leaves a defined
    // value beside the error.
    CBstr status;
    const HRESULT hr = GetStatus(status);
    if (FAILED(hr)) return hr;
    *pVal = status.Compare(u"Checked_Out") == 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

// Only the class of the entity's id decides, and no column is read. An entity without an
// extensible id therefore counts as current.
HRESULT CVersionData::get_IsCurrent(VARIANT_BOOL* pVal) {
  return KxMethod(this, "get_IsCurrent", [&]() -> HRESULT {
    bool versioned = false;
    if (!entity_.IsNull()) {
      // The lock covers just the look at the id; only the resulting flag is used after it is
      // released.
      CKxBaseField::LockGuard guard(*entity_);
      versioned = dynamic_cast<const CVersionedID*>(entity_->Ids().ExtensibleId()) != nullptr;
    }
    if (pVal) *pVal = versioned ? VARIANT_FALSE : VARIANT_TRUE;
    return S_OK;
  });
}

namespace Global {

// The project parameter is ignored, since the object reads its columns through the entity and the
// link. The out pointer is cleared first, so it is null after a failed creation or Init.
HRESULT MakeVersionData(const CRemApiLinkXPtr& link, const ProjectDataRef&, const RefPtr<CKxBaseField>& entity,
                        const CBstr& prefix, IDispatch** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  CComPtr<CVersionData> made;
  HRESULT hr = KxCreate<CVersionData>(&made);
  if (FAILED(hr)) return hr;
  hr = made->Init(link, entity, prefix);
  if (FAILED(hr)) return hr;
  return made->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(object));
}

}  // namespace Global
