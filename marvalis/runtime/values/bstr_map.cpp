#include "runtime/values/bstr_map.h"

#include <vector>

#include "kx/com/comptr.h"
#include "kx/comutil.h"
#include "runtime/com/method_boundary.h"
#include "runtime/containers/plain_list_maker.h"

namespace {

std::u16string MapTextOf(BSTR text) { return text ? std::u16string(text, SysStringLen(text)) : std::u16string(); }

}  // namespace

HRESULT CBSTRMap::Put(BSTR key, BSTR value) {
  return KxMethod(this, "Put", [&]() -> HRESULT {
    ObjectLock lock(this);
    values_[MapTextOf(key)] = MapTextOf(value);
    return S_OK;
  });
}

HRESULT CBSTRMap::Get(BSTR key, BSTR* value) {
  return KxMethod(this, "Get", [&]() -> HRESULT {
    if (!value) return E_POINTER;
    *value = nullptr;
    ObjectLock lock(this);
    const auto found = values_.find(MapTextOf(key));
    if (found == values_.end()) return S_FALSE;
    *value = SysAllocStringLen(found->second.data(), static_cast<UINT>(found->second.size()));
    return *value ? S_OK : E_OUTOFMEMORY;
  });
}

HRESULT CBSTRMap::get_KeyList(IList** keys) {
  return KxMethod(this, "get_KeyList", [&]() -> HRESULT {
    if (!keys) return E_POINTER;
    *keys = nullptr;
    std::vector<std::u16string> names;
    {
      ObjectLock lock(this);
      for (const auto& [name, value] : values_) names.push_back(name);
    }
    CComPtr<IList> list;
    HRESULT hr = Global::CreatePlainList(&list);
    if (FAILED(hr)) return hr;
    for (const std::u16string& name : names) {
      _variant_t item;
      item.vt = VT_BSTR;
      item.bstrVal = SysAllocStringLen(name.data(), static_cast<UINT>(name.size()));
      if (!item.bstrVal) return E_OUTOFMEMORY;
      hr = list->Add(item);
      if (FAILED(hr)) return hr;
    }
    *keys = list.Detach();
    return S_OK;
  });
}

namespace Global {

HRESULT CreateBSTRMap(IBSTRMap** map) {
  return KxCreate<CBSTRMap>(map);
}

}  // namespace Global
