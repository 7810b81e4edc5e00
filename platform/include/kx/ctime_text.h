// The C run time's ctime text, in the form the designed platform's run time writes it:
// "Wed Jan 02 02:03:55 1980\n" - English day and month abbreviations whatever the emulated locale
// (the run time's own "C" locale), the day of the month as two digits, a four-digit year and a
// closing line break, 25 characters. Made from the platform clock, never from the host C library,
// whose day of the month is blank-padded.
#pragma once

#include <string>

#include "kx/types.h"

// The text of a local time; its day of the week is worked out from the date (wDayOfWeek is not
// read). Empty for a date that is not valid or a year outside 1..9999, for which the run time's
// ctime gives no text either.
std::u16string KxCTimeText(const SYSTEMTIME& local);

// The text of the current local time of the platform clock (the test clock when installed).
std::u16string KxCurrentCTimeText();
