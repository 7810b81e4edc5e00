// The description a failed call left in the thread's error information, for checks.
//
//   EXPECT_EQ(object->Put(u"x"), E_INVALIDARG);
//   EXPECT_EQ(kxtest::TakeErrorDescription(), u"The name is not valid.");
#pragma once

#include <string>

#include "kx/errorinfo.h"
#include "support/com_text.h"

namespace kxtest {

// The description of the thread's error information ("<none>" without one); empties the slot.
inline std::u16string TakeErrorDescription() {
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || !info) return u"<none>";
  BSTR text = nullptr;
  info->GetDescription(&text);
  info->Release();
  return TakeText(text);
}

}  // namespace kxtest
