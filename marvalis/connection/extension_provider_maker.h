// Making the extension service provider of a server link. The metadata layer installs its maker
// when it is built; until then asking a link for its provider fails with a clear error.
#pragma once

#include "kx/unknwn.h"

class CRemApiLinkXPtr;

namespace Global {

// A new provider bound to (a copy of) the link, with one reference for the caller.
typedef HRESULT (*ExtensionServiceProviderMaker)(const CRemApiLinkXPtr& link, IUnknown** provider);

// Installs the maker (null removes it). Returns the one installed before.
ExtensionServiceProviderMaker SetExtensionServiceProviderMaker(ExtensionServiceProviderMaker maker);

// The installed maker's result; E_NOTIMPL with the error information "Extension service providers
// are not available." while none is installed.
[[nodiscard]] HRESULT MakeExtensionServiceProvider(const CRemApiLinkXPtr& link, IUnknown** provider);

}  // namespace Global
