// Small helpers of the customization tests: texts of the object model's strings and the thread's
// error information.
#pragma once

#include <string>

#include "kx/errorinfo.h"
#include "runtime/strings/cbstr.h"
#include "support/com_text.h"
#include "support/error_text.h"

namespace customization_test {

inline std::u16string Text(const CBstr& text) {
  return std::u16string(text.GetString(), static_cast<size_t>(text.GetLength()));
}

using kxtest::TakeErrorDescription;

}  // namespace customization_test
