// What the generated interface headers need: the automation types, IUnknown/IDispatch, the IID
// mechanism and the dispatch table structures.
#pragma once

#include "kx/bstr.h"
#include "kx/dispatch/dispatch_table.h"
#include "kx/oaidl.h"
#include "kx/safearray.h"
