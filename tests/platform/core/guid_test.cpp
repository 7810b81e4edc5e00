/*
 * Checks GUID text in both directions, the ids tied to interface types, and freshly created ids.
 * Text formats a GUID through StringFromGUID2, and the tests compare the result with known ids or
 * parse text back into a GUID.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "kx/guid.h"
#include "kx/oaidl.h"
#include "kx/taskmem.h"

struct ProbeInterface : IUnknown {};
KX_DECLARE_IID(ProbeInterface, "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");

namespace {

std::u16string Text(const GUID& guid) {
  // The text takes 38 characters with braces and hyphens, and the returned 39 also counts the
  // terminator.
  char16_t buffer[39];
  EXPECT_EQ(StringFromGUID2(guid, buffer, 39), 39);
  return buffer;
}

TEST(Guid, KnownTexts) {
  EXPECT_EQ(Text(IID_IUnknown), u"{00000000-0000-0000-C000-000000000046}");
  EXPECT_EQ(Text(IID_IErrorInfo), u"{1CF2B120-547D-101B-8E65-08002B2BD119}");
  EXPECT_EQ(Text(IID_ISupportErrorInfo), u"{DF0B3D60-548F-101B-8E65-08002B2BD119}");
  EXPECT_EQ(KxIidOf<IDispatch>(), IID_IDispatch);
  EXPECT_EQ(Text(KxIidOf<ICreateErrorInfo>()), u"{22F03340-547D-101B-8E65-08002B2BD119}");
  // One slot too few for the terminator, so the call returns 0.
  char16_t small[38];
  EXPECT_EQ(StringFromGUID2(IID_IUnknown, small, 38), 0);
}

TEST(Guid, DeclaredFromText) {
  EXPECT_EQ(Text(KxIidOf<ProbeInterface>()), u"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
}

TEST(Guid, CreatedGuidsAreVersion4AndRoundTrip) {
  std::set<std::u16string> seen;
  for (int i = 0; i < 50; ++i) {
    GUID guid{};
    ASSERT_EQ(CoCreateGuid(&guid), S_OK);
    // The top four bits of Data3 hold the version; the top two bits of Data4[0] hold the variant,
    // binary 10.
    EXPECT_EQ(guid.Data3 >> 12, 4);
    EXPECT_EQ(guid.Data4[0] & 0xC0, 0x80);
    LPOLESTR text = nullptr;
    ASSERT_EQ(StringFromCLSID(guid, &text), S_OK);
    GUID back{};
    EXPECT_EQ(CLSIDFromString(text, &back), S_OK);
    EXPECT_EQ(back, guid);
    // A set drops duplicates, so 50 entries at the end mean 50 different GUIDs.
    seen.insert(text);
    CoTaskMemFree(text);
  }
  EXPECT_EQ(seen.size(), 50u);
}

TEST(Guid, ParsingIsStrictButCaseInsensitive) {
  GUID guid{};
  EXPECT_EQ(IIDFromString(u"{1cf2b120-547d-101b-8e65-08002b2bd119}", &guid), S_OK);
  EXPECT_EQ(guid, IID_IErrorInfo);
  // In order: empty, no braces, no closing brace, a missing hyphen, the non-hex digit G, trailing
  // text, and a name instead of a GUID.
  const char16_t* bad[] = {
      u"", u"1CF2B120-547D-101B-8E65-08002B2BD119", u"{1CF2B120-547D-101B-8E65-08002B2BD119",
      u"{1CF2B120-547D-101B-8E6508002B2BD119}", u"{1CF2B12G-547D-101B-8E65-08002B2BD119}",
      u"{1CF2B120-547D-101B-8E65-08002B2BD119}x", u"Vendor.Thing",
  };
  for (const char16_t* text : bad) EXPECT_EQ(CLSIDFromString(text, &guid), CO_E_CLASSSTRING) << std::u16string(text).size();
  EXPECT_EQ(CLSIDFromString(nullptr, &guid), CO_E_CLASSSTRING);
}

}  // namespace
