// Small helpers of the customization tests: texts of the object model's strings and the thread's
// error information.
#pragma once

#include <string>

#include "kx/errorinfo.h"
#include "runtime/strings/cbstr.h"
#include "support/com_text.h"

namespace customization_test {

inline std::u16string Text(const CBstr& text) {
  return std::u16string(text.GetString(), static_cast<size_t>(text.GetLength()));
}

// The description of the thread's error information ("<none>" without one); empties the slot.
inline std::u16string TakeErrorDescription() {
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || !info) return u"<none>";
  BSTR text = nullptr;
  info->GetDescription(&text);
  info->Release();
  return kxtest::TakeText(text);
}

}  // namespace customization_test
