// OLE dates and the server's date and time texts: dates "%d-%02d-%02d", times "%02d:%02d:%02d",
// date-times "year-month-day hour:minute:second".
#pragma once

#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

// "hh:mm:ss" of the date's time of day; empty for a value that is no date.
CBstr DateToTimeText(DATE date);
// "yyyy-mm-dd" (the year without padding); empty for a value that is no date.
CBstr DateToDateText(DATE date);
// The date of a server date-time text. Fields the text does not give are 0 (a date alone is
// midnight); an empty text, or one whose fields make no date, gives 0.
DATE TextToDate(const WCHAR* text);
// A text is read as a date alone in the system's locale, and when that gives exactly 0 as a time
// alone; a text that cannot be read gives 0. Any other value is taken as a number (a VT_DATE keeps
// its value); a value that is no number raises _com_error.
DATE VariantToDate(const VARIANT& value);
