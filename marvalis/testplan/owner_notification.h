// The owner of a test-plan child (a test parameter's test, a parameter value's or a step-parameter
// set's owner entity) is told of its child's changes through the project's subscriptions: the
// subscribers of the owner's type code under the extensible id (the connection's domain and
// project) of the owner type's table with the owner's id.
#pragma once

#include "connection/kx_base.h"
#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

namespace Global {

// Sends `event` with `text` to the owner; the subscribers' answer in `answer` when given (0 when
// none heard it). 5010 "Invalid project data pointer." when the link has no project data or session.
HRESULT NotifyTestPlanOwner(const CRemApiLinkXPtr& link, LONG ownerType, LONG ownerId, LONG event, CBstr& text,
                            LONG* answer = nullptr);

}  // namespace Global
