/*
 * Checks a SHA-1 object against published digests, with each digest compared as lower-case hex
 * text. The tests feed the text through Update, take the result with Final and reuse the same
 * object afterwards, so they also cover input that arrives in pieces and the fresh start after
 * Final.
 */
#include <gtest/gtest.h>

#include <string>

#include "runtime/digest/sha1.h"

namespace {

// Writes the high four bits first, so the byte 0xa9 becomes "a9" as in the printed digests.
std::string Hex(const uint8_t* bytes, size_t count) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

std::string Sha1Hex(CSHA1& sha1, const std::string& text) {
  sha1.Update(text.data(), text.size());
  uint8_t digest[CSHA1::kDigestSize];
  sha1.Final(digest);
  return Hex(digest, sizeof digest);
}

// The samples of FIPS 180-1 (appendices A and B) and the empty message.
TEST(CSHA1, FipsSamples) {
  struct Vector {
    std::string text;
    const char* hex;
  };
  const Vector vectors[] = {
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
  };
  for (const Vector& v : vectors) {
    SCOPED_TRACE(v.text);
    CSHA1 sha1;
    EXPECT_EQ(Sha1Hex(sha1, v.text), v.hex);
  }
}

TEST(CSHA1, MillionLettersInPieces) {
  CSHA1 sha1;
  const std::string block(1000, 'a');
  // 999 blocks go in here and Sha1Hex adds the thousandth. As 1000 is 15 * 64 + 40, pieces end
  // inside a 64-byte SHA-1 block and the rest must be carried over.
  for (int i = 0; i < 999; ++i) sha1.Update(block.data(), block.size());
  EXPECT_EQ(Sha1Hex(sha1, block), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(CSHA1, FinalStartsOverForTheNextMessage) {
  CSHA1 sha1;
  EXPECT_EQ(Sha1Hex(sha1, "abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(Sha1Hex(sha1, "abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(Sha1Hex(sha1, ""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

}  // namespace
