// Data protection for the current user: CryptProtectData seals bytes so that only the same user
// on the same platform root can unseal them with CryptUnprotectData. Here a blob is AES-256-GCM
// under a per-user key kept in the platform root ("protect/<user>.key": 32 random bytes, created
// once, mode 0600); the description travels in the blob and, with the optional entropy, is
// authenticated with it. A key file that others may read, that is not the user's own regular
// file, or that has the wrong size is refused, never used.
#pragma once

#include <string>

#include "kx/hresult.h"
#include "kx/types.h"

struct DATA_BLOB {
  DWORD cbData;
  BYTE* pbData;
};

struct CRYPTPROTECT_PROMPTSTRUCT {
  DWORD cbSize;
  DWORD dwPromptFlags;
  HWND hwndApp;
  LPCWSTR szPrompt;
};

#define CRYPTPROTECT_UI_FORBIDDEN 0x1u
#define CRYPTPROTECT_LOCAL_MACHINE 0x4u

// The last error of a blob that is damaged, was sealed with another key or other entropy, or is no blob.
#define NTE_BAD_DATA KX_HR(0x80090005)

// Both return FALSE with the last error set: ERROR_INVALID_PARAMETER (null or inconsistent
// blobs), ERROR_INVALID_FLAGS, ERROR_NOT_SUPPORTED (machine-wide protection or a prompt: there is
// no interface to show one), ERROR_ACCESS_DENIED / ERROR_INVALID_DATA (the key file is unsafe or
// damaged), NTE_BAD_DATA (unprotect of a blob that does not open). On success `out` receives a
// LocalAlloc'ed buffer the caller frees with LocalFree; so does `description` of
// CryptUnprotectData when asked for (a null pointer skips it).
BOOL CryptProtectData(const DATA_BLOB* in, LPCWSTR description, const DATA_BLOB* entropy, void* reserved,
                      CRYPTPROTECT_PROMPTSTRUCT* prompt, DWORD flags, DATA_BLOB* out);
BOOL CryptUnprotectData(const DATA_BLOB* in, LPWSTR* description, const DATA_BLOB* entropy, void* reserved,
                        CRYPTPROTECT_PROMPTSTRUCT* prompt, DWORD flags, DATA_BLOB* out);

// The host path of the current user's key file (it need not exist yet). For tests and tools.
std::string KxDataProtectionKeyPath();
