// CRBTRiskMapping: the risk matrix of the risk-based testing settings, 9 numbers: a risk level
// (1 high to 3 low) for each Business Criticality level (row, 1 A to 3 C) and Failure Probability
// level (column, 1 to 3). Every number starts unset (-666666); puts store any value. A plain
// value: its owner guards it.
//
// Its text is one record whose single item "RBT_RISK_MAPPING_DATA" holds the record
// {"RBT_BI_A", "RBT_BI_B", "RBT_BI_C"}, each row {"RBT_FP_HIGH", "RBT_FP_MEDIUM", "RBT_FP_LOW"} of
// risk key words ("RBT_RISK_HIGH", "RBT_RISK_MEDIUM", "RBT_RISK_LOW").
//
// Failures throw CGenException: 5100 with 467 for a level outside 1 to 3, 469 for a cell that is
// no risk level (read or written); 5000 with 351 for a missing nested record.
#pragma once

#include <array>

#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

class CRBTRiskMapping {
 public:
  CRBTRiskMapping() { Clear(); }

  void Clear();

  LONG Matrix(LONG biLevel, LONG fpLevel) const;
  void SetMatrix(LONG biLevel, LONG fpLevel, LONG riskLevel);

  // Reads the first record of the text. Cells read before an unknown key word keep their values.
  void FromText(const WCHAR* text);
  CBstr ToText() const;

  bool operator==(const CRBTRiskMapping& other) const = default;

 private:
  std::array<LONG, 9> matrix_{};  // row by row, level A first
};
