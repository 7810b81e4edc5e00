// printf-style formatting of UTF-16 text with the designed platform's rules, never the host's:
//   %s  UTF-16 string (char16_t*; also %ls, %ws)   %S  8-bit UTF-8 string (char*; also %hs)
//   %c  UTF-16 unit (promoted int; also %lc)        %C  8-bit character (also %hc)
//   %d %i %u %x %X %o   int; sizes: hh 8, h 16, l 32 (LONG/DWORD), ll / I64 / L 64, I32 32,
//                        I / z / t / j pointer-sized (64)
//   %e %E %f %F %g %G    double (an l or L size still reads a double)
//   %p   a pointer in full: 16 upper-case hex digits. A pointer-sized value cannot travel through
//        %lx (32 bits): print addresses with %p or use %I64x / %llx for 64-bit integers.
//   %%   a percent sign.
// Flags - + space # 0, width, precision, and * for either. A null %s/%S prints "(null)".
// %n and unknown conversions are refused: the call fails (returns -1, empty output).
#pragma once

#include <cstdarg>
#include <cwchar>
#include <string>

#include "kx/types.h"

// Writes at most count units including the terminator and always terminates when count > 0.
// Returns the length written, or -1 when the text (with its terminator) does not fit or the
// format is refused.
int swprintf(char16_t* buffer, size_t count, const char16_t* format, ...);
int vswprintf(char16_t* buffer, size_t count, const char16_t* format, va_list args);

// As the designed platform's _snwprintf, returns the length written or -1 when truncated; unlike
// it, a truncated text is still terminated (at buffer[count - 1]), never left open.
int _snwprintf(char16_t* buffer, size_t count, const char16_t* format, ...);
int _vsnwprintf(char16_t* buffer, size_t count, const char16_t* format, va_list args);

// The length the formatted text needs, without its terminator; -1 for a refused format.
int _vscwprintf(const char16_t* format, va_list args);
int _scwprintf(const char16_t* format, ...);

// The formatted text as a string; a refused format gives an empty string.
std::u16string KxFormat(const char16_t* format, ...);
std::u16string KxFormatV(const char16_t* format, va_list args);
