// The entity classes of the extension-defined kinds (idl/marvalis/instances_rows_stub_entities.idl):
// the generic extensible entity and the five named kinds on the extensible entity level, which the
// factory that makes one binds and whose extension objects it loads; the simple-key, dependent,
// child and tree stubs on their levels; the child and tree stubs answer the asset services too.
#pragma once

#include "instances/assets/stub_asset_services.h"
#include "instances/stubs/stub_data_classes.h"
#include "instances_rows_stub_entities_classes.h"

class CExtensibleEntityStub : public KxImplements_ExtensibleEntityStub<CExtensibleEntityStub> {};
class CApplicationEntity : public KxImplements_ApplicationEntity<CApplicationEntity> {};
class CChangeEntity : public KxImplements_ChangeEntity<CChangeEntity> {};
class CApplicationConfiguration : public KxImplements_ApplicationConfiguration<CApplicationConfiguration> {};
class CBlueprintEntity : public KxImplements_BlueprintEntity<CBlueprintEntity> {};
class CApplicationImpact : public KxImplements_ApplicationImpact<CApplicationImpact> {};

class KxSimpleKeyFieldStub : public KxImplements_SimpleKeyFieldStub<KxSimpleKeyFieldStub> {};
class KxDependentFieldStub : public KxImplements_DependentFieldStub<KxDependentFieldStub> {};
class KxChildFieldStub
    : public KxStubAssetServices<KxChildFieldStub, IChildFieldStub, KxImplements_ChildFieldStub<KxChildFieldStub>> {};
class KxTreeFieldStub
    : public KxStubAssetServices<KxTreeFieldStub, ITreeFieldStub, KxImplements_TreeFieldStub<KxTreeFieldStub>> {};
