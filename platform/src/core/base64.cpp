// The process's one Base64 coder; callers choose the separator between lines of 76 characters.
#include "kx/base64.h"

namespace {

// Converts between bytes and Base64 text in UTF-16, with an optional separator between full lines.
// Encoding takes three bytes at a time and indexes this alphabet; decoding strips the separators,
// then maps characters back through SextetOf. The decoder is strict: it accepts no stray
// whitespace or misplaced padding and delivers bytes only when the whole text is valid.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Returns the 6-bit value of a character, or -1 for anything outside the alphabet, "=" included.
int SextetOf(char16_t c) {
  if (c >= u'A' && c <= u'Z') return c - u'A';
  if (c >= u'a' && c <= u'z') return c - u'a' + 26;
  if (c >= u'0' && c <= u'9') return c - u'0' + 52;
  if (c == u'+') return 62;
  if (c == u'/') return 63;
  return -1;
}

}  // namespace

std::u16string KxBase64Encode(const BYTE* bytes, size_t count, std::u16string_view lineSeparator) {
  // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 = 2 groups, thus 8 characters.
  const size_t characters = (count + 2) / 3 * 4;
  std::u16string text;
  text.reserve(characters + characters / kKxBase64LineLength * lineSeparator.size());
  size_t lineFill = 0;
  for (size_t i = 0; i < count; i += 3) {
    // The separator is written when another group follows, so the text does not end with one.
    if (lineFill == kKxBase64LineLength && !lineSeparator.empty()) {
      text.append(lineSeparator);
      lineFill = 0;
    }
    const size_t take = count - i < 3 ? count - i : 3;
    uint32_t bits = static_cast<uint32_t>(bytes[i]) << 16;
    if (take > 1) bits |= static_cast<uint32_t>(bytes[i + 1]) << 8;
    if (take > 2) bits |= bytes[i + 2];
    // A group of n bytes has n + 1 symbols, then padding. The single byte 0x4D gives the sextets
    // 19 and 16, hence "TQ==".
    for (size_t k = 0; k < 4; ++k)
      text.push_back(k <= take ? static_cast<char16_t>(kAlphabet[(bits >> (18 - 6 * k)) & 0x3F]) : u'=');
    lineFill += 4;
  }
  return text;
}

KxBase64Status KxBase64Decode(std::u16string_view text, std::u16string_view lineSeparator, std::vector<BYTE>& bytes) {
  bytes.clear();
  // The groups first: every separator must stand exactly at the end of a full line.
  std::u16string groups;
  groups.reserve(text.size());
  size_t lineFill = 0;
  for (size_t i = 0; i < text.size();) {
    // A separator elsewhere stays in the groups and is judged as ordinary characters. One after a
    // full last line is skipped too, and a text without separators is accepted.
    if (lineFill == kKxBase64LineLength && !lineSeparator.empty() && text.substr(i, lineSeparator.size()) == lineSeparator) {
      i += lineSeparator.size();
      lineFill = 0;
      continue;
    }
    groups.push_back(text[i]);
    ++i;
    ++lineFill;
  }
  const size_t n = groups.size();
  if (n == 0) return KxBase64Status::Ok;
  if (n % 4 != 0) return KxBase64Status::InvalidLength;
  // Only the last group may carry padding: "xx==" gives one byte, "xxx=" two.
  size_t lastBytes = 3;
  if (groups[n - 2] == u'=')
    lastBytes = 1;
  else if (groups[n - 1] == u'=')
    lastBytes = 2;
  std::vector<BYTE> out;
  out.reserve(n / 4 * 3);
  for (size_t i = 0; i < n; i += 4) {
    // Groups before the last must give three bytes, so padding inside the text fails in SextetOf.
    const size_t produced = i + 4 == n ? lastBytes : 3;
    uint32_t bits = 0;
    for (size_t k = 0; k < 4; ++k) {
      int sextet = 0;
      if (k <= produced) {
        sextet = SextetOf(groups[i + k]);
        if (sextet < 0) return KxBase64Status::InvalidCharacter;
      } else if (groups[i + k] != u'=') {
        return KxBase64Status::InvalidCharacter;
      }
      bits = (bits << 6) | static_cast<uint32_t>(sextet);
    }
    out.push_back(static_cast<BYTE>(bits >> 16));
    if (produced > 1) out.push_back(static_cast<BYTE>(bits >> 8));
    if (produced > 2) out.push_back(static_cast<BYTE>(bits));
  }
  // The output is replaced at the very end, so a failed decode leaves it empty.
  bytes.swap(out);
  return KxBase64Status::Ok;
}
