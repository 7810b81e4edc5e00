// Small text helpers of the transport.
#pragma once

#include <string>
#include <string_view>

// Every "<\n>" marker becomes CR LF (ReplaceNewLine); every "</n>" marker likewise
// (ReplaceNewLine2); ReplaceTitleAndNewLines does both. Error texts pass through these so that a
// message can carry line breaks as markers.
std::u16string ReplaceNewLine(std::u16string_view text);
std::u16string ReplaceNewLine2(std::u16string_view text);
std::u16string ReplaceTitleAndNewLines(std::u16string_view text);
// ReplaceTitleAndNewLines on the format, then printf-style formatting with the platform's rules
// (%s a UTF-16 string, %S an 8-bit one, %d a 32-bit int).
std::u16string ReplaceTitleAndFormat(const char16_t* format, ...);

// Character codes 9 to 13 and 32.
inline bool IsBlankChar(char16_t c) { return c == u' ' || (c >= 9 && c <= 13); }
inline const char16_t* BoolToYN(bool flag) { return flag ? u"Y" : u"N"; }
inline const char16_t* TrueFalse(bool flag) { return flag ? u"True" : u"False"; }
// The text without blank characters (IsBlankChar) at either end.
inline std::u16string_view TrimBlanks(std::u16string_view text) {
  while (!text.empty() && IsBlankChar(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlankChar(text.back())) text.remove_suffix(1);
  return text;
}
inline int MinInt(int a, int b) { return a < b ? a : b; }

// The 1-based position of part in text, 0 when absent (also for an empty part). The ANSI code
// page is UTF-8, so there are no double-byte characters to step over; positions count UTF-16 units.
int PosAnsi(std::u16string_view part, std::u16string_view text);
// The text lower-cased by the system's rules for file names.
std::u16string LowerCaseFileName(std::u16string_view text);
