// The ten extensible data classes of the extension-defined entity kinds: the five stub classes, one
// per level of the entity kinds (their kind is the field type their factory gives them), and the
// five named classes on the field-level stub (application entities, application configurations,
// application impacts, blueprint entities, change entities; each of its own kind by default).
// Their objects are COM objects of their own (ExtensibleEntityBase<C>, extensible_entity_base.h),
// made by CreateEmpty of the Extensible... types below; the members of every class are the level
// templates' (field_stub_template.h, keyed_stub_templates.h), instantiated once in
// stub_data_classes.cpp.
#pragma once

#include "framework/extensible_entity_base.h"
#include "framework/kx_base_dependent_field.h"
#include "framework/kx_base_tree_field.h"
#include "instances/assets/stub_asset_parts.h"
#include "instances/stubs/keyed_stub_templates.h"
#include "instances/stubs/stub_data_creators.h"

// The descriptor of a stub made without its factory's field type: no table, type code 0.
const CObjectTypeInfo& KxStubDefaultType();

class KxBaseFieldStub : public KxBaseFieldStubTemplate<CKxBaseField> {
 public:
  KxBaseFieldStub() : KxBaseFieldStub(&KxStubDefaultType()) {}
  explicit KxBaseFieldStub(const CObjectTypeInfo* type) : KxBaseFieldStubTemplate<CKxBaseField>(type) {}
};

// The named field-level classes: the descriptor of their own type code (registered in the
// object-type manager), the stub default while the code is not registered.
#define KX_NAMED_FIELD_STUB(Class, typeCode)                                                  \
  class Class : public KxBaseFieldStub {                                                      \
   public:                                                                                    \
    static constexpr LONG kTypeCode = typeCode;                                               \
    Class();                                                                                  \
    explicit Class(const CObjectTypeInfo* type) : KxBaseFieldStub(type) {}                    \
  };
KX_NAMED_FIELD_STUB(CKxBaseApplicationEntity, 43)
KX_NAMED_FIELD_STUB(CKxBaseChangeEntity, 44)
KX_NAMED_FIELD_STUB(CKxBaseApplicationConfiguration, 46)
KX_NAMED_FIELD_STUB(CKxBaseApplicationImpact, 47)
KX_NAMED_FIELD_STUB(CKxBaseBlueprintEntity, 48)
#undef KX_NAMED_FIELD_STUB

class KxBaseSimpleKeyFieldStub : public KxBaseSimpleKeyFieldStubTemplate<CKxBaseSimpleKeyField> {
 public:
  KxBaseSimpleKeyFieldStub() : KxBaseSimpleKeyFieldStubTemplate(&KxStubDefaultType()) {}

 protected:
  REFIID EntityInterfaceId() const override;
};

class KxBaseDependentFieldStub
    : public KxBaseDependentFieldStubTemplate<CKxBaseDependentField> {
 public:
  KxBaseDependentFieldStub() : KxBaseDependentFieldStubTemplate(&KxStubDefaultType()) {}

 protected:
  REFIID EntityInterfaceId() const override;
};

// The child and tree stubs are assets: their asset parts take the entity's table as their entity
// type once the child level has been queried.
class KxBaseChildFieldStub : public KxBaseChildFieldStubTemplate<CKxBaseChildField>, public CStubAssetParts {
 public:
  KxBaseChildFieldStub() : KxBaseChildFieldStubTemplate(&KxStubDefaultType()) {}

 protected:
  REFIID EntityInterfaceId() const override;
  void OnChildLevelQueried(const CBstr& table) override { SetAssetEntityTypes(table); }
  CKxBaseField& AssetEntity() override { return *this; }
};

class KxBaseTreeFieldStub : public KxBaseTreeFieldStubTemplate<CKxBaseTreeField>, public CStubAssetParts {
 public:
  KxBaseTreeFieldStub() : KxBaseTreeFieldStubTemplate(&KxStubDefaultType()) {}

 protected:
  REFIID EntityInterfaceId() const override;
  void OnChildLevelQueried(const CBstr& table) override { SetAssetEntityTypes(table); }
  CKxBaseField& AssetEntity() override { return *this; }
};

typedef ExtensibleEntityBase<KxBaseFieldStub> ExtensibleFieldStubData;
typedef ExtensibleEntityBase<KxBaseSimpleKeyFieldStub> ExtensibleSimpleKeyFieldStubData;
typedef ExtensibleEntityBase<KxBaseDependentFieldStub> ExtensibleDependentFieldStubData;
typedef ExtensibleEntityBase<KxBaseChildFieldStub> ExtensibleChildFieldStubData;
typedef ExtensibleEntityBase<KxBaseTreeFieldStub> ExtensibleTreeFieldStubData;
typedef ExtensibleEntityBase<CKxBaseApplicationEntity> ExtensibleApplicationEntityData;
typedef ExtensibleEntityBase<CKxBaseChangeEntity> ExtensibleChangeEntityData;
typedef ExtensibleEntityBase<CKxBaseApplicationConfiguration> ExtensibleApplicationConfigurationData;
typedef ExtensibleEntityBase<CKxBaseApplicationImpact> ExtensibleApplicationImpactData;
typedef ExtensibleEntityBase<CKxBaseBlueprintEntity> ExtensibleBlueprintEntityData;
