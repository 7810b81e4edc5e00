// The testing policy and the risk mapping of the risk-based testing settings: unset values, the
// level checks of their cells, and their texts read back equal.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "KxAPIOLELib_fwd.h"
#include "customization/rbt_records.h"
#include "customization/rbt_risk_mapping.h"
#include "customization/rbt_testing_policy.h"
#include "runtime/errors/gen_exception.h"
#include "runtime/records/cfrec.h"

namespace {

// The failure of a step as "code: message", or "ok".
std::u16string Outcome(const std::function<void()>& step) {
  // Only CGenException is turned into text. An exception of another type leaves this helper and
  // fails the calling test.
  try {
    step();
    return u"ok";
  } catch (const CGenException& error) {
    // Codes other than KxOLE_INVALID_PARAM all become "other: ", so expectations with that prefix
    // fix the message but not the code.
    return std::u16string(error.Code() == KxOLE_INVALID_PARAM ? u"5100: " : u"other: ") + error.Message().GetString();
  }
}

const std::u16string k467 = u"5100: The specified Business Criticality level does not exist.";
const std::u16string k468 = u"5100: The specified Failure Probability level does not exist.";
const std::u16string k469 = u"5100: The specified testing level does not exist.";

// Every cell gets a value, because a policy with an unset cell cannot be written as text.
CRBTTestingPolicy FilledPolicy() {
  CRBTTestingPolicy policy;
  // The formula stays within testing levels 1 to 4: cell (1, 1) gives 2 % 4 + 1 = 3 and cell (1,
  // 3) gives 4 % 4 + 1 = 1.
  for (LONG risk = 1; risk <= 3; ++risk)
    for (LONG fc = 1; fc <= 3; ++fc) policy.SetMatrix(risk, fc, (risk + fc) % 4 + 1);
  for (LONG level = 1; level <= 4; ++level) policy.SetPercentage(level, level * 10);
  for (LONG fc = 1; fc <= 3; ++fc) policy.SetEffortHours(fc, 100 - fc);
  return policy;
}

TEST(RBTTestingPolicy, StartsUnsetAndChecksTheLevelsOfItsCells) {
  CRBTTestingPolicy policy;
  EXPECT_EQ(policy.Matrix(3, 3), Global::kRBTUnset);
  EXPECT_EQ(policy.Percentage(4), Global::kRBTUnset);
  EXPECT_EQ(policy.EffortHours(1), Global::kRBTUnset);

  // The rows run in order on the same policy. The refused calls store nothing that is checked
  // later, while the last row leaves 77 in cell (1, 3) for the checks after the loop.
  const struct {
    const char* step;
    std::function<void()> call;
    std::u16string expected;
  } cases[] = {
      {"matrix row 0", [&] { policy.Matrix(0, 1); }, k467},
      {"matrix column 4", [&] { policy.SetMatrix(1, 4, 1); }, k467},
      {"percentage 5", [&] { policy.Percentage(5); }, k469},
      {"percentage 0", [&] { policy.SetPercentage(0, 1); }, k469},
      {"hours 4", [&] { policy.EffortHours(4); }, k468},
      {"hours -1", [&] { policy.SetEffortHours(-1, 1); }, k468},
      {"values are stored unchecked", [&] { policy.SetMatrix(1, 3, 77); }, u"ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(Outcome(c.call), c.expected) << c.step;
  // Row by risk level, column by Functional Complexity level.
  EXPECT_EQ(policy.Matrix(1, 3), 77);
  // The mirrored cell is still unset, which shows that row and column are not swapped on the way
  // in or out.
  EXPECT_EQ(policy.Matrix(3, 1), Global::kRBTUnset);
}

TEST(RBTTestingPolicy, TextHoldsHoursPercentagesAndMatrixAndReadsBackEqual) {
  const CRBTTestingPolicy policy = FilledPolicy();
  const CBstr text = policy.ToText();
  CFRec record(text);
  ASSERT_EQ(record.ReadRecord(), 1);
  ASSERT_EQ(record.GetNumberOfAttributes(), 3);
  EXPECT_EQ(std::u16string(record.GetAttributeName(0)), u"RBT_FC_EFFORT_HOURS");
  EXPECT_EQ(std::u16string(record.GetAttributeName(1)), u"RBT_TESTING_LEVEL_PERCENTS");
  EXPECT_EQ(std::u16string(record.GetAttributeName(2)), u"RBT_TESTING_POLICY_MATRIX");
  CFRec matrix, row;
  Global::OpenRequiredRecord(record, u"RBT_TESTING_POLICY_MATRIX", matrix);
  // HIGH is level 1 in both directions, so this reaches cell (1, 1). Its stored 3 is written as a
  // key word, not as a number.
  Global::OpenRequiredRecord(matrix, u"RBT_RISK_HIGH", row);
  EXPECT_EQ(std::u16string(row.GetValue(u"RBT_FC_HIGH")), u"RBT_TL_SANITY");  // (1 + 1) % 4 + 1

  CRBTTestingPolicy read;
  read.FromText(text.GetString());
  EXPECT_EQ(read, policy);
}

TEST(RBTTestingPolicy, AnUnsetCellHasNoTextAndAnUnknownKeyWordFailsTheRead) {
  EXPECT_EQ(Outcome([] { CRBTTestingPolicy().ToText(); }), k469);
  std::u16string text(FilledPolicy().ToText().GetString());
  // The replacement is as long as the seven characters it replaces, so only the key word differs
  // from a text that reads back well.
  text.replace(text.rfind(u"RBT_TL_"), 7, u"RBT_XX_");  // a matrix cell: the matrix comes last
  CRBTTestingPolicy read;
  EXPECT_EQ(Outcome([&] { read.FromText(text.c_str()); }), k469);
  // Both the percentages and the matrix are absent from this text, and the expected failure names
  // the matrix.
  EXPECT_EQ(Outcome([&] { read.FromText(u"{\r\nRBT_FC_EFFORT_HOURS:\r\n}\r\n"); }),
            u"other: Frec is missing a must attribute <RBT_TESTING_POLICY_MATRIX>");
}

TEST(RBTRiskMapping, CellsByBusinessCriticalityThenFailureProbabilityAndItsNestedText) {
  CRBTRiskMapping mapping;
  EXPECT_EQ(mapping.Matrix(2, 2), Global::kRBTUnset);
  // A bad index in either direction gives the Business Criticality message: 4 is out of range as a
  // row here, and 0 as a column in the next check.
  EXPECT_EQ(Outcome([&] { mapping.Matrix(4, 1); }), k467);
  EXPECT_EQ(Outcome([&] { mapping.SetMatrix(1, 0, 1); }), k467);
  EXPECT_EQ(Outcome([&] { mapping.ToText(); }), k469);
  // The values stay within 1 to 3. Cell (1, 3) gets 3 % 3 + 1 = 1, and so does cell (3, 1), since
  // the product is symmetric.
  for (LONG bi = 1; bi <= 3; ++bi)
    for (LONG fp = 1; fp <= 3; ++fp) mapping.SetMatrix(bi, fp, (bi * fp) % 3 + 1);
  // Breaks that symmetry. With 2 here and 1 in cell (1, 3), swapped indexes would show in the next
  // two checks.
  mapping.SetMatrix(3, 1, 2);
  EXPECT_EQ(mapping.Matrix(3, 1), 2);
  EXPECT_EQ(mapping.Matrix(1, 3), 1);

  const CBstr text = mapping.ToText();
  CFRec record(text);
  ASSERT_EQ(record.ReadRecord(), 1);
  ASSERT_EQ(record.GetNumberOfAttributes(), 1);
  CFRec data, row;
  Global::OpenRequiredRecord(record, u"RBT_RISK_MAPPING_DATA", data);
  // RBT_BI_C is row 3 and RBT_FP_HIGH is column 1, so the word read below is that of the 2 set by
  // hand above.
  Global::OpenRequiredRecord(data, u"RBT_BI_C", row);
  EXPECT_EQ(std::u16string(row.GetValue(u"RBT_FP_HIGH")), u"RBT_RISK_MEDIUM");

  CRBTRiskMapping read;
  read.FromText(text.GetString());
  EXPECT_EQ(read, mapping);
  // Empty text is a failed read, not a way to get an unset mapping.
  EXPECT_EQ(Outcome([&] { read.FromText(u""); }), u"other: Frec is missing a must attribute <RBT_RISK_MAPPING_DATA>");
}

TEST(RBTRecords, NumbersAreReadAsTheCLibraryReadsThem) {
  const struct {
    const char16_t* text;
    LONG value;
  } cases[] = {{u"12", 12}, {u"  -7x", -7}, {u"+3", 3}, {u"", 0}, {u"abc", 0}, {nullptr, 0}};
  for (const auto& c : cases) EXPECT_EQ(Global::RBTNumber(c.text), c.value);
}

}  // namespace
