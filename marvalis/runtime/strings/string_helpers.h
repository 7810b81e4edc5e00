// Small string helpers of the support library that work on CBstr.
#pragma once

#include <string>

#include "runtime/strings/cbstr.h"

namespace NAuxiliary {

// Decimal value of the leading digits (white space and a sign allowed); 0 for null or empty.
LONG StringToLong(const WCHAR* text);
int StringToInt(const WCHAR* text);

// The piece of text from position up to the next delimiter; position moves past it. Outside
// 0..length-1 returns empty and leaves position unchanged.
CBstr NextToken(int& position, const WCHAR* delimiter, const CBstr& text);

// Appends (without emptying) the tokens NextToken gives from position 0.
void SplitToList(const CBstr& text, CBstrList& list, const WCHAR* delimiter);

// A new zero-terminated UTF-8 copy the caller frees with delete[]; out is untouched on failure.
void WideToUtf8(const WCHAR* text, char*& out);
CBstr Utf8ToCString(const char* bytes);

// printf-style narrow formatting into a standard string; a null format gives empty.
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace NAuxiliary
