#include "runtime/values/multi_value.h"

#include <algorithm>

#include "kx/comutil.h"
#include "kx/variant.h"
#include "runtime/com/method_boundary.h"
#include "runtime/containers/plain_list_maker.h"

namespace {

void Check(HRESULT hr) {
  if (FAILED(hr)) _com_issue_error(hr);
}

std::u16string TextOf(BSTR text) { return text ? std::u16string(text, SysStringLen(text)) : std::u16string(); }

std::vector<std::u16string> SplitValues(const std::u16string& text) {
  std::vector<std::u16string> values;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(u';', start);
    if (end == std::u16string::npos) end = text.size();
    if (end > start) values.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return values;
}

}  // namespace

HRESULT CMultiValue::FinalConstruct() { return Global::CreatePlainList(&list_); }

void CMultiValue::SetValues(std::vector<std::u16string> values) {
  // Ascending order of the UTF-16 units, so the text reads the same on every machine.
  std::sort(values.begin(), values.end());
  std::u16string text;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += u';';
    text += values[i];
  }
  ObjectLock lock(this);
  text_ = std::move(text);
  LONG count = 0;
  Check(list_->get_Count(&count));
  while (count >= 1) {
    Check(list_->Remove(count));
    Check(list_->get_Count(&count));
  }
  for (const std::u16string& value : values) {
    _variant_t item;
    item.vt = VT_BSTR;
    item.bstrVal = SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
    if (!item.bstrVal) _com_issue_error(E_OUTOFMEMORY);
    Check(list_->Add(item));
  }
}

HRESULT CMultiValue::get_Text(BSTR* text) {
  return KxMethod(this, "get_Text", [&]() -> HRESULT {
    if (!text) return E_POINTER;
    ObjectLock lock(this);
    *text = SysAllocStringLen(text_.data(), static_cast<UINT>(text_.size()));
    return *text ? S_OK : E_OUTOFMEMORY;
  });
}

HRESULT CMultiValue::put_Text(BSTR text) {
  return KxMethod(this, "put_Text", [&]() -> HRESULT {
    SetValues(SplitValues(TextOf(text)));
    return S_OK;
  });
}

HRESULT CMultiValue::get_List(IList** list) {
  return KxMethod(this, "get_List", [&]() -> HRESULT {
    if (!list) return E_POINTER;
    ObjectLock lock(this);
    *list = list_;
    if (*list) (*list)->AddRef();
    return S_OK;
  });
}

HRESULT CMultiValue::put_List(IList* list) {
  return KxMethod(this, "put_List", [&]() -> HRESULT {
    if (!list) return E_INVALIDARG;
    LONG count = 0;
    HRESULT hr = list->get_Count(&count);
    if (FAILED(hr)) return hr;
    std::vector<std::u16string> values;
    for (LONG index = 1; index <= count; ++index) {
      _variant_t item;
      hr = list->get_Item(index, &item);
      if (FAILED(hr)) return hr;
      _variant_t text;
      hr = VariantChangeType(&text, &item, 0, VT_BSTR);
      if (FAILED(hr)) return hr;
      values.push_back(TextOf(text.bstrVal));
    }
    SetValues(std::move(values));
    return S_OK;
  });
}

namespace Global {

HRESULT CreateMultiValue(const WCHAR* text, IMultiValue** value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  CComPtr<IMultiValue> held;
  HRESULT hr = KxCreate<CMultiValue>(&held);
  if (FAILED(hr)) return hr;
  BSTR copy = SysAllocString(text ? text : u"");
  if (!copy) return E_OUTOFMEMORY;
  hr = held->put_Text(copy);
  SysFreeString(copy);
  if (FAILED(hr)) return hr;
  *value = held.Detach();
  return S_OK;
}

}  // namespace Global
