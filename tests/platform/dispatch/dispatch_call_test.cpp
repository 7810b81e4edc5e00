// Late-bound calls by name from the client side.
#include "kx/dispatch/dispatch_call.h"

#include <gtest/gtest.h>

#include "kx/comerror.h"
#include "support/platform/test_object.h"

namespace {

// A _bstr_t without a string converts to a null pointer, which std::u16string cannot be built
// from, so it becomes empty text. A comparison with u"" therefore accepts both no string and an
// empty one.
std::u16string WrappedText(const _bstr_t& b) {
  const char16_t* p = static_cast<const char16_t*>(b);
  return p ? std::u16string(p) : std::u16string();
}

TEST(DispatchCallTest, CallsGetsAndPutsByName) {
  TestObject object;
  IDispatch* d = object.AsTest();
  // Arguments are given in call order, and the text "40" is coerced to a number: 2 + 40 = 42.
  _variant_t sum = KxDispatchCall(d, u"add", DISPATCH_METHOD, {_variant_t(2), _variant_t(u"40")});
  EXPECT_EQ(sum.vt, VT_I4);
  EXPECT_EQ(sum.lVal, 42);

  KxDispatchCall(d, u"Name", DISPATCH_PROPERTYPUT, {_variant_t(u"called")});
  EXPECT_EQ(object.name, u"called");
  // In an indexed put the new value comes last, after the index.
  KxDispatchCall(d, u"Item", DISPATCH_PROPERTYPUT, {_variant_t(0), _variant_t(u"zero")});
  _variant_t item = KxDispatchCall(d, u"Item", DISPATCH_PROPERTYGET, {_variant_t(0)});
  EXPECT_EQ(std::u16string(item.bstrVal), u"zero");
  EXPECT_EQ(KxDispatchCall(d, u"COUNT", DISPATCH_METHOD | DISPATCH_PROPERTYGET).lVal, 3);
}

TEST(DispatchCallTest, FailuresRaiseComErrorWithTheMembersText) {
  TestObject object;
  IDispatch* d = object.AsTest();
  try {
    KxDispatchCall(d, u"Fail", DISPATCH_METHOD, {_variant_t(u"no way")});
    FAIL() << "no exception";
  } catch (const _com_error& e) {
    EXPECT_EQ(e.Error(), KX_HR(0x80040123));
    EXPECT_EQ(WrappedText(e.Description()), u"no way");
    EXPECT_EQ(WrappedText(e.Source()), u"KxTest.TestObject");
  }
  struct Case {
    const char16_t* name;
    HRESULT hr;
  } cases[] = {{u"Missing", DISP_E_UNKNOWNNAME}, {u"Add", DISP_E_BADPARAMCOUNT}};
  for (const Case& c : cases) {
    try {
      KxDispatchCall(d, c.name, DISPATCH_METHOD);
      // ADD_FAILURE records the failure and carries on, so the second case still runs; FAIL above
      // would leave the test.
      ADD_FAILURE() << "no exception";
    } catch (const _com_error& e) {
      EXPECT_EQ(e.Error(), c.hr);
      EXPECT_EQ(WrappedText(e.Description()), u"");
    }
  }
  EXPECT_THROW(KxDispatchCall(nullptr, u"Add", DISPATCH_METHOD), _com_error);
}

}  // namespace
