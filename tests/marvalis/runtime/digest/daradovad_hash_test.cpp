/*
 * Drives the hash object through its COM interfaces and compares its SHA-1 results with fixed hex
 * digests. The fixture creates an object for each test and releases it afterwards; its helper
 * wraps a text in a BSTR, calls GenerateHash, checks the HRESULT and returns the result as a
 * string. The other tests cover null arguments, calls by name, registration data, the interface
 * map and aggregation.
 */
#include <gtest/gtest.h>

#include <string>

#include "kx/bstr.h"
#include "kx/com/comptr.h"
#include "kx/comutil.h"
#include "kx/dispatch/dispatch_call.h"
#include "runtime/digest/daradovad_hash.h"
#include "support/com_text.h"

namespace {

class HashObject : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(CDaradovadHash::CreateInstance(&hash_), S_OK); }
  // TearDown also runs when the assertion in SetUp fails, so the pointer may still be null here.
  void TearDown() override {
    if (hash_) hash_->Release();
  }
  // The hash of a text of `length` units (which may hold NULs), or "<null>" for a null result.
  std::u16string Hash(const char16_t* text, size_t length, HRESULT expected = S_OK) {
    // The explicit length keeps NULs inside the BSTR. A null text stays a null BSTR, which the
    // object treats differently from an empty one.
    BSTR value = text ? SysAllocStringLen(text, static_cast<UINT>(length)) : nullptr;
    // Starts as a non-null dummy, so the call must overwrite it even when its result is null.
    BSTR result = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(hash_->GenerateHash(value, &result), expected);
    SysFreeString(value);
    return kxtest::TakeText(result, kxtest::kNull);
  }
  IDaradovadHash* hash_ = nullptr;
};

// SHA-1 of the UTF-16LE bytes of each text.
TEST_F(HashObject, HashesTheUtf16LittleEndianBytes) {
  struct Case {
    // A string with its own length, since a plain pointer would lose the units after the NUL.
    std::u16string text;
    const char16_t* hex;
  };
  // "abc" is hashed as the six bytes 61 00 62 00 63 00, without a terminator. The euro sign and
  // the surrogate pair make three units, so six bytes as well.
  const Case cases[] = {
      {u"abc", u"9f04f41a848514162050e3d68c1a7abb441dc2b5"},
      {u"", u"da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {u"Hello, World", u"a6d972022738f689e46ab725fdb2f1e0020ec99c"},
      {u"\u20ac\U0001F600", u"80c13f19c079be7c80dea443fffbcc47ea4e2d35"},  // high bytes and a surrogate pair
      {std::u16string(u"ab\0cd", 5), u"5b4085401e259f3918fb1701d3d9399c2c8cce73"},  // stops at the NUL: "ab"
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Hash(c.text.data(), c.text.size()), c.hex);
  }
}

// A null value succeeds with S_FALSE and no text, while an empty text has a digest of its own.
TEST_F(HashObject, NullValueGivesNullAndSFalse) {
  EXPECT_EQ(Hash(nullptr, 0, S_FALSE), u"<null>");
  BSTR value = SysAllocString(u"abc");
  EXPECT_EQ(hash_->GenerateHash(value, nullptr), E_POINTER);
  SysFreeString(value);
}

TEST_F(HashObject, LateBindingAndErrorInformation) {
  // The name is in lower case on purpose: lookup by name ignores case.
  _variant_t result = KxDispatchCall(hash_, u"generatehash", DISPATCH_METHOD, {_variant_t(u"abc")});
  ASSERT_EQ(result.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(result.bstrVal), u"9f04f41a848514162050e3d68c1a7abb441dc2b5");

  ISupportErrorInfo* support = nullptr;
  ASSERT_EQ(hash_->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDaradovadHash), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
  support->Release();

  const KxClassRegistration* registration = CDaradovadHash::KxRegistration();
  ASSERT_NE(registration, nullptr);
  EXPECT_EQ(std::u16string(registration->progId), u"Brisquet80.DaradovadHash.1");
  EXPECT_EQ(std::u16string(registration->versionIndependentProgId), u"Brisquet80.DaradovadHash");
  EXPECT_EQ(std::u16string(registration->description), u"DaradovadHash Class");
  EXPECT_EQ(registration->threadingModel, nullptr);
}

// The class's interface map starts with IDispatch, then its own interface and the error
// information support; every entry gives the same identity. Aggregation is supported.
TEST_F(HashObject, InterfaceMapStartsWithIDispatchAndTheClassAggregates) {
  const IID order[] = {IID_IDispatch, IID_IDaradovadHash, IID_ISupportErrorInfo};
  const KxComMapEntry* entries = CDaradovadHash::_GetEntries();
  IUnknown* identity = nullptr;
  ASSERT_EQ(hash_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  for (size_t i = 0; i < std::size(order); ++i) {
    // Checked before the entry is read further, because a null `query` marks the end of the map.
    ASSERT_NE(entries[i].query, nullptr);
    EXPECT_EQ(entries[i].iid, order[i]) << i;
    CComPtr<IUnknown> part;
    ASSERT_EQ(hash_->QueryInterface(order[i], reinterpret_cast<void**>(&part)), S_OK);
    CComPtr<IUnknown> again;
    // COM requires the same IUnknown pointer from every interface of one object; callers compare
    // it to tell objects apart.
    ASSERT_EQ(part->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&again)), S_OK);
    EXPECT_EQ(again.p, identity);
  }
  // The terminator right after the third entry proves that the map holds nothing more.
  EXPECT_EQ(entries[std::size(order)].query, nullptr);
  identity->Release();

  CComPtr<IUnknown> inner;
  // The existing object serves as the outer one. COM allows only IID_IUnknown to be requested when
  // aggregating, and `inner` is released at the end of the test, before TearDown releases the
  // outer object.
  EXPECT_EQ(CDaradovadHash::_CreatorClass::CreateInstance(hash_, IID_IUnknown, reinterpret_cast<void**>(&inner)), S_OK);
  EXPECT_NE(inner.p, nullptr);
}

}  // namespace
