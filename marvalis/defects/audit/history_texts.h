// The texts the history's members read from their arguments: an optional VARIANT's text and the
// markers a filter begins with.
#pragma once

#include "kx/oaidl.h"
#include "runtime/strings/cbstr.h"

namespace history_texts {

// The text of an optional argument; missing (VT_ERROR), empty and null count as the empty text.
inline CBstr OptionalText(const VARIANT& given) {
  const VARIANT& value = given.vt == (VT_BYREF | VT_VARIANT) && given.pvarVal ? *given.pvarVal : given;
  if (value.vt == VT_ERROR || value.vt == VT_EMPTY || value.vt == VT_NULL) return CBstr();
  return CBstr(value);
}

// Whether the text begins with the marker, letter case aside.
inline bool BeginsWithNoCase(const CBstr& text, const CBstr& marker) {
  return text.GetLength() >= marker.GetLength() && text.Left(marker.GetLength()).CompareNoCase(marker) == 0;
}

}  // namespace history_texts
