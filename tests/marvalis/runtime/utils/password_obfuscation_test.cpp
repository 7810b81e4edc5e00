// The login's password scrambler: its text form, the key positions, the inputs it refuses, and
// that the key is the one the transport keeps its stored passwords with.
#include <gtest/gtest.h>

#include <string>

#include "kx/codepage.h"
#include "kx/shared_keys.h"
#include "password_decoder.h"
#include "runtime/utils/password_obfuscation.h"
#include "support/settings_password.h"
#include "support/string_text.h"

namespace {

constexpr size_t kScramblerKeyLength = 20;

unsigned KeyAt(size_t index) { return static_cast<unsigned char>(kStoredPasswordScramblerKey[index % kScramblerKeyLength]); }

std::u16string Obfuscate(const std::u16string& password, HRESULT expected = S_OK) {
  CBstr result(u"left over");
  EXPECT_EQ(Global::ObfuscatePassword(result, password.c_str(), static_cast<int>(password.size())), expected);
  return kxtest::Text(result);
}

TEST(ObfuscatePassword, KeyIsTwentyPrintableCharacters) {
  ASSERT_EQ(std::char_traits<char>::length(kStoredPasswordScramblerKey), kScramblerKeyLength);
  for (size_t i = 0; i < kScramblerKeyLength; ++i) {
    EXPECT_GE(kStoredPasswordScramblerKey[i], 0x20) << i;
    EXPECT_LE(kStoredPasswordScramblerKey[i], 0x7E) << i;
  }
}

TEST(ObfuscatePassword, EveryByteBecomesItsSumWithTheKeyAndReadsBack) {
  const std::u16string passwords[] = {
      u"a",
      u"secret",
      u"P@ss w0rd!~",
      u"\u00e9t\u00e9",              // two-byte UTF-8
      u"\u20ac\U0001F600",           // three and four bytes
      std::u16string(45, u'x'),      // past the key's end twice
      std::u16string(u"a\0b", 3),    // the length counts, not the first NUL
  };
  for (const std::u16string& password : passwords) {
    const std::u16string text = Obfuscate(password);
    const std::string bytes = KxToUtf8(password);
    ASSERT_EQ(text.rfind(u"OBFUSCATED", 0), 0u);
    const std::vector<unsigned> numbers = ObfuscatedNumbers(text);
    ASSERT_EQ(numbers.size(), bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
      EXPECT_EQ(numbers[i], static_cast<unsigned char>(bytes[i]) + KeyAt(i)) << i;
      EXPECT_GE(numbers[i], 32u);
      EXPECT_LE(numbers[i], 381u);
    }
    EXPECT_EQ(DecodeObfuscatedPassword(text), bytes);
  }
}

TEST(ObfuscatePassword, KnownTexts) {
  // 'a' (97) + 'K' (75); 'b' (98) + 'x' (120); 'c' (99) + '7' (55).
  EXPECT_EQ(Obfuscate(u"a"), u"OBFUSCATED172!");
  EXPECT_EQ(Obfuscate(u"abc"), u"OBFUSCATED172!218!154!");
  // U+00E9 is C3 A9 in UTF-8: 195 + 75 and 169 + 120, both at least 128 plus the key character.
  EXPECT_EQ(Obfuscate(u"\u00e9"), u"OBFUSCATED270!289!");
}

TEST(ObfuscatePassword, TwentyFirstByteTakesTheFirstKeyCharacterAgain) {
  const std::u16string password(21, u'A');
  const std::vector<unsigned> numbers = ObfuscatedNumbers(Obfuscate(password));
  ASSERT_EQ(numbers.size(), 21u);
  EXPECT_EQ(numbers[20], numbers[0]);
  EXPECT_EQ(numbers[20], u'A' + KeyAt(0));
  EXPECT_EQ(numbers[19], u'A' + static_cast<unsigned char>(kStoredPasswordScramblerKey[19]));
}

TEST(ObfuscatePassword, EmptyPasswordGivesEmptyTextNotThePrefix) {
  CBstr result(u"left over");
  EXPECT_EQ(Global::ObfuscatePassword(result, u"ignored", 0), S_OK);
  EXPECT_TRUE(result.IsEmpty());
  EXPECT_EQ(Global::ObfuscatePassword(result, nullptr, 0), S_OK);
  EXPECT_TRUE(result.IsEmpty());
}

TEST(ObfuscatePassword, OnlyTheGivenLengthIsScrambled) {
  CBstr result;
  ASSERT_EQ(Global::ObfuscatePassword(result, u"abcdef", 3), S_OK);
  EXPECT_EQ(std::u16string(result.GetString()), u"OBFUSCATED172!218!154!");
}

TEST(ObfuscatePassword, RefusedInputLeavesAnEmptyResult) {
  struct Case {
    const char16_t* password;
    int length;
    HRESULT expected;
  };
  const Case cases[] = {
      {u"abc", -1, E_INVALIDARG},
      {u"abc", -20, E_INVALIDARG},
      {nullptr, 3, E_POINTER},
      {nullptr, -1, E_INVALIDARG},
  };
  for (const Case& c : cases) {
    CBstr result(u"left over");
    EXPECT_EQ(Global::ObfuscatePassword(result, c.password, c.length), c.expected) << c.length;
    EXPECT_TRUE(result.IsEmpty());
  }
}

// The transport adds the same key, modulo 256, to the stored password's bytes, but leaves the last
// byte and every twentieth one alone: wherever it combines a byte, its result is the login
// scrambler's number modulo 256.
TEST(ObfuscatePassword, AgreesWithTheTransportsStoredPasswordScrambler) {
  const std::u16string passwords[] = {
      u"proxy-pass",
      u"\u00fcber\u20ac",
      std::u16string(u"0123456789abcdefghijKLMNOPQRSTUVWXYZ!?"),  // crosses positions 20 and 21
  };
  for (const std::u16string& password : passwords) {
    const std::string bytes = KxToUtf8(password);
    const std::vector<unsigned> numbers = ObfuscatedNumbers(Obfuscate(password));
    const std::u16string stored = ScrambleStoredPassword(password);
    ASSERT_EQ(numbers.size(), bytes.size());
    ASSERT_EQ(stored.size(), bytes.size());
    size_t combined = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
      const bool transportCombines = i + 1 < bytes.size() && (i + 1) % kScramblerKeyLength != 0;
      if (transportCombines) {
        EXPECT_EQ(stored[i], numbers[i] % 256) << i;
        ++combined;
      } else {
        EXPECT_EQ(stored[i], static_cast<unsigned char>(bytes[i])) << i;
      }
    }
    EXPECT_GE(combined, bytes.size() - 2);
    EXPECT_EQ(UnscrambleStoredPassword(stored), password);
  }
}

}  // namespace
