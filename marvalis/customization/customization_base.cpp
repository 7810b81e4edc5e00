/*
 * Binding stores the link and key unchecked, so a wrong key shows up only when the root is looked
 * up.
 */
#include "customization/customization_base.h"

#include "connection/project_data.h"

void CCustomizationBase::BindCustomization(const CRemApiLinkXPtr& link, const CBstr& projectKey) {
  link_ = link;
  projectKey_ = projectKey;
}

HRESULT CCustomizationBase::FindCustomizationRoot(IProjectCustomization** root) const {
  return CProjectData::GetCustomizationByKey(projectKey_, root);
}
