#include "support/settings_password.h"

#include "kx/codepage.h"
#include "kx/shared_keys.h"

namespace {

constexpr size_t kKeyLength = 20;

// The key byte combined with the byte at 0-based index i of a text of length bytes; 0 for none.
unsigned KeyByteAt(size_t index, size_t length) {
  const size_t position = index + 1;
  if (position >= length) return 0;  // the last byte stays
  const size_t k = position % kKeyLength;
  return k == 0 ? 0u : static_cast<unsigned char>(kStoredPasswordScramblerKey[k - 1]);
}

}  // namespace

std::u16string ScrambleStoredPassword(std::u16string_view password) {
  const std::string bytes = KxToUtf8(password);
  std::u16string out(bytes.size(), u'\0');
  for (size_t i = 0; i < bytes.size(); ++i)
    out[i] = static_cast<char16_t>((static_cast<unsigned char>(bytes[i]) + KeyByteAt(i, bytes.size())) & 0xFFu);
  return out;
}

std::u16string UnscrambleStoredPassword(std::u16string_view scrambled) {
  std::string bytes(scrambled.size(), '\0');
  for (size_t i = 0; i < scrambled.size(); ++i) {
    if (scrambled[i] > 0xFF) return std::u16string(scrambled);
    bytes[i] = static_cast<char>((scrambled[i] + 256u - KeyByteAt(i, scrambled.size())) & 0xFFu);
  }
  return KxFromUtf8(bytes);
}
