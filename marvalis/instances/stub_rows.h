// The extended factories and the generic stub factories: their maps, late-bound orders and
// error-information lists come from their coclasses (idl/marvalis/instances_rows_stubs.idl). The
// extended factories of a table take it and their type code from their rows of the factory
// classes (the application impact factory, which has none, from its constructor). The generic
// stubs have no table and type code 0 until the link gives them the field type of an extension's
// entity kind (Global::SetFactoryFieldType): they are bound by their field type, not by their rows.
// The factories over the Ex level make their entities over the extensible data class they name
// (KxStubItemData); the key-field stubs' data classes are registered by name.
#pragma once

#include "instances/assets/contains_asset_relations.h"
#include "instances/factory_facts.h"
#include "instances/factory_service_makers.h"
#include "instances/stub_entities.h"
#include "instances_rows_stubs_classes.h"

class CApplicationConfigurationFactory
    : public KxImplements_ApplicationConfigurationFactory<CApplicationConfigurationFactory> {
 public:
  typedef ExtensibleApplicationConfigurationData KxStubItemData;
};
class CApplicationEntityFactory : public KxImplements_ApplicationEntityFactory<CApplicationEntityFactory> {
 public:
  typedef ExtensibleApplicationEntityData KxStubItemData;
};
class CBlueprintFactory : public KxImplements_BlueprintFactory<CBlueprintFactory> {
 public:
  typedef ExtensibleBlueprintEntityData KxStubItemData;
};
class CChangeEntityFactory : public KxImplements_ChangeEntityFactory<CChangeEntityFactory> {
 public:
  typedef ExtensibleChangeEntityData KxStubItemData;
};

// Not made by class value: the factory service makes it through the maker the module installs
// (Global::MakeApplicationImpactFactory); its type code and table are its row's of the object types.
class CApplicationImpactFactory : public KxImplements_ApplicationImpactFactory<CApplicationImpactFactory> {
 public:
  typedef ExtensibleApplicationImpactData KxStubItemData;
};

class GenericKxBaseFactoryEXStub : public KxImplements_GenericFactoryStub<GenericKxBaseFactoryEXStub> {
 public:
  typedef ExtensibleFieldStubData KxStubItemData;
  static constexpr bool kBoundByFieldType = true;
};
class KxSimpleKeyFactoryStub : public KxImplements_SimpleKeyFactoryStub<KxSimpleKeyFactoryStub> {
 public:
  static constexpr bool kBoundByFieldType = true;
};
class KxBaseDependentFactoryStub : public KxImplements_DependentFactoryStub<KxBaseDependentFactoryStub> {
 public:
  static constexpr bool kBoundByFieldType = true;
};
class KxBaseChildFactoryStub : public KxImplements_ChildFactoryStub<KxBaseChildFactoryStub> {
 public:
  static constexpr bool kBoundByFieldType = true;
};
class KxBaseTreeFactoryStub : public KxImplements_TreeFactoryStub<KxBaseTreeFactoryStub> {
 public:
  static constexpr bool kBoundByFieldType = true;

  // IContainsSupportAssetRelationsService: both asset types of the part set to the factory's
  // table name, then the asset worker (instances/assets/tree_factory_stub_assets.cpp).
  HRESULT ContainsUsedBy(VARIANT ids, VARIANT_BOOL* result) override;
  const CContainsSupportAssetRelations& AssetRelationsPart() const { return assetRelations_; }

 private:
  CContainsSupportAssetRelations assetRelations_;
};
