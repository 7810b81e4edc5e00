// The makers the module installs for the connection's policy status and template manager, and for
// the customization's template question (template_policy_status.h), which asks the policy status
// of the link's connection.
#pragma once

#include "KxAPIOLELib_fwd.h"
#include "kx/windows.h"

class CRemApiLinkXPtr;
class ITemplatePolicyStatus;

namespace Global {

HRESULT MakePolicyStatus(const CRemApiLinkXPtr& link, IKxConnection4* connection, IPolicyStatus** status);
HRESULT MakeTemplateManager(const CRemApiLinkXPtr& link, IKxConnection4* connection, ITemplateManager** manager);
// The connection's PolicyStatus (made and loaded on its first use) seen as the template question;
// 1021 without a connection behind the link.
HRESULT MakeConnectionTemplatePolicyStatus(const CRemApiLinkXPtr& link, ITemplatePolicyStatus** status);

}  // namespace Global
