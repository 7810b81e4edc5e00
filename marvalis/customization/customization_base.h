// CCustomizationBase: the part every customization object shares: the object's own copy of the
// server link (CKxBase) and the key of the project it belongs to, by which it finds its root again
// through the project data.
#pragma once

#include "connection/kx_base.h"
#include "runtime/strings/cbstr.h"

class IProjectCustomization;

class CCustomizationBase : public CKxBase {
 public:
  // Takes a copy of the link and the project key. Not thread-safe: the owner serialises it.
  void BindCustomization(const CRemApiLinkXPtr& link, const CBstr& projectKey);
  const CBstr& ProjectKey() const { return projectKey_; }
  // The customization root of the project key, counted, without creating one; the project
  // data's failure (E_FAIL when the project has no root) is answered.
  [[nodiscard]] HRESULT FindCustomizationRoot(IProjectCustomization** root) const;

 private:
  CBstr projectKey_;
};
