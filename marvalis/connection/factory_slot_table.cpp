#include "connection/factory_slot_table.h"

namespace {

constexpr KxFactorySlotRow kRows[] = {
    {KxFactoryClass::kBug, u"CBugFactory", u"BUG", 2, u"BugFactory", true},
    {KxFactoryClass::kChange, u"CChangeFactory", u"CHANGE", 15, u"ChangeFactory", false},
    {KxFactoryClass::kHost, u"CHostFactory", u"HOSTS", 5, u"HostFactory", false},
    {KxFactoryClass::kHostGroup, u"CHostGroupFactory", u"HOST_GROUP", 6, u"HostGroupFactory", false},
    {KxFactoryClass::kReq, u"CReqFactory", u"REQ", 7, u"ReqFactory", true},
    {KxFactoryClass::kTest, u"CTestFactory", u"TEST", 10, u"TestFactory", true},
    {KxFactoryClass::kTestSet, u"CTestSetFactory", u"CYCLE", 11, u"TestSetFactory", true},
    {KxFactoryClass::kRun, u"CRunFactory", u"RUN", 8, u"RunFactory", true},
    {KxFactoryClass::kComponent, u"CComponentFactory", u"COMPONENT", 19, u"ComponentFactory", true},
    {KxFactoryClass::kComponentFolder, u"CComponentFolderFactory", u"COMPONENT_FOLDER", 20, u"ComponentFolderFactory", false},
    {KxFactoryClass::kAuditRecord, u"CAuditRecordFactory", u"AUDIT_LOG", 32, u"AuditRecordFactory", false},
    {KxFactoryClass::kAuditProperty, u"CAuditPropertyFactory", u"AUDIT_PROPERTIES", 33, u"AuditPropertyFactory", false},
    {KxFactoryClass::kTSTest, u"CTSTestFactory", u"TESTCYCL", 12, u"TSTestFactory", true},
    {KxFactoryClass::kStep, u"CStepFactory", u"STEP", 9, u"StepFactory", true},
    {KxFactoryClass::kDesignStep, u"CDesignStepFactory", u"DESSTEPS", 4, u"DesignStepFactory", true},
    {KxFactoryClass::kReleaseFolder, u"CReleaseFolderFactory", u"RELEASE_FOLDERS", 36, u"ReleaseFolderFactory", true},
    {KxFactoryClass::kRelease, u"CReleaseFactory", u"RELEASES", 37, u"ReleaseFactory", true},
    {KxFactoryClass::kCycle, u"CCycleFactory", u"RELEASE_CYCLES", 38, u"CycleFactory", true},
    {KxFactoryClass::kLibraryFolder, u"CLibraryFolderFactory", u"LIBRARY_FOLDERS", 39, u"LibraryFolderFactory", false},
    {KxFactoryClass::kLibrary, u"CLibraryFactory", u"LIBRARIES", 40, u"LibraryFactory", false},
    {KxFactoryClass::kBaseline, u"CBaselineFactory", u"BASELINES", 51, u"BaselineFactory", true},
    {KxFactoryClass::kZnResourceFolder, u"CZnResourceFolderFactory", u"RESOURCE_FOLDERS", 52, u"ZnResourceFolderFactory", true},
    {KxFactoryClass::kZnResource, u"CZnResourceFactory", u"RESOURCES", 53, u"ZnResourceFactory", true},
    {KxFactoryClass::kComparison, u"CComparisonFactory", u"COMPARISONS", 62, u"ComparisonFactory", true},
    {KxFactoryClass::kComparisonNode, u"CComparisonNodeFactory", u"COMPARISON_NODES", 63, u"ComparisonNodeFactory", true},
    {KxFactoryClass::kAssetRelation, u"CAssetRelationFactory", u"ASSET_RELATIONS", 64, u"AssetRelationFactory", true},
    {KxFactoryClass::kUserAsset, u"CUserAssetFactory", u"USER_ASSETS", 65, u"UserAssetFactory", true},
    {KxFactoryClass::kAssetRepositoryItem, u"CAssetRepositoryItemFactory", u"ASSET_REPOSITORY_ITEMS", 66, u"AssetRepositoryItemFactory", true},
    {KxFactoryClass::kApplicationEntity, u"CApplicationEntityFactory", u"TRANSACTIONS", 43, u"ApplicationEntityFactory", true},
    {KxFactoryClass::kChangeEntity, u"CChangeEntityFactory", u"CHANGE_ENTITY", 44, u"ChangeEntityFactory", true},
    {KxFactoryClass::kApplicationConfiguration, u"CApplicationConfigurationFactory", u"APPLICATIONS", 46, u"ApplicationConfigurationFactory", true},
    {KxFactoryClass::kBlueprint, u"CBlueprintFactory", u"BLUEPRINTS", 48, u"BlueprintFactory", true},
    {KxFactoryClass::kTask, u"CTaskFactory", u"TASKS", 69, u"TaskFactory", true},
    {KxFactoryClass::kTaskLog, u"CTaskLogFactory", u"TASKS_LOG", 70, u"TaskLogFactory", true},
    {KxFactoryClass::kAnalysisItemFolder, u"CAnalysisItemFolderFactory", u"ANALYSIS_ITEM_FOLDERS", 57, u"AnalysisItemFolderFactory", false},
    {KxFactoryClass::kAnalysisItem, u"CAnalysisItemFactory", u"ANALYSIS_ITEMS", 58, u"AnalysisItemFactory", false},
    {KxFactoryClass::kAnalysisItemFile, u"CAnalysisItemFileFactory", u"ANALYSIS_ITEM_FILES", 106, u"AnalysisItemFileFactory", false},
    {KxFactoryClass::kDashboardFolder, u"CDashboardFolderFactory", u"DASHBOARD_FOLDERS", 59, u"DashboardFolderFactory", false},
    {KxFactoryClass::kDashboardPage, u"CDashboardPageFactory", u"DASHBOARD_PAGES", 60, u"DashboardPageFactory", false},
    {KxFactoryClass::kAnalysisSegment, u"CAnalysisSegmentFactory", u"ANALYSIS_SEGMENTS", 105, u"AnalysisSegmentFactory", false},
    {KxFactoryClass::kDashboardPageItem, u"CDashboardPageItemFactory", u"DASHBOARD_PAGE_ITEMS", 61, u"DashboardPageItemFactory", false},
    {KxFactoryClass::kBPModelFolder, u"CBPModelFolderFactory", u"BPM_MODEL_FOLDERS", 72, u"BPModelFolderFactory", true},
    {KxFactoryClass::kBPModel, u"CBPModelFactory", u"BPM_MODELS", 73, u"BPModelFactory", true},
    {KxFactoryClass::kBPModelPath, u"CBPModelPathFactory", u"BPM_PATHS", 71, u"BPModelPathFactory", true},
    {KxFactoryClass::kBPModelElement, u"CBPModelElementFactory", u"BPM_ELEMENTS", 74, u"BPModelElementFactory", true},
    {KxFactoryClass::kBPMLink, u"CBPMLinkFactory", u"BPM_LINKS", 93, u"BPMLinkFactory", true},
    {KxFactoryClass::kTestFolder, u"CTestFolderFactory", u"ALL_LISTS", 1, u"TestFolderFactory", true},
    {KxFactoryClass::kTestLabFolder, u"CTestLabFolderFactory", u"CYCL_FOLD", 18, u"TestLabFolderFactory", true},
    {KxFactoryClass::kBPComponent, u"CBPComponentFactory", u"BPTEST_TO_COMPONENTS", 24, u"BPComponentFactory", true},
    {KxFactoryClass::kBPIteration, u"CBPIterationFactory", u"BP_ITERATION", 26, u"BPIterationFactory", true},
    {KxFactoryClass::kComponentParam, u"CComponentParamFactory", u"FRAMEWORK_PARAM", 21, u"ComponentParamFactory", true},
    {KxFactoryClass::kBPParam, u"CBPParamFactory", u"BP_PARAM", 28, u"BPParamFactory", true},
    {KxFactoryClass::kBPIterationParam, u"CBPIterationParamFactory", u"BP_ITER_PARAM", 27, u"BPIterationParamFactory", true},
    {KxFactoryClass::kComponentStep, u"CComponentStepFactory", u"COMPONENT_STEP", 29, u"ComponentStepFactory", true},
    {KxFactoryClass::kFacet, u"CFacetFactory", u"FACETS", 101, u"FacetFactory", true},
    {KxFactoryClass::kBPStepParam, u"CBPStepParamFactory", u"BP_STEP_PARAM", 30, u"BPStepParamFactory", true},
    {KxFactoryClass::kMilestone, u"CMilestoneFactory", u"KESSA_MILESTONES", 77, u"MilestoneFactory", true},
    {KxFactoryClass::kMilestoneScopeItem, u"CMilestoneScopeItemFactory", u"KESSA_MILESTONE_SCOPEITEM", 83, u"MilestoneScopeItemFactory", true},
    {KxFactoryClass::kKPIMilestoneScopeItem, u"CKPIMilestoneScopeItemFactory", u"KESSA_KPI_MILESTONE_SCOPEITEM", 84, u"KPIMilestoneScopeItemFactory", true},
    {KxFactoryClass::kKPIDefinition, u"CKPIDefinitionFactory", u"KESSA_KPI_TYPES", 80, u"KPIDefinitionFactory", true},
    {KxFactoryClass::kKPI, u"CKPIFactory", u"KESSA_KPIS", 79, u"KPIFactory", true},
    {KxFactoryClass::kThresholdValue, u"CThresholdValueFactory", u"KESSA_THRESHOLD_VALUES", 81, u"ThresholdValueFactory", true},
    {KxFactoryClass::kScopeItem, u"CScopeItemFactory", u"KESSA_SCOPE_ITEM", 78, u"ScopeItemFactory", true},
    {KxFactoryClass::kContentDefinition, u"CContentDefinitionFactory", u"CONTENT_DEFINITIONS", 95, u"ContentDefinitionFactory", true},
    {KxFactoryClass::kDeletedAssetInfo, u"CDeletedAssetInfoFactory", u"DELETED_ASSETS_INFO", 75, u"DeletedAssetInfoFactory", true},
    {KxFactoryClass::kResult, u"CResultFactory", u"RESULTS", 76, nullptr, true},
    {KxFactoryClass::kTestCriterion, u"CTestCriterionFactory", u"TEST_CRITERIA", 85, u"TestCriterionFactory", true},
    {KxFactoryClass::kRunCriterion, u"CRunCriterionFactory", u"RUN_CRITERIA", 86, u"RunCriterionFactory", true},
    {KxFactoryClass::kCoverage, u"CCoverageFactory", u"REQ_COVER", 34, u"CoverageFactory", true},
    {KxFactoryClass::kCriterionCoverage, u"CCriterionCoverageFactory", u"CRITERION_COVERAGE", 87, nullptr, true},
    {KxFactoryClass::kConfigurationCoverage, u"CConfigurationCoverageFactory", u"CONFIGURATION_COVERAGE", 88, nullptr, true},
    {KxFactoryClass::kTestConfig, u"CTestConfigFactory", u"TEST_CONFIGS", 89, u"TestConfigFactory", true},
    {KxFactoryClass::kPublicEntityKey, u"CPublicEntityKeyFactory", u"PUBLIC_ENTITY_KEYS", 91, u"PublicEntityKeyFactory", true},
    {KxFactoryClass::kEventLog, u"CEventLogFactory", u"EVENT_LOG", 92, u"EventLogFactory", true},
    {KxFactoryClass::kRunIteration, u"CRunIterationFactory", u"RUN_ITERATIONS", 98, u"RunIterationFactory", true},
    {KxFactoryClass::kAttachment, u"CAttachmentFactory", u"CROS_REF", 0, u"AttachmentFactory", false},
    {KxFactoryClass::kReportUserTemplate, u"CReportUserTemplateFactory", u"REPORT_USER_TEMPLATES", 99, u"ReportUserTemplateFactory", false},
    {KxFactoryClass::kReportToReportProjectTemplateLink, u"CReportToReportProjectTemplateLinkFactory", u"REPORT_TO_RPT_LINKS", 100, u"ReportToReportProjectTemplateLinkFactory", false},
    {KxFactoryClass::kTarnEnvironment, u"CTarnEnvironmentFactory", u"ENVIRONMENTS", 107, u"TarnEnvironmentFactory", true},
};

struct ClassName {
  KxFactoryClass factoryClass;
  const WCHAR* name;
};

constexpr ClassName kOtherClasses[] = {
    {KxFactoryClass::kGenericStub, u"GenericKxBaseFactoryEXStub"},
    {KxFactoryClass::kSimpleKeyStub, u"KxSimpleKeyFactoryStub"},
    {KxFactoryClass::kDependentStub, u"KxBaseDependentFactoryStub"},
    {KxFactoryClass::kChildStub, u"KxBaseChildFactoryStub"},
    {KxFactoryClass::kTreeStub, u"KxBaseTreeFactoryStub"},
    {KxFactoryClass::kFavoriteFolder, u"CFavoriteFolderFactory"},
    {KxFactoryClass::kFavorite, u"CFavoriteFactory"},
};

}  // namespace

namespace Global {

const KxFactorySlotRow* FactorySlotRow(KxFactoryClass factoryClass) {
  for (const KxFactorySlotRow& row : kRows)
    if (row.factoryClass == factoryClass) return &row;
  return nullptr;
}

const KxFactorySlotRow* FactorySlotRowByTypeCode(LONG typeCode) {
  for (const KxFactorySlotRow& row : kRows)
    if (row.byTypeCode && row.typeCode == typeCode) return &row;
  return nullptr;
}

const WCHAR* FactoryClassName(KxFactoryClass factoryClass) {
  if (const KxFactorySlotRow* row = FactorySlotRow(factoryClass)) return row->className;
  for (const ClassName& other : kOtherClasses)
    if (other.factoryClass == factoryClass) return other.name;
  return nullptr;
}

const KxFactorySlotRow* FactorySlotRows(int* count) {
  if (count) *count = static_cast<int>(sizeof(kRows) / sizeof(kRows[0]));
  return kRows;
}

}  // namespace Global
