/*
 * Holds the connection classes in the order tried; attempt 1 is entry 0, so callers must pass 1 to
 * 3.
 */
#include "connection/connection_classes.h"

#include "KxAPIOLELib_fwd.h"

namespace {

const ConnectionClass kClasses[kConnectionClassCount] = {
    {&CLSID_KxConnection, 0, u"Kx8.0: "},
    {&kConnectionClsid750, 750, u"Kx7.6: "},
    {&kConnectionClsid720, 720, u"Kx7.2: "},
};

}  // namespace

const ConnectionClass& ConnectionClassOf(int attempt) { return kClasses[attempt - 1]; }
