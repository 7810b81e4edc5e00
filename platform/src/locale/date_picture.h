// Date and time pictures of the locale functions (d dd ddd dddd, M MM MMM MMMM, y yy yyyy; h hh H
// HH m mm s ss t tt; text in single quotes copied as it is).
#pragma once

#include <string>
#include <string_view>

#include "kx/types.h"
#include "locale_data.h"

namespace kx::locale {

// Callers pass fields that are in range (see IsValidCalendarDate / IsValidClockTime).
std::u16string FormatDatePicture(const LocaleData& locale, const SYSTEMTIME& time, std::u16string_view picture);
// `flags` takes the TIME_* flags of GetTimeFormatW.
std::u16string FormatTimePicture(const LocaleData& locale, const SYSTEMTIME& time, std::u16string_view picture,
                                 DWORD flags);

bool IsValidCalendarDate(const SYSTEMTIME& time);  // years 1..9999
bool IsValidClockTime(const SYSTEMTIME& time);

// Day of the week (0 Sunday) of a valid calendar date.
int DayOfWeek(const SYSTEMTIME& time);

}  // namespace kx::locale
