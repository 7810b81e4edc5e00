// libcurl's result codes as the layer's error codes.
#pragma once

#include <curl/curl.h>

#include "kx/types.h"

namespace kxnet {

// The error code for a failed transfer, without the request's own knowledge (cancel, time-out,
// a client certificate the server asked for): those are decided by the request first.
DWORD ErrorOfCurlResult(CURLcode code);

}  // namespace kxnet
