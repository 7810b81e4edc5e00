// CRBTTestingPolicy: a testing policy of the risk-based testing settings, 16 numbers: a testing
// level (1 full to 4 none) for each risk level (row, 1 high to 3 low) and Functional Complexity
// level (column, 1 to 3), the percentage of each testing level 1 to 4, and the hours of testing
// for each Functional Complexity level 1 to 3. Every number starts unset (-666666); puts store
// any value. A plain value: its owner guards it.
//
// Its text is one record of "RBT_FC_EFFORT_HOURS" {"RBT_FC_HIGH", "RBT_FC_MEDIUM", "RBT_FC_LOW"},
// "RBT_TESTING_LEVEL_PERCENTS" {"RBT_TL_FULL", "RBT_TL_PARTIAL", "RBT_TL_SANITY", "RBT_TL_NONE"}
// and "RBT_TESTING_POLICY_MATRIX" {"RBT_RISK_HIGH", "RBT_RISK_MEDIUM", "RBT_RISK_LOW"}, each row
// {"RBT_FC_HIGH", "RBT_FC_MEDIUM", "RBT_FC_LOW"} of testing-level key words ("RBT_TL_FULL" ...).
//
// Failures throw CGenException: 5100 with 467 for a matrix level outside 1 to 3, 469 for a testing
// level outside 1 to 4 (also a matrix cell that is no testing level, read or written), 468 for an
// hours level outside 1 to 3; 5000 with 351 for a missing nested record.
#pragma once

#include <array>

#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

class CRBTTestingPolicy {
 public:
  CRBTTestingPolicy() { Clear(); }

  // Every number back to unset.
  void Clear();

  LONG Matrix(LONG riskLevel, LONG fcLevel) const;
  void SetMatrix(LONG riskLevel, LONG fcLevel, LONG testingLevel);
  LONG Percentage(LONG testingLevel) const;
  void SetPercentage(LONG testingLevel, LONG percentage);
  LONG EffortHours(LONG fcLevel) const;
  void SetEffortHours(LONG fcLevel, LONG hours);

  // Reads the first record of the text. Cells read before an unknown key word keep their values.
  void FromText(const WCHAR* text);
  CBstr ToText() const;

  bool operator==(const CRBTTestingPolicy& other) const = default;

 private:
  std::array<LONG, 9> matrix_{};  // row by row, the high-risk row first
  std::array<LONG, 4> percentages_{};
  std::array<LONG, 3> hours_{};
};
