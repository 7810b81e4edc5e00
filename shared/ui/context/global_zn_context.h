// The process-wide reference to the global UI context. It is empty until a host installs a
// context (SetGlobalZnContext); every caller then receives null and skips its context work. It is
// released by SharedUiModuleEnd(). Safe from any thread.
#pragma once

#include "kx/com/comptr.h"
#include "ui/context/sealed_global_zn_context.h"

// A counted reference to the context; when there is none, writes "Warning: global Zn context is
// not initialized!" to the debugger output (every time) and returns null.
CComPtr<ISealedGlobalZnContext> GetGlobalZnContext();
// Installs the context (null removes it); the reference before is released.
void SetGlobalZnContext(ISealedGlobalZnContext* context);
