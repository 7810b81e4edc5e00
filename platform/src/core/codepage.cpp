// UTF-8 <-> UTF-16 conversion behind MultiByteToWideChar/WideCharToMultiByte and the C++ helpers.
#include "kx/codepage.h"
#include "kx/cpinfo.h"

#include <algorithm>
#include <cstring>

#include "kx/hresult.h"
#include "kx/lasterror.h"
#include "kx/text.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsUtf8CodePage(UINT cp) { return cp == CP_ACP || cp == CP_OEMCP || cp == CP_THREAD_ACP || cp == CP_UTF8; }

// Decodes one code point at s[i..n); on an invalid sequence consumes its maximal valid prefix
// (at least one byte) and reports it, as Unicode's "maximal subpart" practice says.
char32_t DecodeUtf8(const unsigned char* s, size_t n, size_t& i, bool& invalid) {
  // Example: E2 82 AC starts with cp = 2, becomes 0x82 after the second byte and 0x20AC after the
  // third.
  unsigned char b = s[i++];
  invalid = false;
  if (b < 0x80) return b;
  int extra;
  char32_t cp;
  // The allowed range of the next byte. The narrower limits below apply to the second byte alone:
  // they shut out overlong forms after E0 and F0, and values above 0x10FFFF after F4.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    extra = 1;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    extra = 2;
    cp = b & 0x0F;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;  // no encoded surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    extra = 3;
    cp = b & 0x07;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    // Stray continuation bytes, C0 and C1 (which could only start overlong forms) and F5 upwards
    // cannot start a sequence.
    invalid = true;
    return kReplacement;
  }
  for (int k = 0; k < extra; ++k) {
    // The offending byte is not consumed, so it is decoded afresh by the next call: E2 82 41 gives
    // one U+FFFD and then 'A'.
    if (i >= n || s[i] < lo || s[i] > hi) {
      invalid = true;
      return kReplacement;
    }
    cp = (cp << 6) | (s[i++] & 0x3F);
    lo = 0x80;
    hi = 0xBF;
  }
  return cp;
}

// Reads one code point from UTF-16; a lone surrogate is reported invalid.
char32_t DecodeUtf16(const char16_t* s, size_t n, size_t& i, bool& invalid) {
  char16_t c = s[i++];
  invalid = false;
  if (!KxIsHighSurrogate(c) && !KxIsLowSurrogate(c)) return c;
  // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. When the next unit does not complete
  // a pair it is left unread, so an ordinary character after a lone surrogate is not lost.
  if (i < n && KxIsSurrogatePair(c, s[i]))
    return 0x10000 + ((char32_t(c) - 0xD800) << 10) + (s[i++] - 0xDC00);
  invalid = true;
  return kReplacement;
}

int EncodeUtf16(char32_t cp, char16_t out[2]) {
  if (cp < 0x10000) {
    out[0] = static_cast<char16_t>(cp);
    return 1;
  }
  // The 20 bits left after the subtraction are split in halves: 0x1F600 becomes 0xF600, which
  // gives 0x3D and 0x200, so D83D DE00.
  cp -= 0x10000;
  out[0] = static_cast<char16_t>(0xD800 + (cp >> 10));
  out[1] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  return 2;
}

int EncodeUtf8(char32_t cp, char out[4]) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  // Surrogate values are not checked for here; the decoder has already turned lone ones into
  // U+FFFD. Example: 0x20AC becomes E2 82 AC.
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

// Converts all of the input; a dest_size of 0 only measures.
template <class In, class OutUnit, class Decode, class Encode>
int Convert(const In* s, size_t n, bool strict, OutUnit* dest, size_t dest_size, Decode decode, Encode encode) {
  // Counts output units in both modes, so a measuring call returns the size that the writing call
  // needs.
  size_t written = 0;
  size_t i = 0;
  while (i < n) {
    bool invalid = false;
    char32_t cp = decode(s, n, i, invalid);
    // Without strict, the decoder's U+FFFD goes into the output in place of the bad sequence.
    if (invalid && strict) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
    OutUnit units[4];
    int count = encode(cp, units);
    if (dest_size) {
      // The whole character is checked before any of it is written, so the buffer does not end in
      // half a character. Characters written before a failure stay in dest, although the result is
      // 0.
      if (written + count > dest_size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
      }
      for (int k = 0; k < count; ++k) dest[written + k] = units[k];
    }
    written += count;
    // The result is an int, so a longer output cannot be reported.
    if (written > 0x7FFFFFFF) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
  }
  return static_cast<int>(written);
}

}  // namespace

int MultiByteToWideChar(UINT code_page, DWORD flags, LPCCH source, int source_bytes, LPWSTR dest, int dest_units) {
  // An input length of 0 is refused, so a result of 0 from Convert means failure here.
  if (!IsUtf8CodePage(code_page) || (flags & ~MB_ERR_INVALID_CHARS) || !source || source_bytes == 0 ||
      source_bytes < -1 || dest_units < 0 || (dest_units > 0 && !dest)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // With -1 the terminator is converted and counted too: "abc" gives 4. With an explicit length no
  // terminator is added.
  size_t n = source_bytes == -1 ? std::strlen(source) + 1 : static_cast<size_t>(source_bytes);
  return Convert(reinterpret_cast<const unsigned char*>(source), n, (flags & MB_ERR_INVALID_CHARS) != 0, dest,
                 static_cast<size_t>(dest_units), DecodeUtf8, EncodeUtf16);
}

int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR source, int source_units, LPSTR dest, int dest_bytes,
                        LPCCH default_char, LPBOOL used_default_char) {
  // Passing either of the default-character arguments makes the call fail; unencodable input
  // becomes U+FFFD or, with the strict flag, an error.
  if (!IsUtf8CodePage(code_page) || (flags & ~WC_ERR_INVALID_CHARS) || !source || source_units == 0 ||
      source_units < -1 || dest_bytes < 0 || (dest_bytes > 0 && !dest) || default_char || used_default_char) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t n = 0;
  if (source_units == -1) {
    while (source[n]) ++n;
    ++n;
  } else {
    n = static_cast<size_t>(source_units);
  }
  return Convert(source, n, (flags & WC_ERR_INVALID_CHARS) != 0, dest, static_cast<size_t>(dest_bytes), DecodeUtf16,
                 EncodeUtf8);
}

namespace {

// The end of the run of ASCII units that starts at `from`.
template <class Unit>
size_t AsciiRunEnd(const Unit* units, size_t from, size_t size) {
  while (from < size && units[from] < 0x80) ++from;
  return from;
}

}  // namespace

// Appends to what out already holds. Lone surrogates become U+FFFD without any report, and each
// round consumes at least one unit, so the loop ends.
void KxAppendUtf8(std::string& out, std::u16string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    // ASCII, most of every text, is its own UTF-8: a run of it is copied in one step.
    const size_t run = AsciiRunEnd(text.data(), i, text.size());
    if (run > i) {
      const size_t at = out.size();
      out.resize(at + (run - i));
      std::copy(text.data() + i, text.data() + run, out.data() + at);
      i = run;
      continue;
    }
    bool invalid;
    char units[4];
    int count = EncodeUtf8(DecodeUtf16(text.data(), text.size(), i, invalid), units);
    out.append(units, count);
  }
}

std::string KxToUtf8(std::u16string_view text) {
  std::string out;
  // Exact for ASCII and a lower bound otherwise, since one unit can need up to three bytes.
  out.reserve(text.size());
  KxAppendUtf8(out, text);
  return out;
}

std::u16string KxFromUtf8(std::string_view text) {
  std::u16string out;
  // Enough for any input: no UTF-8 sequence gives more UTF-16 units than it has bytes.
  out.reserve(text.size());
  // The bytes must be unsigned: where char is signed, bytes from 0x80 up would be negative and
  // pass the ASCII test.
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t i = 0;
  while (i < text.size()) {
    const size_t run = AsciiRunEnd(s, i, text.size());
    if (run > i) {
      const size_t at = out.size();
      out.resize(at + (run - i));
      std::copy(s + i, s + run, out.data() + at);
      i = run;
      continue;
    }
    bool invalid;
    char16_t units[2];
    int count = EncodeUtf16(DecodeUtf8(s, text.size(), i, invalid), units);
    out.append(units, count);
  }
  return out;
}

BOOL GetCPInfo(UINT code_page, LPCPINFO info) {
  if (!info || !IsUtf8CodePage(code_page)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *info = CPINFO{};
  info->MaxCharSize = 4;
  info->DefaultChar[0] = '?';
  return TRUE;
}
