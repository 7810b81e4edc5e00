// Conversions between 8-bit text and UTF-16. The "ANSI" code page is UTF-8 on this platform:
// CP_ACP, CP_OEMCP, CP_THREAD_ACP and CP_UTF8 all mean UTF-8; other code pages fail with
// ERROR_INVALID_PARAMETER.
#pragma once

#include <string>
#include <string_view>

#include "kx/types.h"

typedef const char* LPCCH;
typedef BOOL* LPBOOL;

#define CP_ACP 0u
#define CP_OEMCP 1u
#define CP_THREAD_ACP 3u
#define CP_UTF8 65001u

#define MB_ERR_INVALID_CHARS 0x00000008u
#define WC_ERR_INVALID_CHARS 0x00000080u

// Documented semantics: a length of -1 means zero-terminated, and the terminator is then part of
// the count; an output size of 0 asks for the size needed. Too small an output fails with
// ERROR_INSUFFICIENT_BUFFER (returns 0). Invalid input (bad UTF-8; lone surrogates in UTF-16)
// becomes U+FFFD, or fails with ERROR_NO_UNICODE_TRANSLATION under MB_ERR_INVALID_CHARS /
// WC_ERR_INVALID_CHARS. For UTF-8, default_char and used_default_char must be null.
int MultiByteToWideChar(UINT code_page, DWORD flags, LPCCH source, int source_bytes, LPWSTR dest, int dest_units);
int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR source, int source_units, LPSTR dest, int dest_bytes,
                        LPCCH default_char, LPBOOL used_default_char);

// The code page's character sizes. Every code page named above is UTF-8: MaxCharSize 4, the
// default character "?", no lead-byte ranges. Other code pages fail with ERROR_INVALID_PARAMETER.
#define MAX_DEFAULTCHAR 2
#define MAX_LEADBYTES 12
struct CPINFO {
  UINT MaxCharSize;
  BYTE DefaultChar[MAX_DEFAULTCHAR];
  BYTE LeadByte[MAX_LEADBYTES];
};
typedef CPINFO* LPCPINFO;
BOOL GetCPInfo(UINT code_page, LPCPINFO info);

// Lenient conversions (invalid input becomes U+FFFD).
std::string KxToUtf8(std::u16string_view text);
// The same, appended to `out`.
void KxAppendUtf8(std::string& out, std::u16string_view text);
std::u16string KxFromUtf8(std::string_view text);
