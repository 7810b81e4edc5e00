/*
 * Follows the handshake that unlocks an object: it hands out a random nonce, the caller returns
 * that text to Validate, and from then on CheckAuthorized lets calls pass. The state belongs to
 * one object and stays once it is set, which is why most cases start with a new object. The tests
 * also follow a refusal out through the COM boundary and the copying of the state to a clone.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "kx/errorinfo.h"
#include "kx/com/comptr.h"
#include "kx/guid.h"
#include "transport/authorization.h"
#include "transport/error_conversion.h"
#include "support/ole_error.h"

namespace {

TEST(Authorization, NonceIsTheRegistryTextOfARandomGuid) {
  TQuillonAuthorization authorization;
  const std::u16string& nonce = authorization.Nonce();
  // 32 hexadecimal digits, 4 hyphens and 2 braces make 38 characters.
  ASSERT_EQ(nonce.size(), 38u);
  EXPECT_EQ(nonce.front(), u'{');
  EXPECT_EQ(nonce.back(), u'}');
  GUID parsed{};
  EXPECT_EQ(CLSIDFromString(nonce.c_str(), &parsed), S_OK);
  // Version 4 (random): the first digit of the third group.
  EXPECT_EQ(nonce[15], u'4');
}

TEST(Authorization, NonceStaysForOneObjectAndDiffersBetweenObjects) {
  TQuillonAuthorization first;
  const std::u16string once = first.Nonce();
  EXPECT_EQ(first.Nonce(), once);
  std::set<std::u16string> seen{once};
  for (int i = 0; i < 50; ++i) {
    TQuillonAuthorization other;
    // insert reports false for a text already in the set, so one repeated nonce fails the test.
    EXPECT_TRUE(seen.insert(other.Nonce()).second);
  }
}

// The comparison is by exact text: another spelling of the same GUID, in lower case or without
// braces, is refused.
TEST(Authorization, OnlyTheExactNonceAuthorises) {
  struct Case {
    const char* name;
    std::u16string (*code)(const std::u16string& nonce);
    bool authorises;
  } cases[] = {
      {"exact", [](const std::u16string& n) { return n; }, true},
      {"lower case", [](const std::u16string& n) {
         std::u16string t = n;
         for (char16_t& c : t) if (c >= u'A' && c <= u'F') c = static_cast<char16_t>(c + 32);
         return t;
       }, false},
      {"without braces", [](const std::u16string& n) { return n.substr(1, 36); }, false},
      {"longer", [](const std::u16string& n) { return n + u" "; }, false},
      {"prefix", [](const std::u16string& n) { return n.substr(0, 37); }, false},
      {"empty", [](const std::u16string&) { return std::u16string(); }, false},
      {"another nonce", [](const std::u16string&) { return NewNonceText(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new object for each case, because an authorisation gained in one would make the next ones
    // pass.
    TQuillonAuthorization authorization;
    EXPECT_FALSE(authorization.Authorized());
    EXPECT_EQ(authorization.Validate(c.code(authorization.Nonce())), c.authorises);
    EXPECT_EQ(authorization.Authorized(), c.authorises);
  }
}

TEST(Authorization, AWrongCodeAfterTheRightOneKeepsTheObjectAuthorised) {
  TQuillonAuthorization authorization;
  EXPECT_TRUE(authorization.Validate(authorization.Nonce()));
  // Validate returns the state of the object, not whether this code matched, so a wrong code still
  // gives true here.
  EXPECT_TRUE(authorization.Validate(u"wrong"));
  EXPECT_NO_THROW(authorization.CheckAuthorized());
}

TEST(Authorization, UnauthorisedUseIsCode1001AndUnexpectedAtTheBoundary) {
  TQuillonAuthorization authorization;
  try {
    authorization.CheckAuthorized();
    FAIL() << "no failure";
  } catch (const EOleException& error) {
    EXPECT_EQ(error.Message(), u"Unauthorized use");
    EXPECT_EQ(error.ErrorCode(), 1001);
  }
  // The boundary turns the exception into a result code. The caller gets E_UNEXPECTED, not 1001,
  // and the message travels separately as the thread's error information.
  const HRESULT hr = QuillonComBoundary(GUID_NULL, u"Test", [&] {
    authorization.CheckAuthorized();
    return S_OK;
  });
  EXPECT_EQ(hr, E_UNEXPECTED);
  CComPtr<IErrorInfo> info;
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  BSTR description = nullptr;
  ASSERT_EQ(info->GetDescription(&description), S_OK);
  EXPECT_EQ(std::u16string(description), u"Unauthorized use");
  // GetDescription hands the string over to the caller, who must free it.
  SysFreeString(description);
}

TEST(Authorization, ACloneTakesNonceAndAuthorisation) {
  TQuillonAuthorization original;
  original.Validate(original.Nonce());
  TQuillonAuthorization clone;
  clone.CopyFrom(original);
  // The clone had a nonce of its own, which the copy replaces.
  EXPECT_EQ(clone.Nonce(), original.Nonce());
  EXPECT_TRUE(clone.Authorized());
}

}  // namespace
