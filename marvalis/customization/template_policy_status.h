// Whether the project of a link is a template project: IsTemplate of the connection's template
// policy status. The connection services install the maker of that object; until they do, the
// question fails with E_NOTIMPL and "The template policy status is not available.".
#pragma once

#include "kx/windows.h"

class CRemApiLinkXPtr;

class ITemplatePolicyStatus {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT IsTemplate(VARIANT_BOOL* isTemplate) = 0;

 protected:
  virtual ~ITemplatePolicyStatus() = default;
};

namespace Global {

// Makes the policy status of the link's connection, one reference for the caller.
typedef HRESULT (*TemplatePolicyStatusMaker)(const CRemApiLinkXPtr& link, ITemplatePolicyStatus** status);

// Installs the maker (null removes it). Returns the one installed before.
TemplatePolicyStatusMaker SetTemplatePolicyStatusMaker(TemplatePolicyStatusMaker maker);

// Asks the link's policy status; the maker's or the question's failure is returned.
[[nodiscard]] HRESULT IsTemplateProject(const CRemApiLinkXPtr& link, bool& isTemplate);

}  // namespace Global
