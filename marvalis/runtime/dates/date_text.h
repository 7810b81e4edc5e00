// Date texts typed by users or read from files, turned into OLE dates.
#pragma once

#include "kx/windows.h"

namespace Global {

// Reads a date text into `result` as VT_DATE. The locale's own reading comes first; a text it
// cannot read is tried as "year/month/day", "year.month.day" and "month\day\year" (exactly three
// numbers; a year below 1000 in the last two forms counts from 1900) and then read back from the
// locale's short date of those fields. Returns `code` when `result` was set or the text is blank
// (result untouched), S_FALSE when the text is no date (result untouched).
HRESULT TextToVariantDate(const WCHAR* text, VARIANT& result, HRESULT code = S_OK);

}  // namespace Global
