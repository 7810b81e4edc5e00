// The server's date-time texts ("year-month-day hour:minute:second") shown in the user's locale.
#pragma once

#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

namespace Global {

// The fields of a server date-time text ("year-month-day hour:minute:second") as calendar fields,
// the day of the week not set: the count of fields read (the missing ones 0), or -1 when one is
// outside 0..65535.
int ScanServerDateFields(const WCHAR* text, SYSTEMTIME& fields);

// The locale's full date-and-time text of a server date-time text. Returns `code` for a blank
// text (result untouched), 0 when result was set, and 1 (result untouched) for a text that is
// not a complete, valid server date-time: an unreadable date is reported, never replaced by a
// made-up one.
HRESULT ServerDateTimeToLocalText(const WCHAR* text, CBstr& result, HRESULT code = S_OK);

// As ServerDateTimeToLocalText, then the local text as VT_DATE; when that cannot be had, result
// receives the server text itself as VT_BSTR. Returns the code of ServerDateTimeToLocalText.
HRESULT ServerDateTimeToVariant(const WCHAR* text, VARIANT& result, HRESULT code = S_OK);

}  // namespace Global
