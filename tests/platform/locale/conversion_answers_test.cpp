// Texts whose conversion answers are fixed one by one: dates with blanks between the numbers, two
// numbers that are no month and day, a month name beside a number that cannot be its day,
// one-letter day halves, an hour past noon with a designator, the literal booleans and a
// single-precision value halfway between two texts.
#include <gtest/gtest.h>

#include <string>

#include "kx/bstr.h"
#include "kx/clock.h"
#include "kx/locale.h"
#include "kx/oledate.h"
#include "kx/variant.h"
#include "support/com_text.h"

namespace {

// The test clock's year stands in for the current year of the texts without one.
constexpr WORD kAnswerClockYear = 2031;

struct ConversionAnswer {
  const char16_t* text;  // the VT_BSTR source; null for the VT_R4 source `single`
  float single;
  VARTYPE to;
  HRESULT hr;
  double number;            // the VT_DATE value, the VT_BOOL value or the VT_I4 value
  const char16_t* written;  // the VT_BSTR text
};

constexpr double kJan2nd2031 = 47850.0;  // no year in the text: the clock's
constexpr double kJan14th2031 = kJan2nd2031 + 12;
constexpr double kFeb1st1930 = 10990.0;
constexpr double kElevenToOne = 779.0 / 1440;
constexpr double kOnePm = 13.0 / 24;

const ConversionAnswer kConversionAnswers[] = {
    // Blanks separate the numbers of a date as "/" and "-" do.
    {u"1 2 1970", 0, VT_DATE, S_OK, 25570.0, nullptr},
    {u"1 2 3", 0, VT_DATE, S_OK, 37623.0, nullptr},
    {u"14 2 3", 0, VT_DATE, S_OK, 41673.0, nullptr},  // 14 is no month: year, month, day
    {u"32 2 3", 0, VT_DATE, S_OK, 11722.0, nullptr},
    {u"1 2", 0, VT_DATE, S_OK, kJan2nd2031, nullptr},
    {u"1 2 3 4.5", 0, VT_DATE, S_OK, 37623.0 + 4.0 / 24 + 5.0 / 1440, nullptr},
    {u"3 am 1 2", 0, VT_DATE, S_OK, kJan2nd2031 + 3.0 / 24, nullptr},
    {u"1 2 3 am", 0, VT_DATE, S_OK, kJan2nd2031 + 3.0 / 24, nullptr},
    // Two numbers that are no month and day: day and month when the first cannot be a month ...
    {u"14 1", 0, VT_DATE, S_OK, kJan14th2031, nullptr},
    {u"14/1", 0, VT_DATE, S_OK, kJan14th2031, nullptr},
    {u"14-1", 0, VT_DATE, S_OK, kJan14th2031, nullptr},
    {u"1 14", 0, VT_DATE, S_OK, kJan14th2031, nullptr},
    // ... month and year, of the month's first day, when neither number can be the day.
    {u"30 2", 0, VT_DATE, S_OK, kFeb1st1930, nullptr},
    {u"30/2", 0, VT_DATE, S_OK, kFeb1st1930, nullptr},
    {u"30-2", 0, VT_DATE, S_OK, kFeb1st1930, nullptr},
    {u"2 30", 0, VT_DATE, S_OK, kFeb1st1930, nullptr},
    {u"2/30", 0, VT_DATE, S_OK, kFeb1st1930, nullptr},
    {u"2-30", 0, VT_DATE, S_OK, kFeb1st1930, nullptr},
    {u"13 14", 0, VT_DATE, DISP_E_TYPEMISMATCH, 0, nullptr},  // neither is a month
    // A month name beside a number that cannot be a day: a two-digit year, the first of the month.
    {u"Jan 35", 0, VT_DATE, S_OK, 12785.0, nullptr},
    {u"35 Jan", 0, VT_DATE, S_OK, 12785.0, nullptr},
    {u"Jan-35", 0, VT_DATE, S_OK, 12785.0, nullptr},
    {u"35/Jan", 0, VT_DATE, S_OK, 12785.0, nullptr},
    // One-letter day halves.
    {u"12:59 p", 0, VT_DATE, S_OK, kElevenToOne, nullptr},
    {u"12:59 A", 0, VT_DATE, S_OK, 59.0 / 1440, nullptr},
    {u"00:00 a", 0, VT_DATE, S_OK, 0.0, nullptr},
    // An hour past noon keeps its value whatever the designator says.
    {u"13:00 AM", 0, VT_DATE, S_OK, kOnePm, nullptr},
    {u"13:00 PM", 0, VT_DATE, S_OK, kOnePm, nullptr},
    // Dotted times without a full date before them stay refused.
    {u"2.5", 0, VT_DATE, DISP_E_TYPEMISMATCH, 0, nullptr},
    {u"14.30", 0, VT_DATE, DISP_E_TYPEMISMATCH, 0, nullptr},
    {u"14.3.7", 0, VT_DATE, DISP_E_TYPEMISMATCH, 0, nullptr},
    // The literal booleans, exactly as written.
    {u"#TRUE#", 0, VT_BOOL, S_OK, VARIANT_TRUE, nullptr},
    {u"#FALSE#", 0, VT_BOOL, S_OK, VARIANT_FALSE, nullptr},
    {u"#False#", 0, VT_BOOL, DISP_E_TYPEMISMATCH, 0, nullptr},
    // Seven digits of a single-precision value: a tie rounds away from zero ...
    {nullptr, 654322.25f, VT_BSTR, S_OK, 0, u"654322.3"},
    {nullptr, -654322.25f, VT_BSTR, S_OK, 0, u"-654322.3"},
    {nullptr, 0.5f, VT_BSTR, S_OK, 0, u"0.5"},
    {nullptr, 654322.2f, VT_BSTR, S_OK, 0, u"654322.2"},  // no tie: 654322.1875 rounds down
    // ... while to an integer it goes to the even neighbour.
    {nullptr, 2.5f, VT_I4, S_OK, 2, nullptr},
    {nullptr, 3.5f, VT_I4, S_OK, 4, nullptr},
};

std::string AnswerTrace(const ConversionAnswer& row) {
  if (row.text) return KxToUtf8(row.text);
  return std::to_string(row.single) + "f";
}

// Checks one result VARIANT against the row's answer.
void ExpectConversionAnswer(const ConversionAnswer& row, HRESULT hr, const VARIANT& out) {
  ASSERT_EQ(hr, row.hr);
  if (FAILED(row.hr)) {
    EXPECT_EQ(out.vt, VT_EMPTY);
    return;
  }
  ASSERT_EQ(out.vt, row.to);
  switch (row.to) {
    case VT_DATE: EXPECT_NEAR(out.date, row.number, 1e-9); break;
    case VT_BOOL: EXPECT_EQ(out.boolVal, static_cast<VARIANT_BOOL>(row.number)); break;
    case VT_I4: EXPECT_EQ(out.lVal, static_cast<LONG>(row.number)); break;
    case VT_BSTR: EXPECT_EQ(kxtest::Text(out.bstrVal), row.written); break;
    default: FAIL() << "no check for type " << row.to;
  }
}

class ConversionAnswersTest : public testing::Test {
 protected:
  void SetUp() override {
    KxInstallTestClock();
    SYSTEMTIME noon{kAnswerClockYear, 6, 0, 15, 12, 0, 0, 0};
    ASSERT_TRUE(KxSetTestClockSystemTime(&noon));
    SYSTEMTIME local{};
    GetLocalTime(&local);
    ASSERT_EQ(local.wYear, kAnswerClockYear);
  }
  void TearDown() override { KxUninstallTestClock(); }
};

// Every row through VariantChangeTypeEx in en-US and through VariantChangeType (the user locale,
// en-US here); the date rows also through VarDateFromStr.
TEST_F(ConversionAnswersTest, EveryTextGivesItsAnswerOnEveryRoad) {
  for (const ConversionAnswer& row : kConversionAnswers) {
    SCOPED_TRACE(AnswerTrace(row));
    VARIANT source;
    VariantInit(&source);
    if (row.text) {
      source.vt = VT_BSTR;
      source.bstrVal = SysAllocString(row.text);
    } else {
      source.vt = VT_R4;
      source.fltVal = row.single;
    }
    for (bool explicit_locale : {true, false}) {
      SCOPED_TRACE(explicit_locale ? "VariantChangeTypeEx 0x409" : "VariantChangeType");
      VARIANT out;
      VariantInit(&out);
      const HRESULT hr = explicit_locale ? VariantChangeTypeEx(&out, &source, KX_LCID_EN_US, 0, row.to)
                                         : VariantChangeType(&out, &source, 0, row.to);
      ExpectConversionAnswer(row, hr, out);
      VariantClear(&out);
    }
    if (row.text && row.to == VT_DATE) {
      SCOPED_TRACE("VarDateFromStr");
      DATE value = -1;
      EXPECT_EQ(VarDateFromStr(row.text, KX_LCID_EN_US, 0, &value), row.hr);
      if (SUCCEEDED(row.hr)) {
        EXPECT_NEAR(value, row.number, 1e-9);
      }
    }
    VariantClear(&source);
  }
}

}  // namespace
