/*
 * Parses a text made of a fixed prefix and decimal numbers that each end in "!", then undoes the
 * scrambling by subtracting a repeating key. Both public functions go through the one parser, so
 * they accept the same texts; one hands out the raw numbers, the other the bytes.
 */
#include "password_decoder.h"


#include "kx/shared_keys.h"

namespace {

constexpr std::u16string_view kPrefix = u"OBFUSCATED";
// sizeof also counts the literal's closing NUL, which must not take a turn in the key cycle.
constexpr size_t kKeyLength = sizeof(kStoredPasswordScramblerKey) - 1;

// The numbers, or nothing for a malformed text.
std::optional<std::vector<unsigned>> Numbers(const std::u16string& text) {
  if (text.compare(0, kPrefix.size(), kPrefix) != 0) return std::nullopt;
  std::vector<unsigned> numbers;
  size_t i = kPrefix.size();
  while (i < text.size()) {
    unsigned value = 0;
    size_t digits = 0;
    // Four digits at most keep value below 10000; a fifth digit then fails the "!" check.
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9' && digits < 4; ++i, ++digits)
      value = value * 10 + (text[i] - u'0');
    if (digits == 0 || i >= text.size() || text[i] != u'!') return std::nullopt;
    ++i;
    numbers.push_back(value);
  }
  return numbers;
}

}  // namespace

std::vector<unsigned> ObfuscatedNumbers(const std::u16string& text) {
  return Numbers(text).value_or(std::vector<unsigned>{});
}

std::optional<std::string> DecodeObfuscatedPassword(const std::u16string& text) {
  const auto numbers = Numbers(text);
  if (!numbers) return std::nullopt;
  std::string bytes;
  for (size_t i = 0; i < numbers->size(); ++i) {
    const unsigned key = static_cast<unsigned char>(kStoredPasswordScramblerKey[i % kKeyLength]);
    const unsigned number = (*numbers)[i];
    // Testing number < key first keeps the unsigned subtraction from wrapping. With key 75, 172
    // gives 97, the letter a.
    if (number < key || number - key > 255) return std::nullopt;
    bytes += static_cast<char>(number - key);
  }
  return bytes;
}
