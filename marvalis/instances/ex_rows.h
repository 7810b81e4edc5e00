// The factory classes on the Ex level (requirements, components, releases, libraries,
// baselines, entity-related items): their maps, late-bound orders and
// error-information lists come from their coclasses (idl/marvalis/instances_rows_ex.idl), their
// tables and type codes from their rows of the factory classes. Their entity classes come with
// later folders and are declared only (the test factory is the test plan folder's,
// marvalis/testplan/). The requirement factory groups children lists by
// its parent-key column and binds child factories to its owner (factory_facts.txt).
#pragma once

#include "instances/eri_factory.h"
#include "instances/factory_facts.h"
#include "instances_rows_ex_classes.h"

// The typed fields come with the requirement types: until then E_NOTIMPL "<member> of the REQ
// factory is not available." with error information.
class CReqFactory : public KxImplements_ReqFactory<CReqFactory> {
 public:
  HRESULT GetTypedFields(BSTR, IList** fields) override {
    if (fields) *fields = nullptr;
    return KxImpl().LeftOpen(u"GetTypedFields");
  }
  HRESULT IsFieldRelevantToType(BSTR, BSTR, VARIANT_BOOL* relevant) override {
    if (relevant) *relevant = VARIANT_FALSE;
    return KxImpl().LeftOpen(u"IsFieldRelevantToType");
  }
  HRESULT IsFieldRequiredInType(BSTR, BSTR, VARIANT_BOOL* required) override {
    if (required) *required = VARIANT_FALSE;
    return KxImpl().LeftOpen(u"IsFieldRequiredInType");
  }
};
class CComponentFactory : public KxImplements_ComponentFactory<CComponentFactory> {};
class CComponentFolderFactory : public KxImplements_ComponentFolderFactory<CComponentFolderFactory> {};
class CCycleFactory : public KxImplements_CycleFactory<CCycleFactory> {};
class CReleaseFactory : public KxImplements_ReleaseFactory<CReleaseFactory> {};
class CReleaseFolderFactory : public KxImplements_ReleaseFolderFactory<CReleaseFolderFactory> {};
class CLibraryFactory : public KxImplements_LibraryFactory<CLibraryFactory> {};
class CLibraryFolderFactory : public KxImplements_LibraryFolderFactory<CLibraryFolderFactory> {};
class CLibraryPartFactory : public KxImplements_LibraryPartFactory<CLibraryPartFactory> {};
class CBaselineRootFactory : public KxImplements_BaselineRootFactory<CBaselineRootFactory> {};
// The factories of entity-related items: made for one owner, on the asset level (eri_factory.h),
// the owner context through IBaseERIInternal.
class CAssetRelationFactory : public CBaseERIFactory<KxImplements_AssetRelationFactory<CAssetRelationFactory>> {};
class CAssetRepositoryItemFactory
    : public CBaseERIFactory<KxImplements_AssetRepositoryItemFactory<CAssetRepositoryItemFactory>> {};
class CUserAssetFactory : public CBaseERIFactory<KxImplements_UserAssetFactory<CUserAssetFactory>> {};
