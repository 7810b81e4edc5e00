/*
 * Checks the text that Global::ScrambleBytes makes of a byte buffer: eight hexadecimal digits for
 * the seed, then two for each scrambled byte. The seed comes from the test clock, so ClockAt has
 * to run before a scramble whose text is to be predicted. Expected texts come from Reference,
 * which repeats the algorithm bit by bit, while ReadBack goes the other way with
 * Global::ScrambleByte and the seed found in the text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kx/clock.h"
#include "kx/shared_keys.h"
#include "runtime/protect/byte_scrambler.h"

namespace {

// Puts the test clock at `seconds` after 1970-01-01 00:00:00 UTC.
void ClockAt(uint64_t seconds) {
  KxInstallTestClock();
  // A FILETIME counts 100-nanosecond ticks from 1601, so the constant moves the origin to 1970 and
  // each second adds 10,000,000 ticks.
  const uint64_t file_time = 116444736000000000ull + seconds * 10000000ull;
  FILETIME value{static_cast<DWORD>(file_time), static_cast<DWORD>(file_time >> 32)};
  SYSTEMTIME utc;
  // A failed ASSERT leaves only this helper; the calling test goes on.
  ASSERT_TRUE(FileTimeToSystemTime(&value, &utc));
  ASSERT_TRUE(KxSetTestClockSystemTime(&utc));
}

// The scrambler written out from its description, bit by bit, as a reference.
std::string Reference(uint32_t seed, const std::string& input, bool given) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%08x", seed);
  std::string text = digits;
  uint32_t state = seed;
  for (unsigned char byte : input) {
    unsigned char out = 0;
    for (int bit = 7; bit >= 0; --bit) {
      // The low bit is taken before the shift because it decides two things: whether the feedback
      // mask is applied and whether this data bit is flipped. A state of 0 would stay 0 and flip
      // nothing.
      const bool low = state & 1u;
      state = low ? (state >> 1) ^ kByteScramblerFeedbackMask : state >> 1;
      const unsigned char original = (byte >> bit) & 1u;
      out |= static_cast<unsigned char>((low ? original ^ 1u : original) << bit);
    }
    std::snprintf(digits, sizeof digits, "%02x", out);
    text += digits;
  }
  // The 'e' tells an empty input from a null one, which yields the seed alone.
  if (given && input.empty()) text += 'e';
  return text;
}

// Reads a scrambled text back by running the generator from its seed.
std::string ReadBack(const std::string& text) {
  unsigned state = static_cast<unsigned>(std::stoul(text.substr(0, 8), nullptr, 16));
  std::string bytes;
  // Flipping bits twice restores them, so the scrambling step also unscrambles, with the state
  // carried from pair to pair. A single character left at the end, such as the 'e', is not read as
  // a byte.
  for (size_t i = 8; i + 1 < text.size(); i += 2)
    bytes += static_cast<char>(Global::ScrambleByte(static_cast<unsigned char>(std::stoi(text.substr(i, 2), nullptr, 16)), state));
  return bytes;
}

TEST(ByteScrambler, TextsAndLengths) {
  ClockAt(1394201109);  // 2014-03-07 14:05:09 UTC
  const uint32_t seed = 1394201109;
  struct Case {
    const char* input;
    int length;
    std::string expected;
  };
  // The explicit length keeps the bytes after the embedded zero.
  const std::string binary("a\0b\xff", 4);
  const Case cases[] = {
      {"abc", -1, Reference(seed, "abc", true)},
      {"abcdef", 3, Reference(seed, "abc", true)},
      {binary.data(), 4, Reference(seed, binary, true)},  // a zero byte inside, counted by length
      {"", -1, Reference(seed, "", true)},
      {"abc", 0, Reference(seed, "", true)},
      {nullptr, -1, Reference(seed, "", false)},
      {nullptr, 5, Reference(seed, "", false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    std::unique_ptr<char[]> text = Global::ScrambleBytes(c.input, c.length);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text.get()), c.expected);
  }
  // Eight seed digits plus the 'e' make 9; five bytes make 8 + 2 * 5 = 18.
  EXPECT_EQ(std::strlen(Global::ScrambleBytes("", -1).get()), 9u);
  EXPECT_EQ(std::strlen(Global::ScrambleBytes(nullptr, -1).get()), 8u);
  EXPECT_EQ(std::strlen(Global::ScrambleBytes("12345", -1).get()), 18u);
  EXPECT_EQ(std::string(Global::ScrambleBytes(nullptr, -1).get()), "5319d215");  // the seed, high byte first
  EXPECT_EQ(Global::ScrambleBytes("abc", -2), nullptr);
}

TEST(ByteScrambler, ReadsBackFromItsSeed) {
  ClockAt(1700000000);
  // The last literal is split because the 'e' would otherwise be taken as a further digit of the
  // \x9f escape.
  const std::string inputs[] = {"p", "password", std::string(200, '\xA5'), "gr\xc3\xbc\xc3\x9f" "e"};
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input);
    std::unique_ptr<char[]> text = Global::ScrambleBytes(input.data(), static_cast<int>(input.size()));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(ReadBack(text.get()), input);
    EXPECT_EQ(std::string(text.get()).find(input), std::string::npos);
  }
}

TEST(ByteScrambler, SeedFollowsTheClock) {
  ClockAt(1700000000);
  const std::string first = Global::ScrambleBytes("same", -1).get();
  KxAdvanceTestClock(1000);
  const std::string second = Global::ScrambleBytes("same", -1).get();
  EXPECT_NE(first, second);
  // Each text carries its own seed, so both read back to the same bytes although they differ.
  EXPECT_EQ(ReadBack(first), ReadBack(second));
  ClockAt(0);  // a seed of 0 would never change the bytes: it becomes 1
  EXPECT_EQ(std::string(Global::ScrambleBytes("a", -1).get()), Reference(1, "a", true));
  ClockAt(0x100000000ull + 5);  // seconds past 32 bits keep their low 32 bits
  EXPECT_EQ(std::string(Global::ScrambleBytes(nullptr, -1).get()), "00000005");
}

}  // namespace
