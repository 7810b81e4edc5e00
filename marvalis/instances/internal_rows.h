// The factory and entity classes whose factories read records of their table for other factories:
// their maps, late-bound orders and error-information lists come from their coclasses
// (idl/marvalis/instances_rows_internal.idl), IBaseFactoryInternal from the factory internal part
// (framework/factory_internal_part.h), their tables and type codes from their rows of the factory
// classes.
#pragma once

#include "instances/factory_facts.h"
#include "instances/pending_entity_faces.h"
#include "instances/versioned_entity_row.h"
#include "instances_rows_internal_classes.h"

class CTarnEnvironment : public KxImplements_TarnEnvironment<CTarnEnvironment> {};
class CTarnEnvironmentFactory : public KxImplements_TarnEnvironmentFactory<CTarnEnvironmentFactory> {};

class CKPIMilestoneScopeItem : public KxImplements_KPIMilestoneScopeItem<CKPIMilestoneScopeItem> {};
class CKPIMilestoneScopeItemFactory : public KxImplements_KPIMilestoneScopeItemFactory<CKPIMilestoneScopeItemFactory> {};
class CMilestone : public KxImplements_Milestone<CMilestone> {};
class CMilestoneFactory : public KxImplements_MilestoneFactory<CMilestoneFactory> {};
class CMilestoneScopeItem : public KxImplements_MilestoneScopeItem<CMilestoneScopeItem> {};
class CMilestoneScopeItemFactory : public KxImplements_MilestoneScopeItemFactory<CMilestoneScopeItemFactory> {};
class ScopeItem : public KxImplements_ScopeItem<ScopeItem> {};
class CScopeItemFactory : public KxImplements_ScopeItemFactory<CScopeItemFactory> {};
class ThresholdValue : public KxImplements_ThresholdValue<ThresholdValue> {};
class CThresholdValueFactory : public KxImplements_ThresholdValueFactory<CThresholdValueFactory> {};

class CBaseline : public KxImplements_Baseline<CBaseline> {};
class CBaselineFactory : public KxImplements_BaselineFactory<CBaselineFactory> {};
class CBPModelElement : public KxImplements_BPModelElement<CBPModelElement> {};
class CBPModelElementFactory : public KxImplements_BPModelElementFactory<CBPModelElementFactory> {};
class CBPModelPath : public KxImplements_BPModelPath<CBPModelPath> {};
class CBPModelPathFactory : public KxImplements_BPModelPathFactory<CBPModelPathFactory> {};

// A resource is versioned (versioned_entity_row.h), its storage folders wait for the resources
// (pending_entity_faces.h); its factory orders a list by the resource's
// name.
class CZnResource : public KxVersionedEntityRow<KxPendingRepositoryPaths<KxImplements_ZnResource<CZnResource>>> {
 protected:
  const WCHAR* VersionPrefix() const override { return u"RSC"; }
};
class CZnResourceFactory : public KxImplements_ZnResourceFactory<CZnResourceFactory> {
 public:
  const WCHAR* ListNameField() override { return u"RSC_NAME"; }
};
