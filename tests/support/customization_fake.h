// The base of the customization fakes: every member of ICustomization7 and its chain answers
// E_NOTIMPL, so a fake overrides only what its test uses. Derive the fake from it and a fake root
// (fake_object.h), and map ICustomization7, the versions the code under test asks for and IDispatch.
#pragma once

#include "customization_root.h"
#include "customization_sections.h"
#include "kx/dispatch/dispatch_impl.h"

namespace kxtest {

class CustomizationFake : public IDispatchImpl<ICustomization7> {
 public:
  HRESULT get_IsLocked(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT LockObject(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT UnLockObject() override { return E_NOTIMPL; }
  HRESULT Load() override { return E_NOTIMPL; }
  HRESULT Commit() override { return E_NOTIMPL; }
  HRESULT get_Fields(ICustomizationFields**) override { return E_NOTIMPL; }
  HRESULT get_Lists(ICustomizationLists**) override { return E_NOTIMPL; }
  HRESULT get_Permissions(ICustomizationPermissions**) override { return E_NOTIMPL; }
  HRESULT get_Users(ICustomizationUsers**) override { return E_NOTIMPL; }
  HRESULT get_UsersGroups(ICustomizationUsersGroups**) override { return E_NOTIMPL; }
  HRESULT get_Actions(ICustomizationActions**) override { return E_NOTIMPL; }
  HRESULT get_Modules(ICustomizationModules**) override { return E_NOTIMPL; }
  HRESULT get_MailConditions(ICustomizationMailConditions**) override { return E_NOTIMPL; }
  HRESULT get_ExtendedUDFSupport(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT get_IsChanged(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT Rollback() override { return E_NOTIMPL; }
  HRESULT get_Types(IDispatch**) override { return E_NOTIMPL; }
  HRESULT get_EntityDataTables(BSTR*) override { return E_NOTIMPL; }
  HRESULT get_CustomizableEntitiesTables(IList**) override { return E_NOTIMPL; }
  HRESULT get_RBT(ICustomizationRBT**) override { return E_NOTIMPL; }
  HRESULT get_Workflow(ICustomizationWorkflow**) override { return E_NOTIMPL; }
  HRESULT get_EntityAttributes(ICustomizationEntityAttributes**) override { return E_NOTIMPL; }
  HRESULT get_Relations(ICustomizationRelations**) override { return E_NOTIMPL; }
  HRESULT get_KPITypes(ICustomizationKPITypes**) override { return E_NOTIMPL; }
  HRESULT get_SupportsMultivalueEntitiesTables(IList**) override { return E_NOTIMPL; }
  HRESULT get_SupportsKessaKPITypesEntitiesTables(IList**) override { return E_NOTIMPL; }
  HRESULT get_SupportsHistoryEntitiesTables(IList**) override { return E_NOTIMPL; }
  HRESULT get_SupportWorkflowEntitiesTables(IList**) override { return E_NOTIMPL; }
  HRESULT get_ReportProjectTemplates(ICustomizationReportProjectTemplates**) override { return E_NOTIMPL; }
  HRESULT get_EntitiesMetadata(ICustomizationEntitiesMetadata**) override { return E_NOTIMPL; }
  HRESULT get_LoggedInUser(ICustomizationUser**) override { return E_NOTIMPL; }
  HRESULT get_SupportsDataHidingFilterEntitiesTables(IList**) override { return E_NOTIMPL; }
  HRESULT get_Version(BSTR*) override { return E_NOTIMPL; }
  HRESULT RetrieveServerVersion(BSTR*) override { return E_NOTIMPL; }
  HRESULT Commit2() override { return E_NOTIMPL; }
  HRESULT IncrementServerVersion() override { return E_NOTIMPL; }
  HRESULT get_BusinessViews(ICustomizationBusinessViews**) override { return E_NOTIMPL; }
  HRESULT CommitListsWithoutReload() override { return E_NOTIMPL; }
};

}  // namespace kxtest
