// The makers of the audit factories and of the history: the ones an entity's IAuditable and
// History reach (framework/entity_service_makers.h, installed by InstallAuditMakers at module
// load) and the property factory an audit record hands out.
#pragma once

#include "defects/audit/audit_data.h"
#include "kx/oaidl.h"

class CRemApiLinkXPtr;

namespace Global {

// A new audit property factory bound to `owner`, listing the changes of action `actionId` (-1:
// every change of the owner), as IDispatch with one reference. E_POINTER for a null out; a
// failing creation or binding is the answer and hands out nothing.
[[nodiscard]] HRESULT MakeAuditPropertyFactory(const CAuditOwner& owner, LONG actionId, const CRemApiLinkXPtr& link,
                                               IDispatch** factory);
// A new audit record factory bound to `owner`, as above.
[[nodiscard]] HRESULT MakeAuditRecordFactory(const CAuditOwner& owner, const CRemApiLinkXPtr& link,
                                             IDispatch** factory);

// Installs the entity makers of both audit factories (the owner's type code, key and table; the
// owner value -1) and the history maker; RemoveAuditMakers takes them out again.
void InstallAuditMakers();
void RemoveAuditMakers();

}  // namespace Global
