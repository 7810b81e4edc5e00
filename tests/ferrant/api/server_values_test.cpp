// The in and out views of a server-function call: what ToArg sends, how outs are emptied before
// the call and how answer values are converted into them.
#include <gtest/gtest.h>

#include <string>

#include "api/server_function_row.h"
#include "kx/com/comvariant.h"
#include "kx/safearray.h"
#include "support/com_text.h"

namespace {

TEST(ServerIn, ArgumentsKeepKindAndValue) {
  BSTR text = SysAllocString(u"a:b");
  struct Case {
    const char* name;
    TServerIn in;
    TKxValueKind kind;
    int64_t number;
    std::u16string text;
  } cases[] = {
      {"text", TServerIn::Text(text), TKxValueKind::WideString, 0, u"a:b"},
      {"null text", TServerIn::Text(nullptr), TKxValueKind::WideString, 0, u""},
      {"integer", TServerIn::Integer(-7), TKxValueKind::Integer, -7, u""},
      {"true", TServerIn::Boolean(VARIANT_TRUE), TKxValueKind::Boolean, 1, u""},
      {"any non-zero is true", TServerIn::Boolean(VARIANT_BOOL(5)), TKxValueKind::Boolean, 1, u""},
      {"false", TServerIn::Boolean(VARIANT_FALSE), TKxValueKind::Boolean, 0, u""},
      {"64-bit", TServerIn::Int64(LONGLONG(1) << 40), TKxValueKind::Int64, LONGLONG(1) << 40, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TKxArg arg = c.in.ToArg();
    EXPECT_EQ(arg.Kind(), c.kind);
    EXPECT_EQ(arg.Number(), c.number);
    EXPECT_EQ(arg.Text(), c.text);
  }
  SysFreeString(text);
}

TEST(ServerIn, VariantArgumentIsACopy) {
  CComVariant value(u"first");
  TServerIn in = TServerIn::Variant(value);
  TKxArg arg = in.ToArg();
  value = CComVariant(u"changed");
  ASSERT_EQ(arg.Value().vt, VT_BSTR);
  EXPECT_EQ(kxtest::MarkedText(arg.Value().bstrVal), u"first");
  // The view itself follows the caller's variable.
  EXPECT_EQ(kxtest::MarkedText(in.Value().bstrVal), u"changed");
}

TEST(ServerOut, ClearEmptiesTextAndVariantOnly) {
  BSTR text = reinterpret_cast<BSTR>(0x1);  // an uninitialised [out] value: must not be freed
  VARIANT variant;
  variant.vt = VT_BSTR;
  variant.bstrVal = reinterpret_cast<BSTR>(0x1);
  LONG number = 42;
  VARIANT_BOOL flag = VARIANT_TRUE;
  TServerOut::Text(&text).Clear();
  TServerOut::Variant(&variant).Clear();
  TServerOut::Integer(&number).Clear();
  TServerOut::Boolean(&flag).Clear();
  TServerOut::Text(nullptr).Clear();
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(variant.vt, VT_EMPTY);
  EXPECT_EQ(number, 42);
  EXPECT_EQ(flag, VARIANT_TRUE);
}

TEST(ServerOut, AssignConvertsToTheParameterKind) {
  struct Case {
    const char* name;
    CComVariant answer;
    std::u16string text;  // what a text out receives, or "!" when the conversion fails
    LONG number;          // what an integer out receives, or -999 when it fails
    VARIANT_BOOL flag;    // what a boolean out receives, or 99 when it fails
  } cases[] = {
      {"text", CComVariant(u"12"), u"12", 12, VARIANT_TRUE},
      {"integer", CComVariant(LONG(-5)), u"-5", -5, VARIANT_TRUE},
      {"zero", CComVariant(LONG(0)), u"0", 0, VARIANT_FALSE},
      {"boolean", CComVariant(true), u"-1", -1, VARIANT_TRUE},
      {"not a number", CComVariant(u"abc"), u"abc", -999, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BSTR text = nullptr;
    HRESULT hr = TServerOut::Text(&text).Assign(c.answer);
    EXPECT_EQ(SUCCEEDED(hr) ? kxtest::MarkedText(text) : u"!", c.text);
    SysFreeString(text);

    LONG number = -999;
    hr = TServerOut::Integer(&number).Assign(c.answer);
    EXPECT_EQ(number, c.number);
    EXPECT_EQ(SUCCEEDED(hr), c.number != -999);

    VARIANT_BOOL flag = 99;
    hr = TServerOut::Boolean(&flag).Assign(c.answer);
    EXPECT_EQ(flag, c.flag);
    EXPECT_EQ(SUCCEEDED(hr), c.flag != 99);
  }
}

TEST(ServerOut, NothingReadLeavesTheClearedValue) {
  CComVariant nothing;
  BSTR text = nullptr;
  LONG number = 17;  // integers keep what the caller passed
  VARIANT variant;
  VariantInit(&variant);
  EXPECT_EQ(TServerOut::Text(&text).Assign(nothing), S_OK);
  EXPECT_EQ(TServerOut::Integer(&number).Assign(nothing), S_OK);
  EXPECT_EQ(TServerOut::Variant(&variant).Assign(nothing), S_OK);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(number, 17);
  EXPECT_EQ(variant.vt, VT_EMPTY);
  EXPECT_EQ(TServerOut::Text(nullptr).Assign(CComVariant(u"x")), E_POINTER);
}

TEST(ServerOut, VariantOutGetsItsOwnByteArray) {
  CComVariant answer;
  answer.vt = VT_ARRAY | VT_UI1;
  answer.parray = SafeArrayCreateVector(VT_UI1, 0, 3);
  ASSERT_NE(answer.parray, nullptr);
  for (LONG i = 0; i < 3; ++i) {
    BYTE b = static_cast<BYTE>(10 + i);
    ASSERT_EQ(SafeArrayPutElement(answer.parray, &i, &b), S_OK);
  }
  VARIANT out;
  VariantInit(&out);
  TServerOut target = TServerOut::Variant(&out);
  ASSERT_EQ(target.Assign(answer), S_OK);
  answer.Clear();  // the out value does not share the answer's array
  ASSERT_EQ(out.vt, VT_ARRAY | VT_UI1);
  LONG index = 2;
  BYTE b = 0;
  ASSERT_EQ(SafeArrayGetElement(out.parray, &index, &b), S_OK);
  EXPECT_EQ(b, 12);
  // A second answer replaces the first without leaking it (checked by the leak checker).
  ASSERT_EQ(target.Assign(CComVariant(u"again")), S_OK);
  EXPECT_EQ(out.vt, VT_BSTR);
  VariantClear(&out);

  BSTR text = nullptr;
  TServerOut textOut = TServerOut::Text(&text);
  ASSERT_EQ(textOut.Assign(CComVariant(u"one")), S_OK);
  ASSERT_EQ(textOut.Assign(CComVariant(u"two")), S_OK);
  EXPECT_EQ(kxtest::MarkedText(text), u"two");
  SysFreeString(text);
}

}  // namespace
