/*
 * Keeps the policy's numbers in three flat arrays and converts them to and from nested record
 * text. Accessors take levels counted from 1, which Index checks and turns into array positions.
 * FromText and ToText share the key word tables, whose order fixes what each position means.
 * Values are not checked when set; a bad matrix cell shows up only when the text is written.
 */
#include "customization/rbt_testing_policy.h"

#include "customization/rbt_records.h"
#include "runtime/records/cfrec.h"

namespace {

constexpr UINT kMatrixLevelText = 467;
constexpr UINT kHoursLevelText = 468;
constexpr UINT kPolicyTestingLevelText = 469;

constexpr const WCHAR* kRiskRows[] = {u"RBT_RISK_HIGH", u"RBT_RISK_MEDIUM", u"RBT_RISK_LOW"};
constexpr const WCHAR* kFcColumns[] = {u"RBT_FC_HIGH", u"RBT_FC_MEDIUM", u"RBT_FC_LOW"};
constexpr const WCHAR* kTestingLevels[] = {u"RBT_TL_FULL", u"RBT_TL_PARTIAL", u"RBT_TL_SANITY", u"RBT_TL_NONE"};

// Checks the level before the cast, so zero and negative levels throw instead of becoming huge
// positions.
size_t Index(LONG level, LONG count, UINT textId) {
  if (level < 1 || level > count) Global::ThrowRBTInvalidParam(textId);
  return static_cast<size_t>(level - 1);
}

// Key words are compared exactly.
LONG TestingLevelOf(const WCHAR* word) {
  for (LONG level = 4; level >= 1; --level)
    if (word && lstrcmpW(word, kTestingLevels[level - 1]) == 0) return level;
  // Reached for a null word, that is a missing cell, as well as for an unknown one.
  Global::ThrowRBTInvalidParam(kPolicyTestingLevelText);
}


}  // namespace

void CRBTTestingPolicy::Clear() {
  // The unset value lies outside 1 to 4, so ToText refuses a matrix cell that was never filled.
  matrix_.fill(Global::kRBTUnset);
  percentages_.fill(Global::kRBTUnset);
  hours_.fill(Global::kRBTUnset);
}

LONG CRBTTestingPolicy::Matrix(LONG riskLevel, LONG fcLevel) const {
  // Risk level 2 with complexity level 3 gives 1 * 3 + 2, cell 5.
  return matrix_[Index(riskLevel, 3, kMatrixLevelText) * 3 + Index(fcLevel, 3, kMatrixLevelText)];
}

void CRBTTestingPolicy::SetMatrix(LONG riskLevel, LONG fcLevel, LONG testingLevel) {
  matrix_[Index(riskLevel, 3, kMatrixLevelText) * 3 + Index(fcLevel, 3, kMatrixLevelText)] = testingLevel;
}

LONG CRBTTestingPolicy::Percentage(LONG testingLevel) const {
  return percentages_[Index(testingLevel, 4, kPolicyTestingLevelText)];
}

void CRBTTestingPolicy::SetPercentage(LONG testingLevel, LONG percentage) {
  percentages_[Index(testingLevel, 4, kPolicyTestingLevelText)] = percentage;
}

LONG CRBTTestingPolicy::EffortHours(LONG fcLevel) const { return hours_[Index(fcLevel, 3, kHoursLevelText)]; }

void CRBTTestingPolicy::SetEffortHours(LONG fcLevel, LONG hours) { hours_[Index(fcLevel, 3, kHoursLevelText)] = hours; }

void CRBTTestingPolicy::FromText(const WCHAR* text) {
  CFRec record(text ? text : u"");
  (void)record.ReadRecord();
  CFRec matrix, hours, percentages;
  Global::OpenRequiredRecord(record, u"RBT_TESTING_POLICY_MATRIX", matrix);
  Global::OpenRequiredRecord(record, u"RBT_FC_EFFORT_HOURS", hours);
  Global::OpenRequiredRecord(record, u"RBT_TESTING_LEVEL_PERCENTS", percentages);
  CFRec rows[3];
  // All six nested records are open before the first number is assigned, so a missing one leaves
  // the policy unchanged.
  for (size_t row = 0; row < 3; ++row) Global::OpenRequiredRecord(matrix, kRiskRows[row], rows[row]);
  for (size_t fc = 0; fc < 3; ++fc) hours_[fc] = Global::RBTNumber(hours.GetValue(kFcColumns[fc]));
  for (size_t level = 0; level < 4; ++level)
    percentages_[level] = Global::RBTNumber(percentages.GetValue(kTestingLevels[level]));
  // The matrix comes last: an unknown word in the medium-risk row's first cell leaves hours,
  // percentages and the high-risk row already replaced. A caller that needs all or nothing must
  // load into a fresh policy.
  for (size_t row = 0; row < 3; ++row)
    for (size_t fc = 0; fc < 3; ++fc) matrix_[row * 3 + fc] = TestingLevelOf(rows[row].GetValue(kFcColumns[fc]));
}

CBstr CRBTTestingPolicy::ToText() const {
  CFRec hours;
  // Hours and percentages are written as they stand, unset ones included.
  for (size_t fc = 0; fc < 3; ++fc) hours.AddLong(kFcColumns[fc], hours_[fc]);
  CFRec percentages;
  for (size_t level = 0; level < 4; ++level) percentages.AddLong(kTestingLevels[level], percentages_[level]);
  CFRec matrix;
  for (size_t row = 0; row < 3; ++row) {
    CFRec cells;
    for (size_t fc = 0; fc < 3; ++fc) {
      const LONG level = matrix_[row * 3 + fc];
      // Guards the table lookup below: level 4 reads entry 3, while a stored 5 throws here.
      if (level < 1 || level > 4) Global::ThrowRBTInvalidParam(kPolicyTestingLevelText);
      cells.AddItem(kFcColumns[fc], kTestingLevels[level - 1]);
    }
    matrix.AddItem(kRiskRows[row], cells.GetRecordString().GetString());
  }
  CFRec record;
  record.AddItem(u"RBT_FC_EFFORT_HOURS", hours.GetRecordString().GetString());
  record.AddItem(u"RBT_TESTING_LEVEL_PERCENTS", percentages.GetRecordString().GetString());
  record.AddItem(u"RBT_TESTING_POLICY_MATRIX", matrix.GetRecordString().GetString());
  return record.GetRecordString();
}
