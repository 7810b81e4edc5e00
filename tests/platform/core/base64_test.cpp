/*
 * Checks the Base64 coder in both directions: fixed vectors for padding, random data for line
 * breaks, and malformed text for the status codes. Encoder and decoder both take the line
 * separator from the caller and must be given the same one. Expected sizes are computed in the
 * test and not taken from the encoder. A failed decode must also leave the output empty, so the
 * tests fill it beforehand or reuse a filled one.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "kx/base64.h"

namespace {

using Bytes = std::vector<BYTE>;

// Keeps only the low byte of each unit, which is enough for the ASCII text shown in failure
// messages.
std::string Narrow(std::u16string_view text) { return std::string(text.begin(), text.end()); }

TEST(Base64Coder, EncodesPaddedGroups) {
  // 0x41 is 01000001; cut into six bits and filled with zeros it gives 010000 and 010000, so "QQ"
  // and two padding signs.
  const std::pair<Bytes, std::u16string> cases[] = {
      {{}, u""},
      {{0x41}, u"QQ=="},
      {{0x41, 0x42}, u"QUI="},
      {{0x41, 0x42, 0x43}, u"QUJD"},
      {{0xFB, 0xFF, 0x00}, u"+/8A"},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(KxBase64Encode(bytes.data(), bytes.size(), u"\r\n"), text) << Narrow(text);
    // Starts with a stray byte to show that decoding replaces the old content.
    Bytes decoded{0x99};
    EXPECT_EQ(KxBase64Decode(text, u"\r\n", decoded), KxBase64Status::Ok) << Narrow(text);
    EXPECT_EQ(decoded, bytes) << Narrow(text);
  }
}

// Lines of 76 characters joined by the caller's separator, none after the last line, for every
// separator the process uses; the text decodes back with the same separator only.
TEST(Base64Coder, CutsLinesOf76WithTheCallersSeparator) {
  // The fixed seed makes each run use the same bytes.
  std::mt19937 random(11);
  std::uniform_int_distribution<int> byte(0, 255);
  const std::u16string separators[] = {u"\r\n", u"\n", u""};
  for (const std::u16string& separator : separators) {
    // 57 bytes make exactly 76 characters, one full line, so the lengths around 57 and 114 test
    // both sides of a break.
    for (size_t length : {0u, 1u, 56u, 57u, 58u, 114u, 115u, 1078u}) {
      Bytes bytes(length);
      for (BYTE& b : bytes) b = static_cast<BYTE>(byte(random));
      const std::u16string text = KxBase64Encode(bytes.data(), bytes.size(), separator);
      // With 115 bytes: 39 groups give 156 characters, hence 3 lines and 2 breaks, or 160 units in
      // all with "\r\n".
      const size_t characters = (length + 2) / 3 * 4;
      const size_t lines = characters == 0 ? 0 : (characters + 75) / 76;
      const size_t breaks = separator.empty() || lines == 0 ? 0 : lines - 1;
      ASSERT_EQ(text.size(), characters + breaks * separator.size()) << length;
      for (size_t line = 1; line <= breaks; ++line)
        EXPECT_EQ(text.substr(line * 76 + (line - 1) * separator.size(), separator.size()), separator) << length;
      Bytes decoded;
      ASSERT_EQ(KxBase64Decode(text, separator, decoded), KxBase64Status::Ok) << length;
      EXPECT_EQ(decoded, bytes) << length;
      if (breaks > 0) {
        // Breaks exist only when the separator is not empty, so this always picks a different one.
        const std::u16string other = separator == u"\n" ? u"\r\n" : u"\n";
        EXPECT_NE(KxBase64Decode(text, other, decoded), KxBase64Status::Ok) << length;
        EXPECT_TRUE(decoded.empty()) << length;
      }
    }
  }
}

TEST(Base64Coder, RejectsTextThatIsNotBase64) {
  // The length is judged before the characters: "QU I=" has five, so it fails for its length and
  // not for the space.
  const std::pair<std::u16string, KxBase64Status> cases[] = {
      {u"QUI", KxBase64Status::InvalidLength},
      {u"Q", KxBase64Status::InvalidLength},
      {u"QU I=", KxBase64Status::InvalidLength},
      {u"QU*I", KxBase64Status::InvalidCharacter},
      {u"QUI=QUI=", KxBase64Status::InvalidCharacter},  // padding inside the text
      {u"====", KxBase64Status::InvalidCharacter},
      {u"QQ=A", KxBase64Status::InvalidCharacter},      // a character after the padding
      {u"QUJD\r\nQUJD", KxBase64Status::InvalidLength},  // a separator before the line is full
  };
  for (const auto& [text, status] : cases) {
    Bytes decoded{1, 2, 3};
    EXPECT_EQ(KxBase64Decode(text, u"\r\n", decoded), status) << Narrow(text);
    EXPECT_TRUE(decoded.empty()) << Narrow(text);
  }
}

}  // namespace
