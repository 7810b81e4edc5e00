/*
 * Serves one parsed record as a collection read by name or by position. Init parses the text and
 * fixes the count, and the getters answer from these two, each running its body through KxMethod.
 * Init must therefore come before the first getter, which CreateProjectProperties arranges by
 * passing the text to the creation.
 */
#include "connection/project_properties.h"

#include "kx/bstr.h"
#include "kx/comutil.h"
#include "runtime/com/method_boundary.h"

namespace {

constexpr WCHAR kOutOfRange[] = u"OUT Of RANGE";

// A text of the record as a new BSTR: an absent or empty value is an empty text, never null.
HRESULT CopyOut(const WCHAR* text, BSTR* out) {
  *out = SysAllocString(text ? text : u"");
  // The argument is never null here, so a null result means that memory ran out.
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

void CProjectProperties::Init(const CBstr& dataconstText) {
  record_.Open(dataconstText);
  count_ = record_.ReadRecord() == 1 ? record_.GetNumberOfAttributes() : 0;
  // Keeps lookups by name in step with a count of 0 when no record was read.
  if (count_ == 0) record_.ClearItemList();
}

HRESULT CProjectProperties::get_Count(LONG* count) {
  return KxMethod(this, "get_Count", [&]() -> HRESULT {
    if (!count) return E_POINTER;
    *count = count_;
    return S_OK;
  });
}

HRESULT CProjectProperties::get_ParamValue(VARIANT key, BSTR* value) {
  return KxMethod(this, "get_ParamValue", [&]() -> HRESULT {
    if (!value) return E_POINTER;
    *value = nullptr;
    // A name, also by reference.
    if (key.vt == VT_BSTR || key.vt == (VT_BSTR | VT_BYREF)) {
      // A null name, or a null reference, is looked up as the empty name instead of failing.
      const BSTR name = key.vt == VT_BSTR ? key.bstrVal : (key.pbstrVal ? *key.pbstrVal : nullptr);
      return CopyOut(record_.GetValue(name ? name : u""), value);
    }
    _variant_t index;
    // Converts into a separate variant, so the caller's key stays unchanged; a VT_I2 of 1 becomes
    // position 1.
    const HRESULT hr = VariantChangeType(&index, &key, 0, VT_I4);
    if (FAILED(hr)) return KxMethodError(hr, u"The key is neither a parameter name nor a position.");
    // With a count of 3 the positions 0 to 2 pass; with 0 none does.
    if (index.lVal < 0 || index.lVal >= count_) return KxMethodError(E_INVALIDARG, kOutOfRange);
    return CopyOut(record_.GetValuePos(index.lVal), value);
  });
}

HRESULT CProjectProperties::get_ParamName(LONG index, BSTR* name) {
  return KxMethod(this, "get_ParamName", [&]() -> HRESULT {
    if (!name) return E_POINTER;
    *name = nullptr;
    if (index < 0 || index >= count_) return KxMethodError(E_INVALIDARG, kOutOfRange);
    return CopyOut(record_.GetAttributeName(index), name);
  });
}

HRESULT CProjectProperties::get_IsParam(BSTR name, VARIANT_BOOL* exists) {
  return KxMethod(this, "get_IsParam", [&]() -> HRESULT {
    if (!exists) return E_POINTER;
    *exists = record_.IsAttribute(name ? name : u"") ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

namespace Global {

HRESULT CreateProjectProperties(const CBstr& dataconstText, IDispatch** properties) {
  return KxCreate<CProjectProperties, IProjectProperties>(properties, dataconstText);
}

}  // namespace Global
