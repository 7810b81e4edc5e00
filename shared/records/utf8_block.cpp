#include "records/utf8_block.h"

#include <cstdint>

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The length of the sequence a lead byte begins and the range its second byte must lie in (which
// refuses overlong forms, surrogates and values past U+10FFFF); 0 for a byte that begins none.
int SequenceLength(unsigned char lead, unsigned char& low, unsigned char& high) {
  low = 0x80;
  high = 0xBF;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
    return 4;
  }
  return 0;
}

}  // namespace

Utf8BlockResult DecodeUtf8Block(const unsigned char* bytes, size_t count, bool final, char16_t* units,
                                int* offsets) {
  Utf8BlockResult result;
  size_t at = 0;
  while (at < count) {
    const unsigned char lead = bytes[at];
    unsigned char low = 0;
    unsigned char high = 0;
    const int length = SequenceLength(lead, low, high);
    if (length == 1) {
      offsets[result.units] = static_cast<int>(at);
      units[result.units++] = lead;
      ++at;
      continue;
    }
    // How many bytes of the sequence are present and valid.
    size_t valid = length > 0 ? 1 : 0;
    while (valid > 0 && valid < static_cast<size_t>(length) && at + valid < count) {
      const unsigned char b = bytes[at + valid];
      const bool ok = valid == 1 ? b >= low && b <= high : IsContinuation(b);
      if (!ok) break;
      ++valid;
    }
    if (valid > 0 && valid < static_cast<size_t>(length) && at + valid == count && !final) break;  // the rest comes next
    offsets[result.units] = static_cast<int>(at);
    if (valid == 0 || valid < static_cast<size_t>(length)) {
      units[result.units++] = kReplacement;
      ++at;
      continue;
    }
    uint32_t code = lead & (0xFF >> (length + 1));
    for (int i = 1; i < length; ++i) code = (code << 6) | (bytes[at + i] & 0x3F);
    if (code >= 0x10000) {
      code -= 0x10000;
      units[result.units++] = static_cast<char16_t>(0xD800 + (code >> 10));
      offsets[result.units] = static_cast<int>(at);
      units[result.units++] = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      units[result.units++] = static_cast<char16_t>(code);
    }
    at += static_cast<size_t>(length);
  }
  result.bytes = at;
  return result;
}
