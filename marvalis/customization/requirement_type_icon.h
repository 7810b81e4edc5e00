// The icon of a requirement type: a bitmap file kept as Base64 text in CR LF lines of 76, handed
// to clients as a stream on memory. A type whose stored icon is empty takes the module's default
// icon (data resource 210, a 16 by 16 bitmap).
#pragma once

#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

struct IStream;

namespace Global {

// The default icon (default_type_icon.h), Base64-encoded; the resource lookup's error when it is
// missing.
[[nodiscard]] HRESULT DefaultRequirementTypeIcon(CBstr& text);
// A new stream on memory holding the decoded icon bytes; 16387 "Unexpected data corruption" for
// text that is no Base64.
[[nodiscard]] HRESULT IconStreamOfText(const CBstr& text, IStream** stream);
// Every byte of the stream from its start, Base64-encoded.
[[nodiscard]] HRESULT IconTextOfStream(IStream* stream, CBstr& text);
// The encoded icon text held by an array VARIANT (also by reference), one byte per element:
// 87 "This object is unknown or not supported by the function" for another VARIANT, 16387
// "Unexpected data corruption" for an element that cannot be read as a byte.
[[nodiscard]] HRESULT IconTextOfArray(const VARIANT& array, CBstr& text);

}  // namespace Global
