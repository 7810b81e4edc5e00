// What the helper tests share: the thread's error description.
#pragma once

#include <string>

#include "kx/com/comptr.h"
#include "kx/errorinfo.h"
#include "support/com_text.h"

namespace helpers_test {

// The description of the thread's error information (empty when there is none); empties the slot.
inline std::u16string TakeErrorDescription() {
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || !info) return u"<none>";
  BSTR text = nullptr;
  info->GetDescription(&text);
  info->Release();
  return kxtest::TakeText(text);
}

}  // namespace helpers_test
