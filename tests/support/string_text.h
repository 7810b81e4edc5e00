// The characters of the object model's strings (CString, CBstr), embedded zeros included, for
// checks and failure messages. An overload of kxtest::Text, so that one name reads every string.
#pragma once

#include <cstddef>
#include <string>

#include "runtime/strings/cstring.h"
#include "support/com_text.h"

namespace kxtest {

inline std::u16string Text(const CString& text) {
  return std::u16string(text.GetString(), static_cast<size_t>(text.GetLength()));
}
// The same in UTF-8, for failure messages.
inline std::string Utf8(const CString& text) { return KxToUtf8(Text(text)); }

}  // namespace kxtest
