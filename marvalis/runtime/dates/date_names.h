// Calendar fields and short texts of OLE dates.
#pragma once

#include "kx/windows.h"

namespace Global {

// Splits a date into two new texts the caller frees, without leading zeros. Mode 0: date
// "month/day/year", time "hour:minute:second"; mode 1: date "month-day", time
// "hour-minute-second"; any other mode: two empty texts. False (outputs untouched) when the date
// cannot be converted or an output is null.
[[nodiscard]] bool DateAndTimeNames(DATE date, BSTR* timeText, BSTR* dateText, int mode);

// Converts `value` to VT_DATE in place and gives its fields; a two-digit year is read as 19xx
// above 49, else 20xx. Errors (as the error builders publish them): 1305 "Invalid date field
// value." when the value is no date, 5100 when the year lies outside 1900 to 2100. S_OK on success.
HRESULT SplitVariantDate(VARIANT& value, int& month, int& day, int& year, int& hour, int& minute, int& second);

}  // namespace Global
