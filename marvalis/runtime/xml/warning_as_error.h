// Turning the warning left in the process-wide mailbox into the current COM error.
#pragma once

#include "kx/windows.h"

namespace Global {

// Sets *result to S_OK; when the mailbox (WarningInfo, created through activation) holds a
// warning, publishes its description as the thread's error information with the HRESULT
// (code & 0xFFFF) | 0x80040000 and no source class, and sets *result to that HRESULT. The warning
// stays in the mailbox. A mailbox that cannot be created leaves *result at S_OK.
void GetWarningAsError(HRESULT* result);

}  // namespace Global
