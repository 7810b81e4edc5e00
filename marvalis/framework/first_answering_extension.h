// The extension object of an aggregator that answers an interface, as the extensible levels keep
// it: without a reference of their own.
#pragma once

#include "kx/windows.h"

class CExtensionsAggregator;
struct IUnknown;

namespace Global {

// The first extension answering iid, with the reference its answer took given back at once (it is
// one on the object the extension is aggregated under); null when none answers.
IUnknown* FirstAnsweringExtension(CExtensionsAggregator& extensions, REFIID iid);

}  // namespace Global
