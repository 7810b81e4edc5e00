// ApiCallLog: the library's one log of exported calls, made on the first call (thread-safe) from
// the settings of section KX_CLNT_DEBUG and freed when the library is unloaded (every line is
// flushed, so the file is complete whenever the process ends). Every export logs through it; no
// file exists before the first line.
#pragma once

#include <memory>

#include "log/api_call_logger.h"

ApiCall::TKxLoger& ApiCallLog();

// A logger from the settings of KX_CLNT_DEBUG: "MASK" (default "None"), "PATH" (default
// "c:\tmp\", a backslash appended; a folder that does not exist switches logging off, one that
// exists is not tested for writing) and "MAX LINES" (default 10000; not an integer gives 10000,
// below 100 gives 100); always HTML.
std::unique_ptr<ApiCall::TKxLoger> MakeApiCallLogFromSettings();
