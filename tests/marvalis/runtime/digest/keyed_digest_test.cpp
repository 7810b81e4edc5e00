#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>

#include "kx/guid.h"
#include "kx/shared_keys.h"
#include "runtime/digest/keyed_digest.h"

namespace {

// MD5 through OpenSSL's one-shot call, apart from CMD5.
std::string ReferenceMd5(const std::string& bytes) {
  unsigned char digest[16];
  unsigned int size = 0;
  EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr), 1);
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned i = 0; i < size; ++i) {
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 15];
  }
  return hex;
}

// The prefix from the shared GUID through the platform's GUID text, braces made parentheses.
std::string ExpectedPrefix() {
  char16_t text[40];
  EXPECT_EQ(StringFromGUID2(kKeyedDigestGuid, text, 40), 39);
  std::string prefix;
  for (const char16_t* p = text; *p; ++p) prefix += static_cast<char>(*p >= u'A' && *p <= u'F' ? *p + 32 : *p);
  prefix.front() = '(';
  prefix.back() = ')';
  return prefix;
}

TEST(KeyedDigest, PrefixIsTheSharedGuidInLowerCase) {
  const std::string prefix = Global::KeyedDigestPrefix();
  EXPECT_EQ(prefix.size(), 38u);
  EXPECT_EQ(prefix, ExpectedPrefix());
  EXPECT_EQ(prefix.find_first_of("ABCDEF"), std::string::npos);
}

TEST(KeyedDigest, DigestOfPrefixAndText) {
  const char* texts[] = {"", "abc", "gr\xc3\xbc\xc3\x9f" "e", "a much longer text that spans more than one block of sixty-four bytes"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    std::string out = "stale";
    Global::MakeKeyedDigest(text, out);
    EXPECT_EQ(out, ReferenceMd5(ExpectedPrefix() + text));
    EXPECT_EQ(out.size(), 32u);
  }
  std::string empty_out, null_out;
  Global::MakeKeyedDigest("", empty_out);
  Global::MakeKeyedDigest(nullptr, null_out);
  EXPECT_EQ(null_out, empty_out);
}

// The digest marks cache files written by earlier runs: the GUID and the digest never change.
TEST(KeyedDigest, StableAcrossReleases) {
  std::string out;
  Global::MakeKeyedDigest("", out);
  EXPECT_EQ(out, "20a4cc92e98d1afed8ae2da1e3cb00d7");
  Global::MakeKeyedDigest("abc", out);
  EXPECT_EQ(out, "684aa4221b21e09be29c0acb3b095897");
}

}  // namespace
