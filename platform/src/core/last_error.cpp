// The thread's last error lives here, in the one platform library of the process.
#include "kx/lasterror.h"

namespace {
thread_local DWORD t_last_error = 0;
}

DWORD GetLastError() { return t_last_error; }
void SetLastError(DWORD code) { t_last_error = code; }
