// Puts one scripted answer on the wire, with its delays, split writes, early close or stall.
#pragma once

#include "channel.h"
#include "test_server.h"

namespace kxtest {

// True when the connection may carry another request.
bool WriteResponse(Channel& channel, const HttpRequest& request, const HttpResponse& response,
                   bool keepAliveAllowed);

}  // namespace kxtest
