// A registry kept in files under the platform root: one file per hive (registry/HKLM.reg,
// registry/HKCU.reg), read lazily, read again when another process has replaced it, and
// rewritten after each change by atomic replacement under an advisory file lock, so a crash
// never leaves a half-written hive. Key and value names are matched without regard to case
// and keep the case they were created with. Functions return Win32 error codes. A hive never
// written holds what every machine has: "Software\Classes", and on the machine the value
// "CommonFilesDir" = "C:\Program Files\Common Files" of "Software\Microsoft\Windows\CurrentVersion".
//
// HKEY_CLASSES_ROOT is the merged view of HKCU\Software\Classes over HKLM\Software\Classes:
//  - a key exists when it exists in either; subkeys and values of both are listed (the user's
//    first, a name in both listed once); a value is read from the user's key when it has it;
//  - values are written to the user's key when that key exists, else to the machine's; new keys
//    are created on the machine's side (with any parent that exists only on the user's side);
//  - deleting a value or key removes it from the user's side when it is there, else from the
//    machine's (a machine entry then shows through again, as on the designed platform).
// RegOverridePredefKey(HKEY_CLASSES_ROOT, key) points the whole process at `key` instead (e.g.
// HKCU\Software\Classes for per-user registration); a null key restores the default.
//
// Write access is checked: setting or deleting values needs KEY_SET_VALUE, creating a key
// needs KEY_CREATE_SUB_KEY on the parent. REG_OPTION_VOLATILE keys are stored like others.
#pragma once

#include "kx/handle.h"

typedef struct HKEY__* HKEY;
typedef HKEY* PHKEY;
typedef DWORD REGSAM;
typedef LONG LSTATUS;

#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
#define KEY_WOW64_64KEY 0x0100u
#define KEY_WOW64_32KEY 0x0200u
#define KEY_READ 0x00020019u
#define KEY_WRITE 0x00020006u
#define KEY_EXECUTE KEY_READ
#define KEY_ALL_ACCESS 0x000F003Fu

#define REG_OPTION_NON_VOLATILE 0x0u
#define REG_OPTION_VOLATILE 0x1u
#define REG_CREATED_NEW_KEY 1u
#define REG_OPENED_EXISTING_KEY 2u

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_DWORD_LITTLE_ENDIAN 4u
#define REG_DWORD_BIG_ENDIAN 5u
#define REG_LINK 6u
#define REG_MULTI_SZ 7u
#define REG_QWORD 11u

// RegGetValueW type restrictions and flags.
#define RRF_RT_REG_NONE 0x00000001u
#define RRF_RT_REG_SZ 0x00000002u
#define RRF_RT_REG_EXPAND_SZ 0x00000004u
#define RRF_RT_REG_BINARY 0x00000008u
#define RRF_RT_REG_DWORD 0x00000010u
#define RRF_RT_REG_MULTI_SZ 0x00000020u
#define RRF_RT_REG_QWORD 0x00000040u
#define RRF_RT_DWORD (RRF_RT_REG_BINARY | RRF_RT_REG_DWORD)
#define RRF_RT_QWORD (RRF_RT_REG_BINARY | RRF_RT_REG_QWORD)
#define RRF_RT_ANY 0x0000FFFFu
#define RRF_NOEXPAND 0x10000000u
#define RRF_ZEROONFAILURE 0x20000000u

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR sub_key, DWORD options, REGSAM desired, PHKEY result);
LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR sub_key, DWORD reserved, LPWSTR class_name, DWORD options, REGSAM desired,
                        const LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition);
LSTATUS RegCloseKey(HKEY key);

// `data` may be null to ask for the size; too small a buffer gives ERROR_MORE_DATA with the
// needed size in *data_bytes.
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR value_name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD data_bytes);
LSTATUS RegSetValueExW(HKEY key, LPCWSTR value_name, DWORD reserved, DWORD type, const BYTE* data, DWORD data_bytes);
// Reads a value of `sub_key` (may be null) restricted to the RRF_RT_* types in `flags`; strings
// are returned zero-terminated and REG_EXPAND_SZ is expanded unless RRF_NOEXPAND is given.
LSTATUS RegGetValueW(HKEY key, LPCWSTR sub_key, LPCWSTR value_name, DWORD flags, LPDWORD type, void* data,
                     LPDWORD data_bytes);

// Subkeys are listed in case-insensitive name order; values in the order they were created.
LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD name_chars, LPDWORD reserved, LPWSTR class_name,
                      LPDWORD class_chars, FILETIME* last_write);
LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD name_chars, LPDWORD reserved, LPDWORD type,
                      LPBYTE data, LPDWORD data_bytes);
LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR class_name, LPDWORD class_chars, LPDWORD reserved, LPDWORD sub_keys,
                         LPDWORD max_sub_key_chars, LPDWORD max_class_chars, LPDWORD values,
                         LPDWORD max_value_name_chars, LPDWORD max_value_bytes, LPDWORD security_descriptor_bytes,
                         FILETIME* last_write);

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR value_name);
// Fails with ERROR_ACCESS_DENIED on a key that has subkeys; an empty name deletes `key` itself.
LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR sub_key);
// Deletes `sub_key` with everything below it; a null sub_key empties `key` (values and subkeys).
LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR sub_key);

LSTATUS RegOverridePredefKey(HKEY predefined, HKEY new_key);
