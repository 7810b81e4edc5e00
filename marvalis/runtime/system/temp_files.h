// Temporary folders and file names, new GUID texts and the debugger trace.
#pragma once

#include "kx/guid.h"
#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

namespace Global {

// The temporary folder as GetTempPathW gives it (with its trailing "\"); empty on failure.
CBstr GetTempPath();
// Creates a new empty file "KxZ<number>.TMP" in the temporary folder and returns its full
// name; empty when no file could be made.
CBstr GetTempFileName();
// The temporary folder + prefix + a new GUID without braces + "." + extension (the prefix and
// the extension when not empty; the "." always). No file is made; empty when the temporary
// folder or the GUID cannot be had.
CBstr MakeTempFileName(const WCHAR* prefix, const WCHAR* extension);
// A new GUID and its registry form with braces. The HRESULT of the GUID creation.
HRESULT NewGuidText(GUID& guid, CBstr& text);
// Formats like swprintf into at most 4096 characters, drops trailing white space and sends the
// text to the debugger output, whatever the trace switches say.
void DebugTrace(const WCHAR* format, ...);

}  // namespace Global
