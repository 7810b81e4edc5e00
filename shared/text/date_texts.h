// Date-time texts of the client deliverables: tolerant parsing and comparison in the emulated
// user locale, and the fixed month/day/year and hours:minutes:seconds texts of run values. A
// DATE counts days from 1899-12-30; its fraction is the time of day.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kx/types.h"

// True with the value when the text is a date and/or time of the user locale's formats
// (VarDateFromStr); false with *value untouched otherwise.
bool TryParseDateTime(std::u16string_view text, DATE* value);

// 1 when a is later, 0 when equal, -1 when earlier; a text that is no date sorts before every
// date, and two such texts are equal.
int32_t CompareDateTimeStr(std::u16string_view a, std::u16string_view b);

// "HH:MM:SS" of the time of day, milliseconds dropped ("09:05:07"); "" for a value outside the
// valid dates.
std::u16string FormatTimeHMS(DATE value);
// "M/D/YYYY" without leading zeros ("3/14/2026"), a year from 1900 to 1929 taken 100 years later;
// "" when the whole part of the value is 0 or the value lies outside the valid dates.
std::u16string FormatDateMDY(DATE value);
