/*
 * Keeps two texts and gives each out as a newly allocated BSTR, which the caller has to free. Both
 * getters run Copy inside KxMethod.
 */
#include "metadata/table_properties.h"

#include "runtime/com/method_boundary.h"

namespace {

HRESULT Copy(const CBstr& text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = SysAllocStringLen(text.GetString(), static_cast<UINT>(text.GetLength()));
  // SysAllocStringLen returns null only when memory runs out; an empty text still yields a valid,
  // zero-length BSTR.
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

void CTableProperties::Init(const WCHAR* name, const WCHAR* label) {
  name_ = CBstr(name ? name : u"");
  label_ = CBstr(label ? label : u"");
}

HRESULT CTableProperties::get_Name(BSTR* name) {
  return KxMethod(this, "get_Name", [&]() -> HRESULT { return Copy(name_, name); });
}

HRESULT CTableProperties::get_UserLabel(BSTR* label) {
  return KxMethod(this, "get_UserLabel", [&]() -> HRESULT { return Copy(label_, label); });
}

namespace Global {

HRESULT CreateTableProperties(const WCHAR* name, const WCHAR* label, ITableProperties** properties) {
  return KxCreate<CTableProperties>(properties, name, label);
}

}  // namespace Global
