// Registered clipboard formats: one process-wide table of format names, so that every module of a
// process that registers a name gets the same id for it, as the designed platform's window
// station does.
//
// Names are compared without regard to case; the table keeps the spelling of the first
// registration. Ids run from 0xC000 upwards in the order of first registration; the table holds
// at most 0x4000 names. Both calls may be made from any thread.
#pragma once

#include "kx/types.h"

#define KX_FIRST_REGISTERED_CLIPBOARD_FORMAT 0xC000u
#define KX_MAX_CLIPBOARD_FORMAT_NAME 255

// The id of the format of that name, registered on first use. 0 with ERROR_INVALID_PARAMETER for
// a null or empty name or one longer than KX_MAX_CLIPBOARD_FORMAT_NAME units, with
// ERROR_NOT_ENOUGH_MEMORY when the table is full.
UINT RegisterClipboardFormatW(LPCWSTR name);

// Copies the registered name of a format into name (at most max_count - 1 units and a
// terminator) and returns the units copied. 0 with ERROR_INVALID_PARAMETER for an id that is no
// registered format, a null buffer or a max_count below 1.
int GetClipboardFormatNameW(UINT format, LPWSTR name, int max_count);
