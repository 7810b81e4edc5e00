/*
 * Checks how VariantChangeType and VariantChangeTypeEx convert to and from VT_DATE, and how number
 * texts depend on the locale. Most tests walk a table of inputs with the expected HRESULT, and
 * look at the converted value only where success is expected. Var owns each VARIANT, so texts
 * allocated for a case are freed when its turn of the loop ends.
 */
#include <gtest/gtest.h>

#include <string>

#include "kx/bstr.h"
#include "kx/oledate.h"
#include "kx/variant.h"
#include "support/locale_guard.h"
#include "support/com_text.h"

namespace {

// Owns one VARIANT from VariantInit to VariantClear. Copying is deleted because two copies would
// hold the same BSTR and free it twice.
struct Var {
  VARIANT v;
  Var() { VariantInit(&v); }
  ~Var() { VariantClear(&v); }
  Var(const Var&) = delete;
};

void SetDate(Var& x, double d) {
  // Clearing first frees a BSTR left from earlier use; overwriting the union directly would leak
  // it.
  VariantClear(&x.v);
  x.v.vt = VT_DATE;
  x.v.date = d;
}
void SetText(Var& x, const char16_t* text) {
  VariantClear(&x.v);
  x.v.vt = VT_BSTR;
  // The new BSTR belongs to the variant from here on and is freed by its next VariantClear.
  x.v.bstrVal = SysAllocString(text);
}

// Builds expected values from calendar fields through SystemTimeToVariantTime. A refused date is
// recorded as a test failure, and the caller then gets 0.
double OleDate(WORD y, WORD mo, WORD d, WORD h = 0, WORD mi = 0, WORD s = 0) {
  SYSTEMTIME t{y, mo, 0, d, h, mi, s, 0};
  double value = 0;
  EXPECT_TRUE(SystemTimeToVariantTime(&t, &value));
  return value;
}

// One conversion to VT_DATE. The date member counts only when hr is S_OK.
struct ToDateCase {
  VARTYPE vt;
  LONGLONG bits;  // the value's bits for integer types
  double real;    // for VT_R8
  HRESULT hr;
  double date;
};

TEST(VariantDate, NumbersAndBooleansBecomeDates) {
  // The limits are open at whole days: -657434.5 and 2958465.9 still fall on the first and last
  // valid day, while -657435 and 2958466 overflow. VARIANT_TRUE is -1, so it becomes the day
  // before the zero date.
  const ToDateCase cases[] = {
      {VT_I4, 41705, 0, S_OK, 41705.0},
      {VT_I2, -1, 0, S_OK, -1.0},
      {VT_UI1, 2, 0, S_OK, 2.0},
      {VT_R8, 0, 41705.5, S_OK, 41705.5},
      {VT_R8, 0, -657434.5, S_OK, -657434.5},
      {VT_R8, 0, 2958465.9, S_OK, 2958465.9},
      {VT_R8, 0, 2958466.0, DISP_E_OVERFLOW, 0},
      {VT_R8, 0, -657435.0, DISP_E_OVERFLOW, 0},
      {VT_R8, 0, 1e300, DISP_E_OVERFLOW, 0},
      {VT_I4, 2958466, 0, DISP_E_OVERFLOW, 0},
      {VT_I8, 100000000000LL, 0, DISP_E_OVERFLOW, 0},
      {VT_BOOL, VARIANT_TRUE, 0, S_OK, -1.0},
      {VT_BOOL, VARIANT_FALSE, 0, S_OK, 0.0},
      {VT_EMPTY, 0, 0, S_OK, 0.0},
      {VT_NULL, 0, 0, DISP_E_TYPEMISMATCH, 0},
      {VT_ERROR, 0, 0, DISP_E_TYPEMISMATCH, 0},
  };
  for (const ToDateCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "vt " << c.vt << " bits " << c.bits << " real " << c.real);
    // Fresh variants for each case, so the VT_EMPTY check after a failure can't see a result of
    // the case before.
    Var in, out;
    in.v.vt = c.vt;
    if (c.vt == VT_R8) in.v.dblVal = c.real;
    else if (c.vt == VT_BOOL) in.v.boolVal = static_cast<VARIANT_BOOL>(c.bits);
    else in.v.llVal = c.bits;
    EXPECT_EQ(VariantChangeType(&out.v, &in.v, 0, VT_DATE), c.hr);
    if (c.hr == S_OK) {
      EXPECT_EQ(out.v.vt, VT_DATE);
      EXPECT_EQ(out.v.date, c.date);
    } else {
      EXPECT_EQ(out.v.vt, VT_EMPTY);
    }
  }
}

TEST(VariantDate, DatesBecomeNumbersBooleansAndTexts) {
  Var date, out;
  SetDate(date, 41705.75);
  ASSERT_EQ(VariantChangeType(&out.v, &date.v, 0, VT_R8), S_OK);
  EXPECT_EQ(out.v.dblVal, 41705.75);
  ASSERT_EQ(VariantChangeType(&out.v, &date.v, 0, VT_I4), S_OK);
  EXPECT_EQ(out.v.lVal, 41706);  // rounded
  ASSERT_EQ(VariantChangeType(&out.v, &date.v, 0, VT_CY), S_OK);
  // A currency is an integer scaled by 10000, so 41705.75 is stored as 417057500.
  EXPECT_EQ(out.v.cyVal.int64, 417057500LL);
  // The rounded day 41706 is above 32767, the largest VT_I2, though it fitted VT_I4 above.
  EXPECT_EQ(VariantChangeType(&out.v, &date.v, 0, VT_I2), DISP_E_OVERFLOW);
  ASSERT_EQ(VariantChangeType(&out.v, &date.v, 0, VT_BOOL), S_OK);
  EXPECT_EQ(out.v.boolVal, VARIANT_TRUE);
  SetDate(date, 0);
  ASSERT_EQ(VariantChangeType(&out.v, &date.v, 0, VT_BOOL), S_OK);
  EXPECT_EQ(out.v.boolVal, VARIANT_FALSE);
  EXPECT_EQ(VariantChangeType(&out.v, &date.v, 0, VT_NULL), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(VariantChangeType(&out.v, &date.v, 0, VT_DISPATCH), DISP_E_TYPEMISMATCH);
  // As a plain number 3e6 is fine, but the last valid day is 2958465, so there is no calendar date
  // to write.
  SetDate(date, 3e6);  // no valid date: no text
  EXPECT_EQ(VariantChangeType(&out.v, &date.v, 0, VT_BSTR), DISP_E_OVERFLOW);
}

struct TextDateCase {
  LCID locale;
  const char16_t* text;
  HRESULT hr;
};

TEST(VariantDate, TextsConvertWithTheCallersLocale) {
  // The successful rows all name 7 March 2014, 14:05:09, which the loop relies on. US English puts
  // the month first and German the day, so reading one with the other's order would give 3 July. A
  // locale that isn't supported is an error of its own, not a fallback to the default.
  const TextDateCase cases[] = {
      {LOCALE_USER_DEFAULT, u"3/7/2014 2:05:09 PM", S_OK},
      {KX_LCID_EN_US, u"3/7/2014 2:05:09 PM", S_OK},
      {KX_LCID_DE_DE, u"07.03.2014 14:05:09", S_OK},
      {KX_LCID_EN_US, u"14.3.7", DISP_E_TYPEMISMATCH},
      {KX_LCID_EN_US, u"not a date", DISP_E_TYPEMISMATCH},
      {KX_LCID_EN_US, u"", DISP_E_TYPEMISMATCH},
      {0x040C, u"3/7/2014", DISP_E_UNKNOWNLCID},
  };
  for (const TextDateCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.locale);
    Var in, out;
    SetText(in, c.text);
    EXPECT_EQ(VariantChangeTypeEx(&out.v, &in.v, c.locale, 0, VT_DATE), c.hr);
    if (c.hr == S_OK) {
      EXPECT_NEAR(out.v.date, OleDate(2014, 3, 7, 14, 5, 9), 1e-9);
    }
  }
}

// A date at midnight shows no time, and its text converts back to the same date.
TEST(VariantDate, MidnightRoundTripsWithoutATime) {
  // The case at 08:00 on 30 December 1899 has day number 0 and the value 8/24, so it checks that a
  // bare time fraction survives the way through text.
  for (double date : {OleDate(2014, 3, 7), OleDate(2014, 3, 7, 14, 5, 9), OleDate(1899, 12, 30, 8), OleDate(1900, 1, 1)}) {
    SCOPED_TRACE(date);
    Var in, text, back;
    SetDate(in, date);
    ASSERT_EQ(VariantChangeType(&text.v, &in.v, 0, VT_BSTR), S_OK);
    ASSERT_EQ(VariantChangeType(&back.v, &text.v, 0, VT_DATE), S_OK);
    EXPECT_NEAR(back.v.date, date, 1e-9);
  }
  Var midnight, text;
  SetDate(midnight, OleDate(2014, 3, 7));
  ASSERT_EQ(VariantChangeType(&text.v, &midnight.v, 0, VT_BSTR), S_OK);
  EXPECT_EQ(kxtest::BstrText(text.v), u"3/7/2014");
}

struct NumberTextCase {
  LCID locale;
  const char16_t* text;
  VARTYPE to;
  HRESULT hr;
};

TEST(VariantDate, NumberTextsFollowTheLocale) {
  // Successful rows must convert to VT_R8 and mean 1234.5, because the loop reads dblVal and
  // compares with that one number. In German the comma starts the decimals, so a point after it,
  // as in 1,234.5, is a mismatch. Well-formed numbers too large for the target overflow instead:
  // 99999999999 exceeds 2147483647, and 1e400 exceeds the range of a double.
  const NumberTextCase cases[] = {
      {KX_LCID_EN_US, u"1,234.5", VT_R8, S_OK},
      {KX_LCID_DE_DE, u"1.234,5", VT_R8, S_OK},
      {KX_LCID_DE_DE, u"1,234.5", VT_R8, DISP_E_TYPEMISMATCH},
      {KX_LCID_EN_US, u"99999999999", VT_I4, DISP_E_OVERFLOW},
      {KX_LCID_EN_US, u"1e400", VT_R8, DISP_E_OVERFLOW},
      {KX_LCID_EN_US, u"12abc", VT_I4, DISP_E_TYPEMISMATCH},
      {0x040C, u"1", VT_I4, DISP_E_UNKNOWNLCID},
  };
  for (const NumberTextCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.locale);
    Var in, out;
    SetText(in, c.text);
    EXPECT_EQ(VariantChangeTypeEx(&out.v, &in.v, c.locale, 0, c.to), c.hr);
    if (c.hr == S_OK) {
      EXPECT_EQ(out.v.dblVal, 1234.5);
    }
  }
  Var real, out;
  real.v.vt = VT_R8;
  real.v.dblVal = 2.5;
  ASSERT_EQ(VariantChangeTypeEx(&out.v, &real.v, KX_LCID_DE_DE, 0, VT_BSTR), S_OK);
  EXPECT_EQ(kxtest::BstrText(out.v), u"2,5");
  // The conversion above named German explicitly; the one below names no locale and must pick up
  // German from the guard.
  LocaleGuard german(KX_LCID_DE_DE);
  ASSERT_EQ(VariantChangeType(&out.v, &real.v, 0, VT_BSTR), S_OK);
  EXPECT_EQ(kxtest::BstrText(out.v), u"2,5");
}

}  // namespace
