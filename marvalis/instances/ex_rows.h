// The factory classes on the Ex level (components, releases, libraries, baselines, entity-related
// items): their maps, late-bound orders and
// error-information lists come from their coclasses (idl/marvalis/instances_rows_ex.idl), their
// tables and type codes from their rows of the factory classes. Their entity classes come with
// later folders and are declared only (the test factory is the test plan folder's,
// marvalis/testplan/, the requirement factory the requirements folder's).
#pragma once

#include "instances/eri_factory.h"
#include "instances/factory_facts.h"
#include "instances_rows_ex_classes.h"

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
