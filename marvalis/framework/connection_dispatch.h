// Late-bound calls on the connection object that owns a server link's context. The object model
// below the connection's class reaches the connection's properties and methods by name through
// its IDispatch, so a caller needs no version of the connection's interface chain.
#pragma once

#include "kx/oaidl.h"
#include "kx/windows.h"

class CRemApiLinkXPtr;

namespace Global {

// Calls the connection's member of that name with the arguments in their natural order (not
// reversed) and the invoke kind (DISPATCH_METHOD or DISPATCH_PROPERTYGET). result may be null.
// Without a context or connection on the link: 1021 "Project is not connected.". A member that
// fails answers its own HRESULT with its description as the error information.
[[nodiscard]] HRESULT InvokeConnection(const CRemApiLinkXPtr& link, const WCHAR* name, WORD kind,
                                       const VARIANT* arguments, UINT count, VARIANT* result);

}  // namespace Global
