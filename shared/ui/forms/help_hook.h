// The application's help: the shared controls open it with a help context (a help button, F1).
// The host installs the handler that shows its help; without one, opening help does nothing and
// says so in its result.
#pragma once

#include <functional>

using KxHelpHandler = std::function<void(int context)>;

// Installs the handler (an empty one removes it) and returns the one before.
KxHelpHandler KxSetHelpHandler(KxHelpHandler handler);
// True when a handler was called with `context`.
bool KxOpenHelp(int context);
