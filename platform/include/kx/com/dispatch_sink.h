// A sink object for clients and tests: an IDispatch that answers the event interface's IID and
// forwards every Invoke by DISPID to a function. Names are not known (GetIDsOfNames answers
// DISP_E_UNKNOWNNAME), which event sources never ask.
#pragma once

#include <functional>

#include "kx/com/com_base.h"
#include "kx/oaidl.h"

// Gets the DISPID, the arguments (reverse order, as Invoke received them) and the result VARIANT
// (null when the caller wants none); its HRESULT is Invoke's.
typedef std::function<HRESULT(DISPID dispid, DISPPARAMS* params, VARIANT* result)> KxSinkHandler;

// A new sink with one reference in *out. event_iid may be GUID_NULL (answers IDispatch only).
HRESULT KxCreateDispatchSink(REFIID event_iid, KxSinkHandler handler, IDispatch** out);
