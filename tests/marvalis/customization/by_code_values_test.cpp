// The code-to-value tables read from the answer of "GetByCodeValue".
#include <gtest/gtest.h>

#include "customization/by_code_values.h"
#include "support/server/fields_section.h"
#include "kx/codepage.h"

namespace {

// Answer records are built as UTF-8, converted to wide text and parsed into a set of tables, which
// is then asked in both directions, code to value and value to code. A lookup needs the table, the
// column and the code or value all to match. Parsing reports a malformed answer by its result,
// while an empty answer is a success without tables.
CBstr FromUtf8(const std::string& text) { return CBstr(KxFromUtf8(text).c_str()); }

TEST(ByCodeValuesTest, EachAnswerRecordIsOneTableWithItsCodes) {
  const std::string answer = kxtest::ByCodeAnswerRecord("PRIORITIES", "PR_NAME", {{1, "Low"}, {5, "High"}}) +
                             kxtest::ByCodeAnswerRecord("SEVERITIES", "SV_NAME", {{-2, "Minor"}});
  CByCodeValues values;
  ASSERT_EQ(CByCodeValues::FromAnswer(FromUtf8(answer).GetString(), values), S_OK);
  CBstr value;
  // Table and column names match without regard to case, unlike the values: "high" below does not
  // find "High".
  ASSERT_TRUE(values.CodeToValue(u"priorities", u"pr_name", 5, value));
  EXPECT_EQ(std::u16string(value.GetString()), u"High");
  ASSERT_TRUE(values.CodeToValue(u"SEVERITIES", u"SV_NAME", -2, value));
  EXPECT_EQ(std::u16string(value.GetString()), u"Minor");
  EXPECT_FALSE(values.CodeToValue(u"PRIORITIES", u"PR_NAME", 7, value));
  EXPECT_FALSE(values.CodeToValue(u"PRIORITIES", u"PR_ID", 5, value));
  EXPECT_FALSE(values.CodeToValue(u"NONE", u"PR_NAME", 5, value));

  LONG code = 0;
  ASSERT_TRUE(values.ValueToCode(u"PRIORITIES", u"PR_NAME", u"High", code));
  EXPECT_EQ(code, 5);
  EXPECT_FALSE(values.ValueToCode(u"PRIORITIES", u"PR_NAME", u"high", code));
  EXPECT_FALSE(values.ValueToCode(u"SEVERITIES", u"SV_NAME", u"High", code));
}

TEST(ByCodeValuesTest, AnUnreadableAnswerOrACodeThatIsNoNumberIsRefused) {
  // The codes fail as text that is no number and as a number beyond the 2147483647 a LONG can
  // hold; the last record breaks off after its code.
  const std::string bad[] = {
      kxtest::WriteFieldRecord({{"PRIORITIES", "PR_NAME"}, {"five", "High"}}),
      kxtest::WriteFieldRecord({{"PRIORITIES", "PR_NAME"}, {"99999999999", "High"}}),
      "{\r\nPRIORITIES:PR_NAME,\r\n1:",
  };
  for (const std::string& answer : bad) {
    CByCodeValues values;
    // The target already holds an entry, so the refusal is also checked on tables that are not
    // empty.
    values.Add(CBstr(u"T"), CBstr(u"C"), 1, CBstr(u"kept?"));
    EXPECT_EQ(CByCodeValues::FromAnswer(FromUtf8(answer).GetString(), values), E_INVALIDARG) << answer;
  }
  CByCodeValues empty;
  EXPECT_EQ(CByCodeValues::FromAnswer(u"", empty), S_OK);
  EXPECT_TRUE(empty.Empty());
}

}  // namespace
