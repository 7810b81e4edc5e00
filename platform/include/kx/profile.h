// Ini files read and written through the profile functions. A file name without a folder is
// looked up in the Windows folder (C:\Windows). The file is UTF-8 (a byte-order mark is skipped
// and kept); lines are "[section]", "key=value", comments starting with ";" and anything else,
// which is kept but means nothing. Section and key names match without regard to case; blanks
// around names and values are dropped and one pair of double quotes around a value removed. The
// first section and the first key of a name count. Files larger than 16 MiB are not read.
#pragma once

#include "kx/types.h"

// Copies the value of `key_name` in `app_name` into the buffer, or `default_value` (trailing
// blanks dropped; null is "") when the file, section or key is missing. A null key lists the
// section's keys, a null section the file's sections: each name ends in a zero and the list in a
// second one. Returns the units written without the final zero; a value that does not fit is cut
// to size - 1 units (a list to size - 2, still ending in two zeros).
DWORD GetPrivateProfileStringW(LPCWSTR app_name, LPCWSTR key_name, LPCWSTR default_value, LPWSTR buffer, DWORD size,
                               LPCWSTR file_name);

// Sets `key_name` in `app_name` to `value`, creating the file, the section and the key as needed;
// a null value removes the key, a null key the whole section. Every other line stays as it was,
// and the file is replaced whole (a reader sees the old or the new text, never a mix). FALSE with
// the last error on failure (ERROR_INVALID_PARAMETER for a null section or file name).
BOOL WritePrivateProfileStringW(LPCWSTR app_name, LPCWSTR key_name, LPCWSTR value, LPCWSTR file_name);
