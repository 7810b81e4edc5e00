// The client's version in a request record (the connection adds it to its initialisation and
// login requests).
#pragma once

#include "connection_seams.h"

class CFRec;

namespace Global {

// Asks the connection's product information for get_ZnVersionEx (the four numbers also go to the
// caller) and, when that succeeds, adds "ZEL_VERSION" = "<major>.<minor><minor-minor>" (no point
// between the last two) and "ZEL_BUILD_NUMBER" = the build number in decimal. Returns the
// HRESULT of the product-information calls; E_POINTER for a null connection.
[[nodiscard]] HRESULT AddClientVersion(CFRec& record, _IKxConnectionAccess* connection, LONG& major, LONG& minor,
                                       LONG& minorMinor, LONG& build);

}  // namespace Global
