// The emulated user locale and the locale's date and time texts. One locale serves the whole
// process (en-US unless changed), behind every locale-dependent function: date and number texts,
// VariantChangeType and the date formatting below, so that what one part writes another reads
// back. The host C library's locale is never consulted or changed.
//
// Locales with tables of their own: en-US (0x0409, the default), en-GB (0x0809), de-DE (0x0407)
// and the invariant locale (0x007F). Any other valid locale id may be the user locale (its
// language and sub-language are what GetUserDefaultLCID answers); its texts are en-US's.
// LOCALE_USER_DEFAULT, LOCALE_SYSTEM_DEFAULT and LOCALE_NEUTRAL (0) name the emulated user locale.
#pragma once

#include <cstddef>
#include <ctime>

#include "kx/types.h"

#ifndef LOCALE_USER_DEFAULT
#define LOCALE_USER_DEFAULT 0x0400u
#endif
#ifndef LOCALE_SYSTEM_DEFAULT
#define LOCALE_SYSTEM_DEFAULT 0x0800u
#endif
#ifndef LOCALE_INVARIANT
#define LOCALE_INVARIANT 0x007Fu
#endif
#define LOCALE_NEUTRAL 0x0000u
#define LOCALE_NOUSEROVERRIDE 0x80000000u

#define KX_LCID_EN_US 0x0409u
#define KX_LCID_EN_GB 0x0809u
#define KX_LCID_DE_DE 0x0407u

LCID GetUserDefaultLCID();
LCID GetSystemDefaultLCID();  // the same emulated locale

// Makes `locale` the emulated user locale of the process; FALSE (nothing changed) for an invalid
// id (no language part, bits above the sort id) or a default alias. Meant for tests and tools.
BOOL KxSetUserLocale(LCID locale);

// GetDateFormatW / GetTimeFormatW: `time` null means the current local time. With a null
// `format` the locale's short date (DATE_SHORTDATE or no flag), long date (DATE_LONGDATE) or time
// format is used. Pictures: d dd ddd dddd, M MM MMM MMMM, y yy yyyy (yyy counts as yyyy), and
// h hh H HH m mm s ss t tt; text in single quotes is copied ('' is a quote). `count` 0 asks for
// the size needed. Returns the units written including the terminator, or 0 with the last error
// ERROR_INSUFFICIENT_BUFFER, ERROR_INVALID_PARAMETER (unknown locale, invalid time, bad buffer)
// or ERROR_INVALID_FLAGS.
#define DATE_SHORTDATE 0x00000001u
#define DATE_LONGDATE 0x00000002u
#define TIME_NOMINUTESORSECONDS 0x00000001u
#define TIME_NOSECONDS 0x00000002u
#define TIME_NOTIMEMARKER 0x00000004u
#define TIME_FORCE24HOURFORMAT 0x00000008u
int GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR format, LPWSTR buffer, int count);
int GetTimeFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR format, LPWSTR buffer, int count);

// strftime for UTF-16 text, formatting as the designed platform's C runtime does once the
// process's locale is the user's default: %c is the locale's short date, a blank and its time
// (en-US "3/7/2014 2:05:09 PM", always a four-digit year), which VarDateFromStr of the same locale
// reads back; %x the short date, %X the time; %a %A %b %B %d %H %I %j %m %M %p %S %w %y %Y %%
// as in C, with names of the emulated locale. Writes at most `count` units including the
// terminator; returns the length written, or 0 when it does not fit or the format is refused
// (an unknown conversion or a field out of range); the buffer then holds an empty text.
size_t wcsftime(char16_t* buffer, size_t count, const char16_t* format, const tm* time);
