// Debugger output. Texts go to one process-wide sink; by default they are written to stderr
// (as UTF-8) when the environment variable KX_DEBUG_OUTPUT is "1", and otherwise discarded.
#pragma once

#include <functional>
#include <string_view>

#include "kx/types.h"

void OutputDebugStringW(LPCWSTR text);
void OutputDebugStringA(LPCSTR text);  // UTF-8

using KxDebugOutputSink = std::function<void(std::u16string_view text)>;
// Installs a sink (an empty one restores the default) and returns the previous one. The sink is
// called outside any lock, from whichever thread writes, one call per OutputDebugString call.
KxDebugOutputSink KxSetDebugOutputSink(KxDebugOutputSink sink);
// Whether a text written now would reach anyone (a sink is installed, or the default one writes):
// callers skip building texts for nobody.
bool KxDebugOutputWanted();
