#include "connection/run_status_entry.h"

#include "kx/comutil.h"

namespace {

// The text's number as an automation conversion reads it; -1 when it does not convert.
LONG NumberOrMinusOne(const CBstr& text) {
  _variant_t given(text.GetString());
  _variant_t number;
  if (FAILED(VariantChangeType(&number, &given, 0, VT_I4))) return -1;
  return number.lVal;
}

}  // namespace

namespace Global {

void FillRunStatusEntry(const CBstr& testIdText, CRunStatusEntry& entry, const CBstr& status, const CBstr& message,
                        const CBstr& testSetTestIdText, const CBstr& testInstanceText) {
  if (testIdText.IsEmpty() || testSetTestIdText.IsEmpty()) return;
  entry.testId = NumberOrMinusOne(testIdText);
  entry.testInstance = NumberOrMinusOne(testInstanceText);
  entry.status = status;
  entry.message = message;
  entry.testSetTestId = testSetTestIdText;
}

}  // namespace Global
