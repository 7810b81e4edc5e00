/*
 * Checks how Global::ProtectString and Global::UnprotectString replace a CBstr's text in place,
 * the first with the hexadecimal digits of a sealed blob and the marker, the second with the
 * original text. Both answer 0 on success and 1 on failure, and a failure must leave the text as
 * it was. BlobOf decodes the digits separately, so a test can open the blob with
 * CryptUnprotectData and compare the sealed bytes themselves.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "kx/dpapi.h"
#include "kx/lasterror.h"
#include "runtime/protect/protected_string.h"
#include "support/string_text.h"

namespace {


const std::u16string kMarker = u"@@encrypted@@";

// The blob bytes of a protected text, read independently of the code under test.
std::vector<BYTE> BlobOf(const std::u16string& protected_text) {
  // The text must contain the marker, since its position bounds the loop. Digits are taken in
  // pairs and an odd last one is dropped: with the marker at position 3, only positions 0 and 1
  // form a byte.
  std::vector<BYTE> bytes;
  const size_t digits = protected_text.find(kMarker);
  for (size_t i = 0; i + 1 < digits; i += 2)
    bytes.push_back(static_cast<BYTE>(std::stoi(std::string{char(protected_text[i]), char(protected_text[i + 1])}, nullptr, 16)));
  return bytes;
}

TEST(ProtectedString, RoundTripsAndHasTheDocumentedForm) {
  // The empty sample still gives a blob, because the terminating NUL is sealed too. The third one
  // contains a character that takes two UTF-16 code units.
  const std::u16string samples[] = {u"", u"secret", u"p\u00e4ssw\u00f6rd \U0001F511", std::u16string(300, u'x')};
  for (const std::u16string& sample : samples) {
    SCOPED_TRACE(sample.size());
    CBstr text(sample.c_str(), static_cast<int>(sample.size()));
    ASSERT_EQ(Global::ProtectString(text), 0);
    const std::u16string sealed = kxtest::Text(text);
    // Upper-case digit pairs directly followed by the marker.
    ASSERT_GT(sealed.size(), kMarker.size());
    EXPECT_EQ(sealed.substr(sealed.size() - kMarker.size()), kMarker);
    const std::u16string digits = sealed.substr(0, sealed.size() - kMarker.size());
    EXPECT_EQ(digits.size() % 2, 0u);
    EXPECT_EQ(digits.find_first_not_of(u"0123456789ABCDEF"), std::u16string::npos);
    EXPECT_TRUE(Global::IsProtectedText(text));

    // The blob seals the UTF-16LE code units and the terminating NUL.
    std::vector<BYTE> blob = BlobOf(sealed);
    DATA_BLOB in{static_cast<DWORD>(blob.size()), blob.data()}, out{};
    ASSERT_TRUE(CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out));
    std::vector<BYTE> expected;
    // Low byte first: U+00E4 becomes E4 00, and the surrogate pair D83D DD11 becomes 3D D8 11 DD.
    for (char16_t c : sample) expected.insert(expected.end(), {static_cast<BYTE>(c & 0xFF), static_cast<BYTE>(c >> 8)});
    expected.insert(expected.end(), {0, 0});
    EXPECT_EQ(std::vector<BYTE>(out.pbData, out.pbData + out.cbData), expected);
    // CryptUnprotectData allocates the output, and the caller releases it with LocalFree.
    LocalFree(out.pbData);

    ASSERT_EQ(Global::UnprotectString(text), 0);
    EXPECT_EQ(kxtest::Text(text), sample);
  }
}

TEST(ProtectedString, OddLastDigitIsIgnored) {
  CBstr text(u"value");
  ASSERT_EQ(Global::ProtectString(text), 0);
  std::u16string sealed = kxtest::Text(text);
  // The extra digit goes directly before the marker, so the pairs ahead of it keep their alignment
  // and only the 7 is left over.
  sealed.insert(sealed.find(kMarker), u"7");
  CBstr odd(sealed.c_str());
  ASSERT_EQ(Global::UnprotectString(odd), 0);
  EXPECT_EQ(kxtest::Text(odd), u"value");
}

TEST(ProtectedString, FailuresLeaveTheTextUnchanged) {
  CBstr good(u"secret");
  ASSERT_EQ(Global::ProtectString(good), 0);
  std::u16string tampered = kxtest::Text(good);
  // Position 10 is the high digit of blob byte 5. The replacement always differs from the old
  // digit and is still hexadecimal, so the text decodes and the failure has to come from opening
  // the blob.
  tampered[10] = tampered[10] == u'0' ? u'1' : u'0';
  const std::u16string cases[] = {
      u"@@encrypted@@",        // no digits before the marker
      u"zz@@encrypted@@",      // no hexadecimal digits
      u"ABCDEF@@encrypted@@",  // not a blob
      u"plain text",
      u"",
      tampered,
  };
  for (const std::u16string& c : cases) {
    SCOPED_TRACE(std::string(c.begin(), c.end()));
    CBstr text(c.c_str(), static_cast<int>(c.size()));
    EXPECT_EQ(Global::UnprotectString(text), 1);
    EXPECT_EQ(kxtest::Text(text), c);
  }
}

TEST(ProtectedString, UnprotectIfProtectedKeepsPlainValues) {
  CBstr sealed(u"pw");
  ASSERT_EQ(Global::ProtectString(sealed), 0);
  struct Case {
    std::u16string text;
    int result;
    std::u16string after;
  };
  // The marker's position decides. Absent or at position 0 means a plain value, which is kept with
  // result 0; further on means protected, and then a text that does not open gives 1.
  // UnprotectString itself answers 1 for plain text.
  const Case cases[] = {
      {u"hello", 0, u"hello"},
      {u"@@encrypted@@hello", 0, u"@@encrypted@@hello"},  // marker at position 0: a plain value
      {u"", 0, u""},
      {kxtest::Text(sealed), 0, u"pw"},
      {u"x@@encrypted@@", 1, u"x@@encrypted@@"},  // counts as protected, does not open
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    CBstr text(c.text.c_str(), static_cast<int>(c.text.size()));
    EXPECT_EQ(Global::UnprotectIfProtected(text), c.result);
    EXPECT_EQ(kxtest::Text(text), c.after);
  }
}

TEST(ProtectedString, ProtectionFailureLeavesTheTextUnchanged) {
  CBstr first(u"first");
  // This has to come before the chmod, which needs an existing key file.
  ASSERT_EQ(Global::ProtectString(first), 0);  // creates the key
  ASSERT_EQ(chmod(KxDataProtectionKeyPath().c_str(), 0644), 0);  // now unsafe: refused
  CBstr text(u"second");
  EXPECT_EQ(Global::ProtectString(text), 1);
  EXPECT_EQ(kxtest::Text(text), u"second");
  // The refusal covers opening as well, even for a text sealed while the key was still accepted.
  EXPECT_EQ(Global::UnprotectString(first), 1);
}

}  // namespace
