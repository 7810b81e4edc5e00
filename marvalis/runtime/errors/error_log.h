// The error record that every published error leaves in the log.
#pragma once

#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

// A record named after the source (in the ANSI code page), with the thread id and times but no
// tick count, holding one error entry of hr and text; kept at every trace level. Never fails:
// a log that cannot take the record does not disturb the error being reported.
void WriteErrorLogRecord(const CBstr& source, HRESULT hr, const CBstr& text) noexcept;
