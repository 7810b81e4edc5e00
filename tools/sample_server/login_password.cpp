/*
 * Turns the password text of a login record back into the password's bytes. Text without the
 * prefix is returned as it is; otherwise each number is checked and decoded in turn, and one bad
 * number rejects the whole text.
 */
#include "login_password.h"

#include "kx/shared_keys.h"

namespace kxsample {

namespace {

constexpr std::string_view kPrefix = "OBFUSCATED";
constexpr size_t kKeyLength = sizeof kStoredPasswordScramblerKey - 1;

}  // namespace

std::optional<std::string> ReadLoginPassword(std::string_view text) {
  if (text.substr(0, kPrefix.size()) != kPrefix) return std::string(text);
  text.remove_prefix(kPrefix.size());
  if (text.empty()) return std::nullopt;  // the scrambler never writes the bare prefix
  std::string bytes;
  while (!text.empty()) {
    const size_t end = text.find('!');
    // At most three digits, enough for the largest sum, 255 + 255 = 510.
    if (end == std::string_view::npos || end == 0 || end > 3) return std::nullopt;
    int value = 0;
    for (const char c : text.substr(0, end)) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    // The count of bytes decoded so far picks the key character.
    const int key = static_cast<unsigned char>(kStoredPasswordScramblerKey[bytes.size() % kKeyLength]);
    const int byte = value - key;
    if (byte < 0 || byte > 255) return std::nullopt;
    bytes += static_cast<char>(byte);
    text.remove_prefix(end + 1);
  }
  return bytes;
}

}  // namespace kxsample
