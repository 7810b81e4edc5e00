#include "runtime/values/named_list_value.h"

#include "runtime/com/method_boundary.h"

void CNamedListValue::Init(const WCHAR* name, IList* values) {
  ObjectLock lock(this);
  name_ = name ? name : u"";
  values_ = values;
}

HRESULT CNamedListValue::get_Name(BSTR* name) {
  return KxMethod(this, "get_Name", [&]() -> HRESULT {
    if (!name) return E_POINTER;
    ObjectLock lock(this);
    *name = SysAllocStringLen(name_.data(), static_cast<UINT>(name_.size()));
    return *name ? S_OK : E_OUTOFMEMORY;
  });
}

HRESULT CNamedListValue::get_Values(IList** values) {
  return KxMethod(this, "get_Values", [&]() -> HRESULT {
    if (!values) return E_POINTER;
    ObjectLock lock(this);
    *values = values_;
    if (*values) (*values)->AddRef();
    return S_OK;
  });
}

namespace Global {

HRESULT CreateNamedListValue(const WCHAR* name, IList* values, INamedListValue** value) {
  return KxCreate<CNamedListValue>(value, name, values);
}

}  // namespace Global
