// What the helper tests share: the thread's error description and an object held in CComPtr.
#pragma once

#include <string>

#include "kx/com/comptr.h"
#include "kx/errorinfo.h"

namespace helpers_test {

// The description of the thread's error information (empty when there is none); empties the slot.
inline std::u16string TakeErrorDescription() {
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || !info) return u"<none>";
  BSTR text = nullptr;
  info->GetDescription(&text);
  info->Release();
  std::u16string result = text ? std::u16string(text, SysStringLen(text)) : std::u16string();
  SysFreeString(text);
  return result;
}

template <class T>
CComPtr<T> Hold(T* object) {
  CComPtr<T> held;
  held.Attach(object);
  return held;
}

}  // namespace helpers_test
