// One test's status while a test set runs under the execution controller, as the execution
// status reader takes it from a status record ("status_test_id", "status_tstest_id",
// "status_status", "status_message", "status_test_instance").
#pragma once

#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

struct CRunStatusEntry {
  LONG testId = -1;
  LONG testInstance = -1;
  CBstr status;
  CBstr message;
  CBstr testSetTestId;  // the test instance's id as the controller sent it
};

namespace Global {

// Fills the entry from the texts of one status record. A record that lacks the test id or the
// test instance's id describes no test: the entry is left as it is. Otherwise the test id and the
// test instance number are the numbers of their texts (-1 for a text that is no 32-bit number),
// and the status, the message and the test instance's id text are copied.
void FillRunStatusEntry(const CBstr& testIdText, CRunStatusEntry& entry, const CBstr& status, const CBstr& message,
                        const CBstr& testSetTestIdText, const CBstr& testInstanceText);

}  // namespace Global
