// The dependent factory and entity classes: their maps, late-bound orders and error-information
// lists come from their coclasses (idl/marvalis/instances_rows_dependent.idl), their tables and
// type codes from their rows of the object types (the two content factories, which the link does
// not make by class value, at construction: framework/factory_type.h).
#pragma once

#include "instances/factory_facts.h"
#include "instances_rows_dependent_classes.h"

class AnalysisItemFile : public KxImplements_AnalysisItemFile<AnalysisItemFile> {};
class CBPComponent : public KxImplements_BPComponent<CBPComponent> {};
class CBPIteration : public KxImplements_BPIteration<CBPIteration> {};
// Its free-threaded marshaler is made on the object's identity.
class CBPIterationParam : public KxImplements_BPIterationParam<CBPIterationParam> {
 public:
  HRESULT FinalConstruct() { return CreateMarshaler(this->GetUnknown()); }
};
// Its free-threaded marshaler is made on the object's identity.
class CBPParameter : public KxImplements_BPParameter<CBPParameter> {
 public:
  HRESULT FinalConstruct() { return CreateMarshaler(this->GetUnknown()); }
};
class ConfigurationCoverage : public KxImplements_ConfigurationCoverage<ConfigurationCoverage> {};
class CContentDefinition : public KxImplements_ContentDefinition<CContentDefinition> {};
class CContentPart : public KxImplements_ContentPart<CContentPart> {};
class CContentRoot : public KxImplements_ContentRoot<CContentRoot> {};
class CriterionCoverage : public KxImplements_CriterionCoverage<CriterionCoverage> {};
class CDashboardPageItem : public KxImplements_DashboardPageItem<CDashboardPageItem> {};
// Its free-threaded marshaler is made on the object's identity.
class CFacet : public KxImplements_Facet<CFacet> {
 public:
  HRESULT FinalConstruct() { return CreateMarshaler(this->GetUnknown()); }
};
class CKPI : public KxImplements_KPI<CKPI> {};
class CPublicEntityKey : public KxImplements_PublicEntityKey<CPublicEntityKey> {};
class RunCriterion : public KxImplements_RunCriterion<RunCriterion> {};
class RunIteration : public KxImplements_RunIteration<RunIteration> {};
class TaskLog : public KxImplements_TaskLog<TaskLog> {};
// The parameter values of a configuration come with the test configurations.
class TestConfig : public KxImplements_TestConfig<TestConfig> {
 public:
  HRESULT get_ParameterValueFactory(IDispatch** pVal) override {
    if (pVal) *pVal = nullptr;
    return KxImpl().NotAvailable(u"ParameterValueFactory");
  }
};
class TestCriterion : public KxImplements_TestCriterion<TestCriterion> {};

class CAnalysisItemFileFactory : public KxImplements_AnalysisItemFileFactory<CAnalysisItemFileFactory> {};
class CBPComponentFactory : public KxImplements_BPComponentFactory<CBPComponentFactory> {};
class CBPIterationFactory : public KxImplements_BPIterationFactory<CBPIterationFactory> {};
class CBPIterationParamFactory : public KxImplements_BPIterationParamFactory<CBPIterationParamFactory> {};
class CBPParamFactory : public KxImplements_BPParamFactory<CBPParamFactory> {};
class CConfigurationCoverageFactory
    : public KxImplements_ConfigurationCoverageFactory<CConfigurationCoverageFactory> {};
class CContentDefinitionFactory : public KxImplements_ContentDefinitionFactory<CContentDefinitionFactory> {};
class CContentPartFactory : public KxImplements_ContentPartFactory<CContentPartFactory> {};
class CContentRootFactory : public KxImplements_ContentRootFactory<CContentRootFactory> {};
class CCriterionCoverageFactory : public KxImplements_CriterionCoverageFactory<CCriterionCoverageFactory> {};
class CDashboardPageItemFactory : public KxImplements_DashboardPageItemFactory<CDashboardPageItemFactory> {};
class CFacetFactory : public KxImplements_FacetFactory<CFacetFactory> {};
class CKPIFactory : public KxImplements_KPIFactory<CKPIFactory> {};
class CPublicEntityKeyFactory : public KxImplements_PublicEntityKeyFactory<CPublicEntityKeyFactory> {};
class CRunCriterionFactory : public KxImplements_RunCriterionFactory<CRunCriterionFactory> {};
class CRunIterationFactory : public KxImplements_RunIterationFactory<CRunIterationFactory> {};
class CTaskLogFactory : public KxImplements_TaskLogFactory<CTaskLogFactory> {};
class CTestConfigFactory : public KxImplements_TestConfigFactory<CTestConfigFactory> {};
class CTestCriterionFactory : public KxImplements_TestCriterionFactory<CTestCriterionFactory> {};
