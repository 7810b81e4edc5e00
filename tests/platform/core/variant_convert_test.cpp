/*
 * Checks VariantChangeType between text, numbers, booleans, currency, dates and objects, including
 * rounding, overflow and type mismatch. A small owner type initialises each VARIANT and clears it
 * at scope exit, so strings and object references are released even when an expectation fails.
 * Tables drive the conversions to and from text, while separate tests cover empty and null values,
 * in-place and by-reference sources, and objects read through their value property. Several tests
 * reuse one output variant, which the conversion has to replace each time.
 */
#include <gtest/gtest.h>

#include <string>

#include "counted_object.h"
#include "kx/bstr.h"
#include "kx/oaidl.h"

namespace {

// Owns a VARIANT for the length of a test.
struct Var {
  VARIANT v;
  Var() { VariantInit(&v); }
  // Frees a held BSTR or releases a held object, so whatever a test stores in v must be owned by
  // it. Data behind a VT_BYREF pointer is left alone.
  ~Var() { VariantClear(&v); }
  static Var I4(LONG x) { Var r; r.v.vt = VT_I4; r.v.lVal = x; return r; }
  static Var R8(double x) { Var r; r.v.vt = VT_R8; r.v.dblVal = x; return r; }
  static Var R4(float x) { Var r; r.v.vt = VT_R4; r.v.fltVal = x; return r; }
  static Var Bool(bool x) { Var r; r.v.vt = VT_BOOL; r.v.boolVal = x ? VARIANT_TRUE : VARIANT_FALSE; return r; }
  static Var Text(const char16_t* s) { Var r; r.v.vt = VT_BSTR; r.v.bstrVal = SysAllocString(s); return r; }
  // Stores the value through the 64-bit member, and the conversion then reads the member that
  // belongs to vt. On a little-endian machine a narrower member sees the low bytes, so -5 reads
  // back as -5 from VT_I1, and -1 as VT_UI8 is 18446744073709551615.
  static Var Of(VARTYPE vt, LONGLONG bits) { Var r; r.v.vt = vt; r.v.llVal = bits; return r; }
  // Takes over the contents and empties the source, so that only one destructor frees a string.
  // Declaring this move also rules out copying, which would leave two owners of one BSTR.
  Var(Var&& o) noexcept { v = o.v; VariantInit(&o.v); }
};

// Converts into a fresh variant and builds the result from the BSTR's stored length. A failed
// conversion returns a marker text, so a table comparison reports it as a mismatch instead of
// reading a missing string.
std::u16string ToText(const VARIANT& v, USHORT flags = 0) {
  Var out;
  HRESULT hr = VariantChangeType(&out.v, &v, flags, VT_BSTR);
  if (FAILED(hr)) return u"<failed>";
  EXPECT_EQ(out.v.vt, VT_BSTR);
  return std::u16string(out.v.bstrVal, SysStringLen(out.v.bstrVal));
}

struct ToTextCase {
  Var value;
  USHORT flags;
  std::u16string text;
};

TEST(VariantConvert, ToText) {
  CY cy;
  // Currency is an integer count of ten-thousandths, so -12345 stands for -1.2345.
  cy.int64 = -12345;
  Var currency;
  currency.v.vt = VT_CY;
  currency.v.cyVal = cy;
  ToTextCase cases[] = {
      {Var::I4(-7), 0, u"-7"},
      {Var::Bool(true), 0, u"-1"},
      {Var::Bool(false), 0, u"0"},
      {Var::Bool(true), VARIANT_ALPHABOOL, u"True"},
      {Var::Bool(false), VARIANT_LOCALBOOL, u"False"},
      {Var(), 0, u""},
      {Var::Of(VT_I1, -5), 0, u"-5"},
      {Var::Of(VT_UI1, 200), 0, u"200"},
      {Var::Of(VT_I2, -300), 0, u"-300"},
      {Var::Of(VT_UI2, 65535), 0, u"65535"},
      {Var::Of(VT_UI4, 4000000000LL), 0, u"4000000000"},
      {Var::Of(VT_INT, -1), 0, u"-1"},
      {Var::Of(VT_UINT, 7), 0, u"7"},
      {Var::Of(VT_I8, -9000000000LL), 0, u"-9000000000"},
      {Var::Of(VT_UI8, -1), 0, u"18446744073709551615"},
      {Var::R8(0.5), 0, u"0.5"},
      {Var::R8(1e20), 0, u"1E+20"},
      {Var::R8(-2.25), 0, u"-2.25"},
      {Var::R8(0.1 + 0.2), 0, u"0.3"},
      {Var::R8(1.0 / 3), 0, u"0.333333333333333"},
      {Var::R8(123456789012345.0), 0, u"123456789012345"},
      {Var::R8(1234567890123456.0), 0, u"1.23456789012346E+15"},
      {Var::R8(0.0000001), 0, u"1E-07"},
      {Var::R8(-0.0), 0, u"0"},
      {Var::R4(0.1f), 0, u"0.1"},
      {std::move(currency), 0, u"-1.2345"},
      {Var::Text(u"same"), 0, u"same"},
  };
  for (const auto& c : cases) EXPECT_EQ(ToText(c.value.v, c.flags), c.text) << "type " << c.value.v.vt;
}

struct FromTextCase {
  const char16_t* text;
  VARTYPE vt;
  HRESULT hr;
  // Ignored for rows that expect a failure.
  LONGLONG bits;  // the expected value, read through the union member of vt
};

TEST(VariantConvert, FromText) {
  const FromTextCase cases[] = {
      {u"42", VT_I4, S_OK, 42},
      {u"  -42  ", VT_I4, S_OK, -42},
      {u"1,000", VT_I4, S_OK, 1000},
      {u"2.5", VT_I4, S_OK, 2},  // half to even
      {u"3.5", VT_I4, S_OK, 4},
      {u"1e3", VT_I2, S_OK, 1000},
      {u"abc", VT_I4, DISP_E_TYPEMISMATCH, 0},
      {u"", VT_I4, DISP_E_TYPEMISMATCH, 0},
      {u"12abc", VT_I4, DISP_E_TYPEMISMATCH, 0},
      {u"1e", VT_I4, DISP_E_TYPEMISMATCH, 0},
      {u"99999999999", VT_I4, DISP_E_OVERFLOW, 0},
      {u"2147483647", VT_I4, S_OK, 2147483647},
      {u"-2147483648", VT_I4, S_OK, -2147483647LL - 1},
      {u"256", VT_UI1, DISP_E_OVERFLOW, 0},
      {u"-1", VT_UI4, DISP_E_OVERFLOW, 0},
      {u"9223372036854775807", VT_I8, S_OK, 9223372036854775807LL},
      {u"99999999999999999999", VT_I8, DISP_E_OVERFLOW, 0},
      {u"1e400", VT_R8, DISP_E_OVERFLOW, 0},
  };
  for (const auto& c : cases) {
    // A new output per row starts as VT_EMPTY, so the check after a failure shows that no partial
    // result was left in it.
    Var in = Var::Text(c.text), out;
    EXPECT_EQ(VariantChangeType(&out.v, &in.v, 0, c.vt), c.hr) << std::u16string(c.text).size() << " vt " << c.vt;
    if (c.hr != S_OK) {
      EXPECT_EQ(out.v.vt, VT_EMPTY);
      continue;
    }
    EXPECT_EQ(out.v.vt, c.vt);
    // Each integer type has to be read through its own union member. A successful row with a type
    // not listed here fails the test rather than passing unchecked.
    switch (c.vt) {
      case VT_UI1: EXPECT_EQ(out.v.bVal, c.bits); break;
      case VT_I2: EXPECT_EQ(out.v.iVal, c.bits); break;
      case VT_I4: EXPECT_EQ(out.v.lVal, c.bits); break;
      case VT_I8: EXPECT_EQ(out.v.llVal, c.bits); break;
      default: ADD_FAILURE() << "no reader for vt " << c.vt;
    }
  }
  // Blanks around the number are accepted, and 1.25e2 is exactly 125, so the doubles can be
  // compared for equality.
  Var real = Var::Text(u" 1.25e2 "), out;
  EXPECT_EQ(VariantChangeType(&out.v, &real.v, 0, VT_R8), S_OK);
  EXPECT_EQ(out.v.dblVal, 125.0);
}

TEST(VariantConvert, BoolAndNumbers) {
  Var out;
  // VARIANT_TRUE is -1, and numeric targets receive that value. As an unsigned byte it becomes 255
  // without an overflow error, unlike the integer -1 converted to VT_UI2 further down.
  Var t = Var::Bool(true);
  EXPECT_EQ(VariantChangeType(&out.v, &t.v, 0, VT_I4), S_OK);
  EXPECT_EQ(out.v.lVal, -1);
  EXPECT_EQ(VariantChangeType(&out.v, &t.v, 0, VT_UI1), S_OK);
  EXPECT_EQ(out.v.bVal, 255);
  EXPECT_EQ(VariantChangeType(&out.v, &t.v, 0, VT_R8), S_OK);
  EXPECT_EQ(out.v.dblVal, -1.0);
  Var zero = Var::R8(0.0), five = Var::I4(5);
  EXPECT_EQ(VariantChangeType(&out.v, &zero.v, 0, VT_BOOL), S_OK);
  EXPECT_EQ(out.v.boolVal, VARIANT_FALSE);
  EXPECT_EQ(VariantChangeType(&out.v, &five.v, 0, VT_BOOL), S_OK);
  EXPECT_EQ(out.v.boolVal, VARIANT_TRUE);
  // Text becomes a boolean either as a word, whatever its case and surrounding blanks, or as a
  // nonzero number.
  for (const char16_t* yes : {u"True", u" true ", u"-1", u"2"}) {
    Var text = Var::Text(yes);
    EXPECT_EQ(VariantChangeType(&out.v, &text.v, 0, VT_BOOL), S_OK);
    EXPECT_EQ(out.v.boolVal, VARIANT_TRUE);
  }
  Var maybe = Var::Text(u"maybe");
  EXPECT_EQ(VariantChangeType(&out.v, &maybe.v, 0, VT_BOOL), DISP_E_TYPEMISMATCH);
  // 40000 is above 32767, the largest 16-bit signed value.
  Var big = Var::R8(40000.0);
  EXPECT_EQ(VariantChangeType(&out.v, &big.v, 0, VT_I2), DISP_E_OVERFLOW);
  Var negative = Var::I4(-1);
  EXPECT_EQ(VariantChangeType(&out.v, &negative.v, 0, VT_UI2), DISP_E_OVERFLOW);
  // 1e300 is finite as a double but far beyond the largest float, about 3.4e38.
  Var huge = Var::R8(1e300);
  EXPECT_EQ(VariantChangeType(&out.v, &huge.v, 0, VT_R4), DISP_E_OVERFLOW);
  Var money = Var::R8(1.23456);
  EXPECT_EQ(VariantChangeType(&out.v, &money.v, 0, VT_CY), S_OK);
  // 1.23456 times 10000 is 12345.6, which rounds to 12346 ten-thousandths.
  EXPECT_EQ(out.v.cyVal.int64, 12346);
}

TEST(VariantConvert, EmptyAndNull) {
  // Empty and null behave differently: empty converts to zero or false, while null converts to
  // none of the value types tried here, only to VT_NULL and VT_EMPTY.
  Var empty, null, out;
  null.v.vt = VT_NULL;
  EXPECT_EQ(VariantChangeType(&out.v, &empty.v, 0, VT_I4), S_OK);
  EXPECT_EQ(out.v.lVal, 0);
  EXPECT_EQ(VariantChangeType(&out.v, &empty.v, 0, VT_BOOL), S_OK);
  EXPECT_EQ(out.v.boolVal, VARIANT_FALSE);
  for (VARTYPE vt : {VT_BSTR, VT_I4, VT_BOOL, VT_R8, VT_UI1}) {
    EXPECT_EQ(VariantChangeType(&out.v, &null.v, 0, vt), DISP_E_TYPEMISMATCH) << vt;
  }
  EXPECT_EQ(VariantChangeType(&out.v, &null.v, 0, VT_NULL), S_OK);
  EXPECT_EQ(out.v.vt, VT_NULL);
  EXPECT_EQ(VariantChangeType(&out.v, &null.v, 0, VT_EMPTY), S_OK);
  EXPECT_EQ(out.v.vt, VT_EMPTY);
  Var number = Var::I4(3);
  EXPECT_EQ(VariantChangeType(&out.v, &number.v, 0, VT_NULL), DISP_E_TYPEMISMATCH);
}

TEST(VariantConvert, InPlaceByReferenceAndPending) {
  Var v = Var::I4(12);
  // Source and destination are the same variant, so the old value must be read before it is
  // replaced. The second call does this with a BSTR, which also has to be freed.
  EXPECT_EQ(VariantChangeType(&v.v, &v.v, 0, VT_BSTR), S_OK);
  ASSERT_EQ(v.v.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(v.v.bstrVal), u"12");
  EXPECT_EQ(VariantChangeType(&v.v, &v.v, 0, VT_R8), S_OK);
  EXPECT_EQ(v.v.dblVal, 12.0);

  SHORT small = -3;
  Var ref, out;
  ref.v.vt = VT_I2 | VT_BYREF;
  // The variant borrows the address of small, so small must outlive the conversion. The source is
  // read through the pointer and keeps its value.
  ref.v.piVal = &small;
  EXPECT_EQ(VariantChangeType(&out.v, &ref.v, 0, VT_BSTR), S_OK);
  EXPECT_EQ(std::u16string(out.v.bstrVal), u"-3");
  EXPECT_EQ(small, -3);

  Var number = Var::I4(1);
  // A date is a double counting days, so the integer 1 becomes 1.0.
  EXPECT_EQ(VariantChangeType(&out.v, &number.v, 0, VT_DATE), S_OK);
  EXPECT_EQ(out.v.date, 1.0);
  // A by-reference target is an invalid type, whereas an array target is a valid type that a plain
  // number cannot become. The two give different errors.
  EXPECT_EQ(VariantChangeType(&out.v, &number.v, 0, VT_BYREF | VT_I4), DISP_E_BADVARTYPE);
  EXPECT_EQ(VariantChangeType(&out.v, &number.v, 0, VT_ARRAY | VT_I4), DISP_E_TYPEMISMATCH);
}

TEST(VariantConvert, ObjectsThroughTheirValueProperty) {
  CountedObject object;
  object.has_value = true;
  object.value = 77;
  Var v, out;
  v.v.vt = VT_DISPATCH;
  v.v.pdispVal = &object;
  // Clearing v releases one reference, so one is added here for the variant to own. Without it the
  // final count would be too low.
  object.AddRef();
  EXPECT_EQ(VariantChangeType(&out.v, &v.v, 0, VT_BSTR), S_OK);
  EXPECT_EQ(std::u16string(out.v.bstrVal), u"77");
  // The flag forbids reading the object's value property, so the conversion that just gave "77"
  // now has nothing to work with.
  EXPECT_EQ(VariantChangeType(&out.v, &v.v, VARIANT_NOVALUEPROP, VT_BSTR), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(VariantChangeType(&out.v, &v.v, 0, VT_UNKNOWN), S_OK);
  EXPECT_EQ(out.v.punkVal, static_cast<IUnknown*>(&object));
  // The conversion to VT_UNKNOWN gave out a reference of its own, which is dropped here.
  VariantClear(&out.v);
  object.has_value = false;
  EXPECT_EQ(VariantChangeType(&out.v, &v.v, 0, VT_I4), DISP_E_TYPEMISMATCH);
  // Cleared by hand, ahead of the destructor, so that the count can be checked while the object is
  // still in scope. A count of 1 shows that no conversion kept or lost a reference.
  VariantClear(&v.v);
  EXPECT_EQ(object.references, 1u);
}

}  // namespace
