/*
 * Turns text into numbers, tokens and UTF-8 bytes and back, and does narrow printf-style
 * formatting. Nothing is shared between calls: the tokenizer keeps its place in the caller's
 * position, which SplitToList feeds back into NextToken until the text is used up. Both UTF-8
 * conversions make the system call twice, first to learn the size and then to fill a buffer of
 * that size.
 */
#include "runtime/strings/string_helpers.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "kx/windows.h"

namespace NAuxiliary {

LONG StringToLong(const WCHAR* text) {
  if (!text || !*text) return 0;
  return wcstol(text, nullptr, 10);
}

int StringToInt(const WCHAR* text) { return static_cast<int>(StringToLong(text)); }

CBstr NextToken(int& position, const WCHAR* delimiter, const CBstr& text) {
  if (position < 0 || position >= text.GetLength()) return CBstr();
  int at = text.Find(delimiter, position);
  if (at < 0) {
    CBstr rest = text.Mid(position);
    position = text.GetLength();
    return rest;
  }
  CBstr piece = text.Mid(position, at - position);
  int delimiterLength = delimiter ? static_cast<int>(wcslen(delimiter)) : 0;
  position = at + (delimiterLength > 0 ? delimiterLength : 1);
  return piece;
}

void SplitToList(const CBstr& text, CBstrList& list, const WCHAR* delimiter) {
  int position = 0;
  // Empty pieces between delimiters are kept, but none is added after a trailing one: with "," the
  // text "a,,b" gives "a", "" and "b", while "a," gives only "a", because position is then 2, the
  // length.
  while (position < text.GetLength()) {
    int before = position;
    list.push_back(NextToken(position, delimiter, text));
    if (position == before) break;  // an empty delimiter would not advance
  }
}

void WideToUtf8(const WCHAR* text, char*& out) {
  if (!text) return;
  int needed = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return;
  char* bytes = new char[static_cast<size_t>(needed)];
  if (WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, needed, nullptr, nullptr) <= 0) {
    delete[] bytes;
    return;
  }
  out = bytes;
}

CBstr Utf8ToCString(const char* bytes) {
  if (!bytes) return CBstr();
  int needed = MultiByteToWideChar(CP_UTF8, 0, bytes, -1, nullptr, 0);
  if (needed <= 0) return CBstr();
  CBstr result;
  WCHAR* buffer = result.GetBuffer(needed);
  if (!buffer) return CBstr();
  if (MultiByteToWideChar(CP_UTF8, 0, bytes, -1, buffer, needed) <= 0) {
    result.ReleaseBuffer(0);
    return CBstr();
  }
  // needed counts the terminating zero, which is not part of the string's length.
  result.ReleaseBuffer(needed - 1);
  return result;
}

std::string FormatString(const char* format, ...) {
  if (!format) return std::string();
  std::vector<char> buffer(256);
  for (;;) {
    // Each pass needs a fresh va_list, since vsnprintf uses it up.
    va_list args;
    va_start(args, format);
    int written = std::vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    if (written < 0) return std::string();
    // vsnprintf returns the full length without the terminator, so 300 characters fail at 256 and
    // succeed at 512.
    if (static_cast<size_t>(written) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(written));
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace NAuxiliary
