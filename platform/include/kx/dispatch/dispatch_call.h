// Late-bound calls by member name, for clients and tests:
//   _variant_t n = KxDispatchCall(object, u"Count", DISPATCH_PROPERTYGET);
//   KxDispatchCall(object, u"Name", DISPATCH_PROPERTYPUT, {_variant_t(u"new")});
// Arguments are given in call order. For DISPATCH_PROPERTYPUT/PUTREF the last argument is the
// value (passed as the named DISPID_PROPERTYPUT argument). A failure throws _com_error: for
// DISP_E_EXCEPTION with the member's HRESULT and the EXCEPINFO description and source as its
// error information, otherwise with the HRESULT of the failing step.
#pragma once

#include <initializer_list>

#include "kx/comutil.h"
#include "kx/oaidl.h"

_variant_t KxDispatchCall(IDispatch* object, LPCOLESTR name, WORD flags,
                          std::initializer_list<_variant_t> args = {});
