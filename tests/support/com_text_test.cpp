// The texts of automation values and the BSTR holders that the tests share.
#include "support/com_text.h"

#include <gtest/gtest.h>

#include "kx/comutil.h"

namespace {

using kxtest::Text;

TEST(ComText, ABstrKeepsEveryCharacterAndANullReadsAsTheChosenText) {
  // There is no terminating zero and one zero in the middle, so the length has to be passed
  // explicitly here and in the expected strings.
  const char16_t withZero[] = {u'a', 0, u'b'};
  BSTR counted = SysAllocStringLen(withZero, 3);
  EXPECT_EQ(Text(counted), std::u16string(withZero, 3));
  EXPECT_EQ(Text(nullptr), u"");
  EXPECT_EQ(Text(nullptr, kxtest::kNull), u"<null>");
  EXPECT_EQ(Text(counted, kxtest::kNull), std::u16string(withZero, 3)) << "the null text is for null only";
  EXPECT_EQ(kxtest::Utf8(counted), std::string("a\0b", 3));
  EXPECT_EQ(kxtest::TakeText(counted), std::u16string(withZero, 3));  // freed: the sanitizer checks
  BSTR empty = SysAllocString(u"");
  // An empty BSTR is not a null one, so the chosen null text must not appear.
  EXPECT_EQ(kxtest::TakeText(empty, kxtest::kNull), u"");
}

TEST(ComText, VariantsOfTheCommonTypes) {
  LONG referred = -12;
  _variant_t byRef;
  // Clearing a by-reference variant does not touch its target, so pointing at a local variable is
  // fine.
  byRef.vt = VT_I4 | VT_BYREF;
  byRef.plVal = &referred;
  _variant_t nullText;
  nullText.vt = VT_BSTR;
  nullText.bstrVal = nullptr;
  _variant_t nothing;
  nothing.vt = VT_DISPATCH;
  nothing.pdispVal = nullptr;
  _variant_t null;
  null.vt = VT_NULL;
  _variant_t small(static_cast<SHORT>(-3));
  _variant_t array;
  // 8195 in the table below is VT_ARRAY (8192) plus VT_I4 (3), a type without a text of its own.
  array.vt = VT_ARRAY | VT_I4;
  array.parray = nullptr;
  const struct {
    const char* name;
    // A reference member can bind to the temporaries in the table because brace initialisation of
    // an aggregate extends their life to that of the array.
    const VARIANT& value;
    std::u16string text;
  } cases[] = {
      {"empty", _variant_t(), u"<empty>"},
      {"null", null, u"<null>"},
      {"text", _variant_t(u"Paris"), u"Paris"},
      {"null text", nullText, u""},
      {"true", _variant_t(true), u"true"},
      {"false", _variant_t(false), u"false"},
      {"long", _variant_t(static_cast<LONG>(-2147483647 - 1)), u"-2147483648"},
      {"short", small, u"-3"},
      {"double", _variant_t(2.5), u"2.5"},
      {"no object", nothing, u"<nothing>"},
      {"by reference", byRef, u"-12"},
      {"other", array, u"<vt 8195>"},
  };
  for (const auto& c : cases) EXPECT_EQ(kxtest::VariantText(c.value), c.text) << c.name;
  EXPECT_EQ(kxtest::BstrText(_variant_t(u"x")), u"x");
  EXPECT_EQ(kxtest::BstrText(_variant_t(static_cast<LONG>(5))), u"") << "only a text has a BSTR text";
  // Resets the hand-set type, so the destructor has no array to clear.
  array.vt = VT_EMPTY;
}

TEST(ComText, HoldersPassAndReceiveBstrs) {
  kxtest::Bstr in(u"abc");
  EXPECT_EQ(SysStringLen(in), 3u);
  EXPECT_EQ(Text(in), u"abc");

  // OutBstr overloads the address operator, so *&out below writes through the pointer that a call
  // with an [out] argument would receive.
  kxtest::OutBstr out;
  EXPECT_TRUE(out.IsNull());
  EXPECT_EQ(out.Text(kxtest::kNull), u"<null>");
  *&out = SysAllocString(u"first");
  EXPECT_EQ(out.Text(), u"first");
  // Taking the address again frees the first value (the sanitizer sees a leak otherwise).
  *&out = SysAllocString(u"second");
  // The second text replaces the first, which shows that one holder can serve several calls.
  EXPECT_EQ(out.Utf8(), "second");
  EXPECT_FALSE(out.IsNull());
}

}  // namespace
