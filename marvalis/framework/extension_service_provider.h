// The server link's extension service provider, as the extension calls of entities and factories
// hand it to their extensions.
#pragma once

#include "kx/com/comptr.h"

class CRemApiLinkXPtr;
struct IExtensionServiceProvider;

namespace Global {

// The link's provider, made for one call; null when none can be made, which is not the caller's
// failure: the error information it left is cleared.
CComPtr<IExtensionServiceProvider> ExtensionServiceProviderOf(const CRemApiLinkXPtr& link);

}  // namespace Global
