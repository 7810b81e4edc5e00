#include "byte_scrambler.h"

#include <cstring>
#include <new>

#include "kx/clock.h"
#include "kx/shared_keys.h"

namespace Global {
namespace {

// Seconds since 1970 from the platform clock, as a 32-bit number; 0 becomes 1.
unsigned CurrentSeed() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const uint64_t value = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  constexpr uint64_t kUnixEpoch = 116444736000000000ull;
  const uint64_t seconds = value >= kUnixEpoch ? (value - kUnixEpoch) / 10000000u : 0;
  const unsigned seed = static_cast<unsigned>(seconds & 0xFFFFFFFFu);
  return seed ? seed : 1;
}

}  // namespace

unsigned char ScrambleByte(unsigned char byte, unsigned& state) {
  for (int bit = 7; bit >= 0; --bit) {
    if (state & 1u) {
      state = (state >> 1) ^ kByteScramblerFeedbackMask;
      byte ^= static_cast<unsigned char>(1u << bit);
    } else {
      state >>= 1;
    }
  }
  return byte;
}

std::unique_ptr<char[]> ScrambleBytes(const char* input, int length) {
  if (length < -1) return nullptr;
  size_t count = 0;
  if (input) count = length == -1 ? std::strlen(input) : static_cast<size_t>(length);
  if (count > (static_cast<size_t>(0x7FFFFFFF) - 10) / 2) return nullptr;
  std::unique_ptr<char[]> text(new (std::nothrow) char[2 * count + 10]);
  if (!text) return nullptr;
  static const char kDigits[] = "0123456789abcdef";
  char* out = text.get();
  auto put = [&out](unsigned char byte) {
    *out++ = kDigits[byte >> 4];
    *out++ = kDigits[byte & 0x0F];
  };
  unsigned state = CurrentSeed();
  for (int shift = 24; shift >= 0; shift -= 8) put(static_cast<unsigned char>(state >> shift));
  for (size_t i = 0; i < count; ++i) put(ScrambleByte(static_cast<unsigned char>(input[i]), state));
  if (input && count == 0) *out++ = 'e';
  *out = 0;
  return text;
}

}  // namespace Global
