/*
 * Fills a module from one row of the section text, then lets its fields be read and changed under
 * the object's own lock. The text properties share GetText and PutText, which get the field by
 * reference and the method's name for KxMethod. Storing a text, a mask or an order sets updated_,
 * which the modules section checks before it asks for the module's record. Writing that record
 * leaves the flag set; put_Updated clears it.
 */
#include "customization/module_item.h"

#include "customization/group_resolution.h"
#include "runtime/com/method_boundary.h"
#include "runtime/permissions/hex_mask.h"
#include "runtime/permissions/hex_mask_modify.h"
#include "customization/section_text.h"
#include "runtime/strings/string_helpers.h"

namespace {

}  // namespace

// The fields are set directly because the put methods would mark the module updated. When creation
// fails, the caller's pointer is left as it was.
HRESULT CModule::CreateFromRow(const CSectionText& text, const CSectionRecord& row, CComPtr<CModule>& module) {
  CComPtr<CModule> made;
  const HRESULT hr = KxCreate<CModule>(&made);
  if (FAILED(hr)) return hr;
  module = made;
  made->id_ = NAuxiliary::StringToLong(text.PositionalText(row, u"MD_ID"));
  made->name_ = text.PositionalText(row, u"MD_NAME");
  made->guid_ = text.PositionalText(row, u"MD_GUID");
  made->description_ = text.PositionalText(row, u"MD_DESC");
  made->visible_ = text.PositionalText(row, u"MD_VISIBLE");
  made->order_ = NAuxiliary::StringToLong(text.PositionalText(row, u"MD_ORDER"));
  made->updated_ = 0;
  return S_OK;
}

void CModule::AddChangesRecord(CChangesTextWriter& changes) {
  // One lock over all five fields, so the record cannot mix values from before and after another
  // thread's put.
  ObjectLock lock(this);
  changes.AddLong(u"MD_ID", id_);
  changes.Add(u"MD_NAME", name_.GetString());
  changes.Add(u"MD_GUID", guid_.GetString());
  changes.Add(u"MD_DESC", description_.GetString());
  changes.Add(u"MD_VISIBLE", visible_.GetString());
  changes.EndRecord();
}

bool CModule::IsUpdated() {
  ObjectLock lock(this);
  return updated_ != 0;
}

LONG CModule::Id() {
  ObjectLock lock(this);
  return id_;
}

HRESULT CModule::GetText(const char* method, const CBstr& field, BSTR* out) {
  return KxMethod(this, method, [&]() -> HRESULT {
    if (!out) return E_POINTER;
    ObjectLock lock(this);
    *out = SysAllocStringLen(field.GetString(), static_cast<UINT>(field.GetLength()));
    return *out ? S_OK : E_OUTOFMEMORY;
  });
}

// Stores a null as empty text and marks the module updated even when the text is the same; the
// comparison that spares an unchanged text is in the section's PutText.
HRESULT CModule::PutText(const char* method, CBstr& field, BSTR value) {
  return KxMethod(this, method, [&]() -> HRESULT {
    CBstr text(value ? value : u"");
    ObjectLock lock(this);
    field = text;
    updated_ = 1;
    return S_OK;
  });
}

HRESULT CModule::get_ID(LONG* pVal) {
  return KxMethod(this, "get_ID", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = Id();
    return S_OK;
  });
}

HRESULT CModule::get_Name(BSTR* pVal) { return GetText("get_Name", name_, pVal); }
HRESULT CModule::put_Name(BSTR newVal) { return PutText("put_Name", name_, newVal); }
HRESULT CModule::get_Description(BSTR* pVal) { return GetText("get_Description", description_, pVal); }
HRESULT CModule::put_Description(BSTR newVal) { return PutText("put_Description", description_, newVal); }
HRESULT CModule::get_GUID(BSTR* pVal) { return GetText("get_GUID", guid_, pVal); }
HRESULT CModule::put_GUID(BSTR newVal) { return PutText("put_GUID", guid_, newVal); }
HRESULT CModule::get_Visible(BSTR* pVal) { return GetText("get_Visible", visible_, pVal); }
HRESULT CModule::put_Visible(BSTR newVal) { return PutText("put_Visible", visible_, newVal); }

HRESULT CModule::get_Updated(VARIANT_BOOL* pVal) {
  return KxMethod(this, "get_Updated", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    ObjectLock lock(this);
    *pVal = updated_;
    return S_OK;
  });
}

HRESULT CModule::put_Updated(VARIANT_BOOL newVal) {
  return KxMethod(this, "put_Updated", [&]() -> HRESULT {
    ObjectLock lock(this);
    // Only VARIANT_TRUE (-1) sets the flag; any other value, 1 included, clears it.
    updated_ = newVal == VARIANT_TRUE ? 1 : 0;
    return S_OK;
  });
}

HRESULT CModule::put_VisibleForGroup(LONG GroupID, VARIANT_BOOL newVal) {
  return KxMethod(this, "put_VisibleForGroup", [&]() -> HRESULT {
    ObjectLock lock(this);
    // The bit is changed in a local mask, starting from "0" when there is none, so a refused group
    // leaves visible_ and updated_ untouched. The lock spans read and write; otherwise two threads
    // setting different groups could lose one change.
    CBstr mask = visible_.IsEmpty() ? CBstr(u"0") : visible_;
    bool changed = false;
    const HRESULT hr = Global::SetGroupInMask(mask, GroupID, newVal == VARIANT_TRUE, changed);
    if (FAILED(hr)) return hr;
    visible_ = mask;
    updated_ = 1;
    return S_OK;
  });
}

HRESULT CModule::put_NumericVisible(LONG newVal) {
  return KxMethod(this, "put_NumericVisible", [&]() -> HRESULT {
    ObjectLock lock(this);
    // An equal number must return before updated_ is set, or the module would be sent without a
    // change.
    if (!Global::HexMaskDiffersFromLong(visible_.GetString(), newVal)) return S_OK;
    CBstr mask = visible_.IsEmpty() ? CBstr(u"0") : visible_;
    if (!Global::LongToHexMask(newVal, mask)) return E_INVALIDARG;
    visible_ = mask;
    updated_ = 1;
    return S_OK;
  });
}

HRESULT CModule::get_Order(LONG* pVal) {
  return KxMethod(this, "get_Order", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    ObjectLock lock(this);
    *pVal = order_;
    return S_OK;
  });
}

// Marks the module updated even when the position stays the same.
HRESULT CModule::put_Order(LONG newVal) {
  return KxMethod(this, "put_Order", [&]() -> HRESULT {
    ObjectLock lock(this);
    order_ = newVal;
    updated_ = 1;
    return S_OK;
  });
}
