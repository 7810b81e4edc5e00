/*
 * Keeps the 3 by 3 matrix in a flat array and converts it to and from nested records of key words.
 * Single cells are reached through Cell, which checks both levels, while the text conversions walk
 * rows and columns directly.
 */
#include "customization/rbt_risk_mapping.h"

#include "customization/rbt_records.h"
#include "runtime/records/cfrec.h"

namespace {

constexpr UINT kLevelText = 467;
constexpr UINT kCellText = 469;

// The position in each of these tables is the level minus one, so their order must not change.
constexpr const WCHAR* kBiRows[] = {u"RBT_BI_A", u"RBT_BI_B", u"RBT_BI_C"};
constexpr const WCHAR* kFpColumns[] = {u"RBT_FP_HIGH", u"RBT_FP_MEDIUM", u"RBT_FP_LOW"};
constexpr const WCHAR* kRiskLevels[] = {u"RBT_RISK_HIGH", u"RBT_RISK_MEDIUM", u"RBT_RISK_LOW"};

size_t Cell(LONG biLevel, LONG fpLevel) {
  if (biLevel < 1 || biLevel > 3 || fpLevel < 1 || fpLevel > 3) Global::ThrowRBTInvalidParam(kLevelText);
  // Row 2 and column 3 give (2 - 1) * 3 + (3 - 1) = 5, the last cell of the second row.
  return static_cast<size_t>((biLevel - 1) * 3 + (fpLevel - 1));
}

// Key words are compared exactly.
LONG RiskLevelOf(const WCHAR* word) {
  for (LONG level = 1; level <= 3; ++level)
    if (word && lstrcmpW(word, kRiskLevels[level - 1]) == 0) return level;
  // A null word, as from a row without that column, ends here too.
  Global::ThrowRBTInvalidParam(kCellText);
}

}  // namespace

void CRBTRiskMapping::Clear() { matrix_.fill(Global::kRBTUnset); }

LONG CRBTRiskMapping::Matrix(LONG biLevel, LONG fpLevel) const { return matrix_[Cell(biLevel, fpLevel)]; }

void CRBTRiskMapping::SetMatrix(LONG biLevel, LONG fpLevel, LONG riskLevel) {
  matrix_[Cell(biLevel, fpLevel)] = riskLevel;
}

void CRBTRiskMapping::FromText(const WCHAR* text) {
  CFRec record(text ? text : u"");
  (void)record.ReadRecord();
  CFRec mapping;
  Global::OpenRequiredRecord(record, u"RBT_RISK_MAPPING_DATA", mapping);
  CFRec rows[3];
  // All three rows are opened before the first cell is written, so a missing row leaves the matrix
  // untouched.
  for (size_t row = 0; row < 3; ++row) Global::OpenRequiredRecord(mapping, kBiRows[row], rows[row]);
  for (size_t row = 0; row < 3; ++row)
    for (size_t fp = 0; fp < 3; ++fp) matrix_[row * 3 + fp] = RiskLevelOf(rows[row].GetValue(kFpColumns[fp]));
}

CBstr CRBTRiskMapping::ToText() const {
  CFRec mapping;
  for (size_t row = 0; row < 3; ++row) {
    CFRec cells;
    for (size_t fp = 0; fp < 3; ++fp) {
      const LONG level = matrix_[row * 3 + fp];
      // SetMatrix stores any number, so the range is checked here. A single unset cell prevents
      // the whole text.
      if (level < 1 || level > 3) Global::ThrowRBTInvalidParam(kCellText);
      cells.AddItem(kFpColumns[fp], kRiskLevels[level - 1]);
    }
    mapping.AddItem(kBiRows[row], cells.GetRecordString().GetString());
  }
  CFRec record;
  record.AddItem(u"RBT_RISK_MAPPING_DATA", mapping.GetRecordString().GetString());
  return record.GetRecordString();
}
