// Protected strings: a text sealed with the current user's data protection and kept as
// upper-case hexadecimal digits followed by the marker "@@encrypted@@", so that one text field
// can hold a plain or a protected value. The seal covers the UTF-16 code units and the
// terminating NUL as little-endian bytes.
#pragma once

#include "runtime/strings/cbstr.h"

namespace Global {

inline constexpr const WCHAR* kProtectedMarker = u"@@encrypted@@";

// Replaces the text by its protected text: 0 on success, 1 when protection fails (the text is
// left unchanged).
[[nodiscard]] int ProtectString(CBstr& text);
// Reads the hexadecimal digit pairs before the first marker (an odd last digit is ignored; the
// pairs end at the first character that is not a digit), unseals them and replaces the text by
// the result up to its first NUL: 0 on success, 1 on failure (the text is left unchanged).
[[nodiscard]] int UnprotectString(CBstr& text);
// A text holds a protected value when the marker occurs at position 1 or later; a plain value is
// left as it is (0), a protected one is unprotected as UnprotectString does.
[[nodiscard]] int UnprotectIfProtected(CBstr& text);
bool IsProtectedText(const WCHAR* text);

}  // namespace Global
