/*
 * Compares the text TEventName builds from a prefix, tick, process id and address with what
 * KxFormat gives for the same values, using three prefixes.
 */
#include "transport/event_name.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "kx/format.h"

namespace {

struct NameCase {
  uint64_t tick;
  uint32_t pid;
  // The table holds addresses wider than 32 bits, so this type must be 64 bits wide or the braced
  // values fail to compile as narrowing.
  uintptr_t address;
};

// The names must stay the text the general formatter gives, digit for digit.
TEST(EventNameTest, SameTextAsTheFormatter) {
  constexpr uint64_t kMaxTick = std::numeric_limits<uint64_t>::max();
  constexpr uint32_t kMaxPid = std::numeric_limits<uint32_t>::max();
  constexpr uintptr_t kMaxAddress = std::numeric_limits<uintptr_t>::max();
  // The rows sit on the edges where the digit count changes: 9 and 10 in decimal, 0xF and 0x10 in
  // hexadecimal, then the largest value of each type.
  const NameCase cases[] = {
      {0, 0, 0},
      {1, 1, 1},
      {9, 10, 0xF},
      {10, 99, 0x10},
      {1234567890123ull, 4242, 0x7FFD12345678ABCDull},
      {kMaxTick - 1, kMaxPid - 1, 0xA0B0C0D0E0F00001ull},
      {kMaxTick, kMaxPid, kMaxAddress},
  };
  for (const NameCase& c : cases) {
    const auto* address = reinterpret_cast<const void*>(c.address);
    // Variadic arguments are not converted to match the format, so the types must be exactly those
    // %llu and %u expect.
    const auto tick = static_cast<unsigned long long>(c.tick);
    const auto pid = static_cast<unsigned>(c.pid);
    SCOPED_TRACE(testing::Message() << c.tick << " " << c.pid << " " << c.address);
    const std::u16string general = KxFormat(u"_KxQuillonGeneralThread_%llu_%u_%p", tick, pid, address);
    const TEventName named(u"_KxQuillonGeneralThread_", c.tick, c.pid, address);
    EXPECT_EQ(std::u16string(named.c_str()), general);
    // Comparing through c_str() stops at the first null character, so the stored length is checked
    // separately.
    EXPECT_EQ(named.size(), general.size());
    EXPECT_EQ(std::u16string(TEventName(u"_KxQuillonGTerminitionThread_", c.tick, c.pid, address).c_str()),
              KxFormat(u"_KxQuillonGTerminitionThread_%llu_%u_%p", tick, pid, address));
    EXPECT_EQ(std::u16string(TEventName(u"", c.tick, c.pid, address).c_str()),
              KxFormat(u"%llu_%u_%p", tick, pid, address));
  }
}

}  // namespace
