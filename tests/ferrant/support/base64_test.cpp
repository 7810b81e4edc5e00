/*
 * Checks the Base64 conversion in both directions, for plain byte vectors and for variants holding
 * byte arrays. The text form is strict: whole groups of four, padding only at the end, and a
 * single line feed after each 76 characters when more text follows. Known pairs fix the alphabet,
 * and random data then checks that encoding and decoding undo each other.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kx/safearray.h"
#include "kx/variant.h"
#include "support/base64.h"
#include "support/transport_error.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(Base64, DecodesPaddedGroups) {
  // In "QUI=" the letters stand for 16, 20 and 8, or 010000 010100 001000 in bits. The first 16
  // bits are 0x41 0x42 and the last two are dropped. "+/8A" covers the two signs of the alphabet
  // that are not letters or digits.
  const std::pair<std::u16string, Bytes> cases[] = {
      {u"", {}},
      {u"QUI=", {0x41, 0x42}},
      {u"QQ==", {0x41}},
      {u"QUJD", {0x41, 0x42, 0x43}},
      {u"QUJDRA==", {0x41, 0x42, 0x43, 0x44}},
      {u"+/8A", {0xFB, 0xFF, 0x00}},
  };
  for (const auto& [text, bytes] : cases) {
    EXPECT_EQ(Base64DecodeBytes(text), bytes) << std::string(text.begin(), text.end());
  }
}

// 114 bytes make 152 characters, exactly two full lines. With one line feed between them the text
// has 153, which shows that a full last line gets no feed.
TEST(Base64, SkipsTheLineFeedAfterEachLineOf76) {
  Bytes bytes(114);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  const std::u16string text = Base64EncodeBytes(bytes.data(), bytes.size());
  ASSERT_EQ(text.size(), 153u);
  EXPECT_EQ(text[76], u'\n');
  EXPECT_EQ(text.find(u'\n', 77), std::u16string::npos);
  EXPECT_EQ(Base64DecodeBytes(text), bytes);
}

TEST(Base64, RejectsTextThatIsNotBase64) {
  const std::u16string cases[] = {
      u"QUI",          // not a whole group
      u"Q",            //
      u"QU I=",        // a character outside the alphabet
      u"QUI=QUI=",     // padding inside the text
      u"====",         //
      u"QUJD\r\nQUJD",  // line breaks other than the 76-character lines
      u"QUJD\nQUJD",
  };
  for (const std::u16string& text : cases) {
    EXPECT_THROW(Base64DecodeBytes(text), ETransportError) << std::string(text.begin(), text.end());
  }
}

TEST(Base64, RoundTripsRandomBytes) {
  // The fixed seed gives the same bytes in each run, so a failing length can be reproduced.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> byte(0, 255);
  for (size_t length = 0; length <= 300; ++length) {
    Bytes bytes(length);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(byte(random));
    const std::u16string text = Base64EncodeBytes(bytes.data(), bytes.size());
    // Lines of 76 characters joined by one line feed, none at the end.
    const size_t characters = (length + 2) / 3 * 4;
    // Subtracting 1 keeps a full last line from counting a feed: 57 bytes give 76 characters and
    // no feed, 58 give 80 characters and one.
    ASSERT_EQ(text.size(), characters + (characters == 0 ? 0 : (characters - 1) / 76)) << length;
    ASSERT_EQ(Base64DecodeBytes(text), bytes) << length;
  }
}

// Copies the bytes out and leaves the array with the variant, so the caller still has to clear it.
Bytes BytesOf(const VARIANT& v) {
  EXPECT_EQ(v.vt, VT_ARRAY | VT_UI1);
  LONG lower = -1, upper = -1;
  EXPECT_EQ(SafeArrayGetLBound(v.parray, 1, &lower), S_OK);
  EXPECT_EQ(SafeArrayGetUBound(v.parray, 1, &upper), S_OK);
  EXPECT_EQ(lower, 0);
  void* data = nullptr;
  EXPECT_EQ(SafeArrayAccessData(v.parray, &data), S_OK);
  // Both bounds are inclusive, hence the + 1. An empty array has an upper bound of -1, which gives
  // a length of 0.
  Bytes bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + (upper - lower + 1));
  SafeArrayUnaccessData(v.parray);
  return bytes;
}

TEST(Base64, DecodesIntoAByteArrayVariant) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = 5;
  Base64Decode(u"QUI=", &v);
  EXPECT_EQ(BytesOf(v), (Bytes{0x41, 0x42}));
  Base64Decode(u"", &v);  // the earlier array is released
  EXPECT_EQ(BytesOf(v), Bytes{});
  // The variant is cleared after this failed call, so a failure must leave it in a valid state.
  EXPECT_THROW(Base64Decode(u"Q", &v), ETransportError);
  VariantClear(&v);
}

TEST(Base64, EncodesByteArrayVariants) {
  // The elements have the indexes 3 to 5, so an encoder that assumed a start at 0 would go wrong.
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 3, 3);  // any lower bound
  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(array, &data), S_OK);
  std::memcpy(data, "ABC", 3);
  SafeArrayUnaccessData(array);
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ARRAY | VT_UI1;
  v.parray = array;
  std::u16string text;
  Base64Encode(v, text);
  EXPECT_EQ(text, u"QUJD");

  VARIANT byReference;
  VariantInit(&byReference);
  byReference.vt = VT_BYREF | VT_ARRAY | VT_UI1;
  // This variant only borrows the array that v owns. It is never cleared, and v is cleared once
  // the last use is over.
  byReference.pparray = &array;
  Base64Encode(byReference, text);
  EXPECT_EQ(text, u"QUJD");

  VARIANT decoded;
  VariantInit(&decoded);
  Base64Decode(text, &decoded);
  EXPECT_EQ(BytesOf(decoded), (Bytes{'A', 'B', 'C'}));
  VariantClear(&decoded);
  VariantClear(&v);

  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  EXPECT_THROW(Base64Encode(number, text), ETransportError);
}

}  // namespace
