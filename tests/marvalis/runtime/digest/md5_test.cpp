/*
 * Checks CMD5 against known digests, with the text given whole and in pieces. A digest takes Init,
 * any number of Update calls, Final and then HexDigest; the tests also pin what happens when calls
 * come early, late or twice.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/digest/md5.h"

namespace {

std::string Md5Hex(const std::string& text) {
  CMD5 md5;
  md5.Init();
  md5.Update(text.data(), text.size());
  md5.Final();
  return md5.HexDigest();
}

struct Vector {
  const char* text;
  const char* hex;
};

// The test suite of RFC 1321 (appendix A.5).
TEST(CMD5, RfcTestSuite) {
  const Vector vectors[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Vector& v : vectors) {
    SCOPED_TRACE(v.text);
    EXPECT_EQ(Md5Hex(v.text), v.hex);
  }
}

// The text has 80 bytes and MD5 works on blocks of 64, so the sizes lie around that limit. A split
// of 63 gives pieces of 63 and 17 bytes, the second crossing the block boundary; a split of 1
// fills the block byte by byte.
TEST(CMD5, PiecesGiveTheSameDigestAsOneUpdate) {
  const std::string text = "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
  for (size_t split : {size_t{1}, size_t{55}, size_t{56}, size_t{63}, size_t{64}, size_t{65}}) {
    SCOPED_TRACE(split);
    CMD5 md5;
    md5.Init();
    for (size_t at = 0; at < text.size(); at += split) md5.Update(text.data() + at, std::min(split, text.size() - at));
    md5.Final();
    EXPECT_EQ(md5.HexDigest(), "57edf4a22be3c955ac49da2e2107b67a");
  }
}

// Final locks the object until the next Init, which also discards the old digest.
TEST(CMD5, FinalizedStateRules) {
  CMD5 md5;
  md5.Init();
  md5.Update("abc", 3);
  EXPECT_EQ(md5.HexDigest(), "");  // nothing before Final
  EXPECT_FALSE(md5.IsFinalized());
  md5.Final();
  EXPECT_TRUE(md5.IsFinalized());
  const std::string digest = md5.HexDigest();
  EXPECT_EQ(digest, "900150983cd24fb0d6963f7d28e17f72");
  md5.Update("more", 4);  // ignored once finalized
  md5.Final();            // a second Final changes nothing
  EXPECT_EQ(md5.HexDigest(), digest);
  md5.Init();  // starts over
  EXPECT_EQ(md5.HexDigest(), "");
  md5.Update("a", 1);
  md5.Final();
  EXPECT_EQ(md5.HexDigest(), "0cc175b9c0f1b6a831c399e269772661");
  // Digest gives the raw bytes, so its first one equals the leading hex pair "0c".
  EXPECT_EQ(md5.Digest()[0], 0x0c);
}

TEST(CMD5, HexDigestWritesTwoDigitsPerByte) {
  const std::string hex = Md5Hex("");  // d4 1d 8c d9 8f 00 b2 04 ...: bytes below 0x10 keep their zero
  ASSERT_EQ(hex.size(), 32u);
  // Byte n takes the characters 2n and 2n+1, so offset 10 is byte 5 and offset 14 is byte 7.
  EXPECT_EQ(hex.substr(10, 2), "00");
  EXPECT_EQ(hex.substr(14, 2), "04");
  EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
}

}  // namespace
