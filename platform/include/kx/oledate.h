// OLE dates: a DATE counts days from 1899-12-30 00:00; its fraction is the time of day, taken as a
// magnitude also below zero (-1.25 is 1899-12-29 06:00). Valid dates lie from 100-01-01 to
// 9999-12-31 23:59:59. Texts use the emulated locale (kx/locale.h).
#pragma once

#include "kx/hresult.h"
#include "kx/types.h"

#define VAR_TIMEVALUEONLY 0x00000001u
#define VAR_DATEVALUEONLY 0x00000002u
#define VAR_FOURDIGITYEARS 0x00000040u

// The calendar fields of a DATE, rounded to the nearest second (wMilliseconds is 0); FALSE for a
// value outside the valid range or not a number.
INT VariantTimeToSystemTime(DOUBLE variant_time, SYSTEMTIME* system_time);
// The DATE of calendar fields (wMilliseconds and wDayOfWeek are ignored); FALSE for a field out of
// range, a day the month does not have or a year outside 100..9999.
INT SystemTimeToVariantTime(const SYSTEMTIME* system_time, DOUBLE* variant_time);

// Reads a date and/or time text of the locale: numeric dates with the locale's date separator or
// '-' in the locale's order (a first number of three or more digits is a year: year, month,
// day), dates with the locale's month names ("March 7, 2014", "7-Mar-2014"), day names ignored,
// times h[:mm[:ss]] with an optional AM/PM designator, date and time in either order. A two-digit
// year means 1930..2029; a date without a year takes the current one; a time alone lies on
// 1899-12-30. VAR_DATEVALUEONLY drops the time, VAR_TIMEVALUEONLY the date (not both:
// E_INVALIDARG). DISP_E_TYPEMISMATCH for a text that is not such a date, or an impossible one;
// DISP_E_UNKNOWNLCID for an unknown locale; E_INVALIDARG for a null argument.
HRESULT VarDateFromStr(LPCOLESTR text, LCID locale, ULONG flags, DATE* result);

// The text of a date in the locale: its short date and time; a date at midnight shows no time, a
// date on 1899-12-30 shows the time only (the value 0 is "12:00:00 AM" in en-US).
// VAR_DATEVALUEONLY and VAR_TIMEVALUEONLY keep one part; VAR_FOURDIGITYEARS is accepted (years
// are always written in full). DISP_E_OVERFLOW for a date outside the valid range.
HRESULT VarBstrFromDate(DATE date, LCID locale, ULONG flags, BSTR* result);
