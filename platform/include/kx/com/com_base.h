// What every COM runtime header needs: the platform's IUnknown and IID helpers, and the
// visibility rule for the object templates.
//
// KX_COM_LOCAL marks the wrapper templates and the module object hidden: every shared library
// gets its own copy of them, so an object locks the module it was built into, never another
// library's copy of the same template interposed by the dynamic loader.
#pragma once

#include "kx/hresult.h"
#include "kx/types.h"
#include "kx/unknwn.h"

#define KX_COM_LOCAL __attribute__((visibility("hidden")))

#ifndef CO_S_NOTALLINTERFACES
#define CO_S_NOTALLINTERFACES KX_HR(0x00080012)
#endif
