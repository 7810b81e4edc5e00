// The text of a BSTR (a CComBSTR converts) as a CBstr with the BSTR's own length, so that a text
// with embedded nulls keeps them; empty for a null BSTR. The BSTR stays the caller's.
#pragma once

#include "kx/bstr.h"
#include "kx/com/combstr.h"
#include "runtime/strings/cbstr.h"

inline CBstr KxBstrText(BSTR text) {
  return text ? CBstr(static_cast<const WCHAR*>(text), static_cast<int>(SysStringLen(text))) : CBstr();
}

// A CBstr as a new CComBSTR of the same length (embedded nulls kept).
inline CComBSTR KxComBstr(const CBstr& text) {
  return CComBSTR(std::u16string_view(text.GetString(), static_cast<size_t>(text.GetLength())));
}
