// The factory classes generated from the type table against the classes, slots, tables, type codes
// and properties the link has always had (written out here, independently of the table), their
// rows against the built-in entity types, and the installation of a list of built classes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connection/factory_class_install.h"
#include "connection/factory_creators.h"
#include "connection/factory_slot_table.h"
#include "connection/kx_connection_factory_list.h"
#include "kx/codepage.h"
#include "metadata/builtin_object_types.h"
#include "support/error_text.h"
#include "support/seam_guard.h"

namespace {

// One expected factory class, written by hand. The same shape serves the classes with a slot and
// those without, so two of the texts may be null independently of each other: CResultFactory has a
// table but no property, and the stubs have neither. The class name is filled in on each row,
// because the failure messages use it to say which row went wrong.
struct ExpectedFactoryClass {
  // The key for the lookups by class. The row's own enumerator is compared with it as well, so a
  // lookup that lands on a neighbouring row is noticed.
  KxFactoryClass factoryClass;
  // The enumerator's number, spelled out a second time as a plain int. Comparing enumerators alone
  // would still pass after a renumbering, since both sides would move together. With this field,
  // inserting an enumerator in the middle of the enum fails the test.
  int value;
  const char16_t* className;
  const char16_t* table;  // null: no type (the stubs)
  // Zero does not mean "no type" here: CAttachmentFactory has the real code 0, with table
  // CROS_REF. The stubs also carry 0, so a null table is the only mark that tells them apart.
  LONG typeCode;
  // Null where the connection has no property for the class, as for CResultFactory,
  // CCriterionCoverageFactory and CConfigurationCoverageFactory among the slot classes, and for
  // the whole of the list without slots.
  const char16_t* property;
  // Compared as it stands with the row's flag of the same name. It does not follow from the other
  // columns: CBugFactory has true and CHostFactory false, though both have a table, a code and a
  // property. A new row therefore needs its value set on purpose.
  bool byTypeCode;
};

// Kept in ascending order of value, because the first test compares it with the generated rows
// index by index. Value 10 is left out, so from there on the index is one behind the value:
// kComponentFolder is 9 at index 9, kAuditRecord is 11 at index 10. The values 0 to 79 without 10
// make 79 rows. A new slot class has to be entered at the position its value gives it.
const ExpectedFactoryClass kExpectedSlotClasses[] = {
    {KxFactoryClass::kBug, 0, u"CBugFactory", u"BUG", 2, u"BugFactory", true},
    {KxFactoryClass::kChange, 1, u"CChangeFactory", u"CHANGE", 15, u"ChangeFactory", false},
    {KxFactoryClass::kHost, 2, u"CHostFactory", u"HOSTS", 5, u"HostFactory", false},
    {KxFactoryClass::kHostGroup, 3, u"CHostGroupFactory", u"HOST_GROUP", 6, u"HostGroupFactory", false},
    {KxFactoryClass::kReq, 4, u"CReqFactory", u"REQ", 7, u"ReqFactory", true},
    {KxFactoryClass::kTest, 5, u"CTestFactory", u"TEST", 10, u"TestFactory", true},
    {KxFactoryClass::kTestSet, 6, u"CTestSetFactory", u"CYCLE", 11, u"TestSetFactory", true},
    {KxFactoryClass::kRun, 7, u"CRunFactory", u"RUN", 8, u"RunFactory", true},
    {KxFactoryClass::kComponent, 8, u"CComponentFactory", u"COMPONENT", 19, u"ComponentFactory", true},
    {KxFactoryClass::kComponentFolder, 9, u"CComponentFolderFactory", u"COMPONENT_FOLDER", 20, u"ComponentFolderFactory", false},
    {KxFactoryClass::kAuditRecord, 11, u"CAuditRecordFactory", u"AUDIT_LOG", 32, u"AuditRecordFactory", false},
    {KxFactoryClass::kAuditProperty, 12, u"CAuditPropertyFactory", u"AUDIT_PROPERTIES", 33, u"AuditPropertyFactory", false},
    {KxFactoryClass::kTSTest, 13, u"CTSTestFactory", u"TESTCYCL", 12, u"TSTestFactory", true},
    {KxFactoryClass::kStep, 14, u"CStepFactory", u"STEP", 9, u"StepFactory", true},
    {KxFactoryClass::kDesignStep, 15, u"CDesignStepFactory", u"DESSTEPS", 4, u"DesignStepFactory", true},
    {KxFactoryClass::kReleaseFolder, 16, u"CReleaseFolderFactory", u"RELEASE_FOLDERS", 36, u"ReleaseFolderFactory", true},
    {KxFactoryClass::kRelease, 17, u"CReleaseFactory", u"RELEASES", 37, u"ReleaseFactory", true},
    {KxFactoryClass::kCycle, 18, u"CCycleFactory", u"RELEASE_CYCLES", 38, u"CycleFactory", true},
    {KxFactoryClass::kLibraryFolder, 19, u"CLibraryFolderFactory", u"LIBRARY_FOLDERS", 39, u"LibraryFolderFactory", false},
    {KxFactoryClass::kLibrary, 20, u"CLibraryFactory", u"LIBRARIES", 40, u"LibraryFactory", false},
    {KxFactoryClass::kBaseline, 21, u"CBaselineFactory", u"BASELINES", 51, u"BaselineFactory", true},
    {KxFactoryClass::kZnResourceFolder, 22, u"CZnResourceFolderFactory", u"RESOURCE_FOLDERS", 52, u"ZnResourceFolderFactory", true},
    {KxFactoryClass::kZnResource, 23, u"CZnResourceFactory", u"RESOURCES", 53, u"ZnResourceFactory", true},
    {KxFactoryClass::kComparison, 24, u"CComparisonFactory", u"COMPARISONS", 62, u"ComparisonFactory", true},
    {KxFactoryClass::kComparisonNode, 25, u"CComparisonNodeFactory", u"COMPARISON_NODES", 63, u"ComparisonNodeFactory", true},
    {KxFactoryClass::kAssetRelation, 26, u"CAssetRelationFactory", u"ASSET_RELATIONS", 64, u"AssetRelationFactory", true},
    {KxFactoryClass::kUserAsset, 27, u"CUserAssetFactory", u"USER_ASSETS", 65, u"UserAssetFactory", true},
    {KxFactoryClass::kAssetRepositoryItem, 28, u"CAssetRepositoryItemFactory", u"ASSET_REPOSITORY_ITEMS", 66, u"AssetRepositoryItemFactory", true},
    {KxFactoryClass::kApplicationEntity, 29, u"CApplicationEntityFactory", u"TRANSACTIONS", 43, u"ApplicationEntityFactory", true},
    {KxFactoryClass::kChangeEntity, 30, u"CChangeEntityFactory", u"CHANGE_ENTITY", 44, u"ChangeEntityFactory", true},
    {KxFactoryClass::kApplicationConfiguration, 31, u"CApplicationConfigurationFactory", u"APPLICATIONS", 46, u"ApplicationConfigurationFactory", true},
    {KxFactoryClass::kBlueprint, 32, u"CBlueprintFactory", u"BLUEPRINTS", 48, u"BlueprintFactory", true},
    {KxFactoryClass::kTask, 33, u"CTaskFactory", u"TASKS", 69, u"TaskFactory", true},
    {KxFactoryClass::kTaskLog, 34, u"CTaskLogFactory", u"TASKS_LOG", 70, u"TaskLogFactory", true},
    {KxFactoryClass::kAnalysisItemFolder, 35, u"CAnalysisItemFolderFactory", u"ANALYSIS_ITEM_FOLDERS", 57, u"AnalysisItemFolderFactory", false},
    {KxFactoryClass::kAnalysisItem, 36, u"CAnalysisItemFactory", u"ANALYSIS_ITEMS", 58, u"AnalysisItemFactory", false},
    {KxFactoryClass::kAnalysisItemFile, 37, u"CAnalysisItemFileFactory", u"ANALYSIS_ITEM_FILES", 106, u"AnalysisItemFileFactory", false},
    {KxFactoryClass::kDashboardFolder, 38, u"CDashboardFolderFactory", u"DASHBOARD_FOLDERS", 59, u"DashboardFolderFactory", false},
    {KxFactoryClass::kDashboardPage, 39, u"CDashboardPageFactory", u"DASHBOARD_PAGES", 60, u"DashboardPageFactory", false},
    {KxFactoryClass::kAnalysisSegment, 40, u"CAnalysisSegmentFactory", u"ANALYSIS_SEGMENTS", 105, u"AnalysisSegmentFactory", false},
    {KxFactoryClass::kDashboardPageItem, 41, u"CDashboardPageItemFactory", u"DASHBOARD_PAGE_ITEMS", 61, u"DashboardPageItemFactory", false},
    {KxFactoryClass::kBPModelFolder, 42, u"CBPModelFolderFactory", u"BPM_MODEL_FOLDERS", 72, u"BPModelFolderFactory", true},
    {KxFactoryClass::kBPModel, 43, u"CBPModelFactory", u"BPM_MODELS", 73, u"BPModelFactory", true},
    {KxFactoryClass::kBPModelPath, 44, u"CBPModelPathFactory", u"BPM_PATHS", 71, u"BPModelPathFactory", true},
    {KxFactoryClass::kBPModelElement, 45, u"CBPModelElementFactory", u"BPM_ELEMENTS", 74, u"BPModelElementFactory", true},
    {KxFactoryClass::kBPMLink, 46, u"CBPMLinkFactory", u"BPM_LINKS", 93, u"BPMLinkFactory", true},
    {KxFactoryClass::kTestFolder, 47, u"CTestFolderFactory", u"ALL_LISTS", 1, u"TestFolderFactory", true},
    {KxFactoryClass::kTestLabFolder, 48, u"CTestLabFolderFactory", u"CYCL_FOLD", 18, u"TestLabFolderFactory", true},
    {KxFactoryClass::kBPComponent, 49, u"CBPComponentFactory", u"BPTEST_TO_COMPONENTS", 24, u"BPComponentFactory", true},
    {KxFactoryClass::kBPIteration, 50, u"CBPIterationFactory", u"BP_ITERATION", 26, u"BPIterationFactory", true},
    {KxFactoryClass::kComponentParam, 51, u"CComponentParamFactory", u"FRAMEWORK_PARAM", 21, u"ComponentParamFactory", true},
    {KxFactoryClass::kBPParam, 52, u"CBPParamFactory", u"BP_PARAM", 28, u"BPParamFactory", true},
    {KxFactoryClass::kBPIterationParam, 53, u"CBPIterationParamFactory", u"BP_ITER_PARAM", 27, u"BPIterationParamFactory", true},
    {KxFactoryClass::kComponentStep, 54, u"CComponentStepFactory", u"COMPONENT_STEP", 29, u"ComponentStepFactory", true},
    {KxFactoryClass::kFacet, 55, u"CFacetFactory", u"FACETS", 101, u"FacetFactory", true},
    {KxFactoryClass::kBPStepParam, 56, u"CBPStepParamFactory", u"BP_STEP_PARAM", 30, u"BPStepParamFactory", true},
    {KxFactoryClass::kMilestone, 57, u"CMilestoneFactory", u"KESSA_MILESTONES", 77, u"MilestoneFactory", true},
    {KxFactoryClass::kMilestoneScopeItem, 58, u"CMilestoneScopeItemFactory", u"KESSA_MILESTONE_SCOPEITEM", 83, u"MilestoneScopeItemFactory", true},
    {KxFactoryClass::kKPIMilestoneScopeItem, 59, u"CKPIMilestoneScopeItemFactory", u"KESSA_KPI_MILESTONE_SCOPEITEM", 84, u"KPIMilestoneScopeItemFactory", true},
    {KxFactoryClass::kKPIDefinition, 60, u"CKPIDefinitionFactory", u"KESSA_KPI_TYPES", 80, u"KPIDefinitionFactory", true},
    {KxFactoryClass::kKPI, 61, u"CKPIFactory", u"KESSA_KPIS", 79, u"KPIFactory", true},
    {KxFactoryClass::kThresholdValue, 62, u"CThresholdValueFactory", u"KESSA_THRESHOLD_VALUES", 81, u"ThresholdValueFactory", true},
    {KxFactoryClass::kScopeItem, 63, u"CScopeItemFactory", u"KESSA_SCOPE_ITEM", 78, u"ScopeItemFactory", true},
    {KxFactoryClass::kContentDefinition, 64, u"CContentDefinitionFactory", u"CONTENT_DEFINITIONS", 95, u"ContentDefinitionFactory", true},
    {KxFactoryClass::kDeletedAssetInfo, 65, u"CDeletedAssetInfoFactory", u"DELETED_ASSETS_INFO", 75, u"DeletedAssetInfoFactory", true},
    {KxFactoryClass::kResult, 66, u"CResultFactory", u"RESULTS", 76, nullptr, true},
    {KxFactoryClass::kTestCriterion, 67, u"CTestCriterionFactory", u"TEST_CRITERIA", 85, u"TestCriterionFactory", true},
    {KxFactoryClass::kRunCriterion, 68, u"CRunCriterionFactory", u"RUN_CRITERIA", 86, u"RunCriterionFactory", true},
    {KxFactoryClass::kCoverage, 69, u"CCoverageFactory", u"REQ_COVER", 34, u"CoverageFactory", true},
    {KxFactoryClass::kCriterionCoverage, 70, u"CCriterionCoverageFactory", u"CRITERION_COVERAGE", 87, nullptr, true},
    {KxFactoryClass::kConfigurationCoverage, 71, u"CConfigurationCoverageFactory", u"CONFIGURATION_COVERAGE", 88, nullptr, true},
    {KxFactoryClass::kTestConfig, 72, u"CTestConfigFactory", u"TEST_CONFIGS", 89, u"TestConfigFactory", true},
    {KxFactoryClass::kPublicEntityKey, 73, u"CPublicEntityKeyFactory", u"PUBLIC_ENTITY_KEYS", 91, u"PublicEntityKeyFactory", true},
    {KxFactoryClass::kEventLog, 74, u"CEventLogFactory", u"EVENT_LOG", 92, u"EventLogFactory", true},
    {KxFactoryClass::kRunIteration, 75, u"CRunIterationFactory", u"RUN_ITERATIONS", 98, u"RunIterationFactory", true},
    {KxFactoryClass::kAttachment, 76, u"CAttachmentFactory", u"CROS_REF", 0, u"AttachmentFactory", false},
    {KxFactoryClass::kReportUserTemplate, 77, u"CReportUserTemplateFactory", u"REPORT_USER_TEMPLATES", 99, u"ReportUserTemplateFactory", false},
    {KxFactoryClass::kReportToReportProjectTemplateLink, 78, u"CReportToReportProjectTemplateLinkFactory", u"REPORT_TO_RPT_LINKS", 100, u"ReportToReportProjectTemplateLinkFactory", false},
    {KxFactoryClass::kTarnEnvironment, 79, u"CTarnEnvironmentFactory", u"ENVIRONMENTS", 107, u"TarnEnvironmentFactory", true},
};

// Classes that have a value and a name but no slot, looked up one by one and not by index, so
// their order is free. The five stubs expect no row at all, while the two favorite classes expect
// a row from the lookup by class but none from the lookup by slot. The highest value, 111, is what
// fixes the value count checked at the end of the first test.
const ExpectedFactoryClass kExpectedUnslottedClasses[] = {
    {KxFactoryClass::kGenericStub, 100, u"GenericKxBaseFactoryEXStub", nullptr, 0, nullptr, false},
    {KxFactoryClass::kSimpleKeyStub, 101, u"KxSimpleKeyFactoryStub", nullptr, 0, nullptr, false},
    {KxFactoryClass::kDependentStub, 102, u"KxBaseDependentFactoryStub", nullptr, 0, nullptr, false},
    {KxFactoryClass::kChildStub, 103, u"KxBaseChildFactoryStub", nullptr, 0, nullptr, false},
    {KxFactoryClass::kTreeStub, 104, u"KxBaseTreeFactoryStub", nullptr, 0, nullptr, false},
    {KxFactoryClass::kFavoriteFolder, 110, u"CFavoriteFolderFactory", u"FAVORITE_FOLDERS", 49, nullptr, false},
    {KxFactoryClass::kFavorite, 111, u"CFavoriteFactory", u"FAVORITES", 50, nullptr, false},
};

// A connection property and the class it hands out. The position in the array matters as much as
// the content. There are 76 entries, which is the 79 slot classes less the three whose expected
// property is null, so a class that gains a property needs a change in both arrays.
struct ExpectedProperty {
  // A narrow string, since the generated side gets its name from the preprocessor's # operator,
  // which yields a narrow literal. The slot row's property is UTF-16 and goes through Text before
  // the two are compared.
  const char* name;
  KxFactoryClass factoryClass;
};

// In the connection interface's order.
const ExpectedProperty kExpectedProperties[] = {
    {"TestFactory", KxFactoryClass::kTest}, {"DesignStepFactory", KxFactoryClass::kDesignStep}, {"BugFactory",
    KxFactoryClass::kBug}, {"TSTestFactory", KxFactoryClass::kTSTest}, {"ChangeFactory", KxFactoryClass::kChange},
    {"TestSetFactory", KxFactoryClass::kTestSet}, {"HostFactory", KxFactoryClass::kHost}, {"HostGroupFactory",
    KxFactoryClass::kHostGroup}, {"ReqFactory", KxFactoryClass::kReq}, {"RunFactory", KxFactoryClass::kRun},
    {"ReleaseFolderFactory", KxFactoryClass::kReleaseFolder}, {"ReleaseFactory", KxFactoryClass::kRelease},
    {"CycleFactory", KxFactoryClass::kCycle}, {"AnalysisSegmentFactory", KxFactoryClass::kAnalysisSegment},
    {"AnalysisItemFolderFactory", KxFactoryClass::kAnalysisItemFolder}, {"AnalysisItemFactory",
    KxFactoryClass::kAnalysisItem}, {"AnalysisItemFileFactory", KxFactoryClass::kAnalysisItemFile},
    {"LibraryFolderFactory", KxFactoryClass::kLibraryFolder}, {"LibraryFactory", KxFactoryClass::kLibrary},
    {"BaselineFactory", KxFactoryClass::kBaseline}, {"ComparisonFactory", KxFactoryClass::kComparison},
    {"ComparisonNodeFactory", KxFactoryClass::kComparisonNode}, {"ZnResourceFolderFactory",
    KxFactoryClass::kZnResourceFolder}, {"ZnResourceFactory", KxFactoryClass::kZnResource},
    {"AssetRelationFactory", KxFactoryClass::kAssetRelation}, {"UserAssetFactory", KxFactoryClass::kUserAsset},
    {"AssetRepositoryItemFactory", KxFactoryClass::kAssetRepositoryItem}, {"DashboardFolderFactory",
    KxFactoryClass::kDashboardFolder}, {"DashboardPageFactory", KxFactoryClass::kDashboardPage},
    {"DashboardPageItemFactory", KxFactoryClass::kDashboardPageItem}, {"FacetFactory", KxFactoryClass::kFacet},
    {"BPStepParamFactory", KxFactoryClass::kBPStepParam}, {"ComponentFactory", KxFactoryClass::kComponent},
    {"ComponentFolderFactory", KxFactoryClass::kComponentFolder}, {"AuditRecordFactory",
    KxFactoryClass::kAuditRecord}, {"AuditPropertyFactory", KxFactoryClass::kAuditProperty},
    {"ApplicationEntityFactory", KxFactoryClass::kApplicationEntity}, {"ChangeEntityFactory",
    KxFactoryClass::kChangeEntity}, {"ApplicationConfigurationFactory", KxFactoryClass::kApplicationConfiguration},
    {"BlueprintFactory", KxFactoryClass::kBlueprint}, {"TaskFactory", KxFactoryClass::kTask}, {"TaskLogFactory",
    KxFactoryClass::kTaskLog}, {"TestFolderFactory", KxFactoryClass::kTestFolder}, {"TestLabFolderFactory",
    KxFactoryClass::kTestLabFolder}, {"BPModelFolderFactory", KxFactoryClass::kBPModelFolder}, {"BPModelFactory",
    KxFactoryClass::kBPModel}, {"BPModelPathFactory", KxFactoryClass::kBPModelPath}, {"BPModelElementFactory",
    KxFactoryClass::kBPModelElement}, {"DeletedAssetInfoFactory", KxFactoryClass::kDeletedAssetInfo},
    {"BPMLinkFactory", KxFactoryClass::kBPMLink}, {"KPIDefinitionFactory", KxFactoryClass::kKPIDefinition},
    {"ScopeItemFactory", KxFactoryClass::kScopeItem}, {"ContentDefinitionFactory",
    KxFactoryClass::kContentDefinition}, {"KPIFactory", KxFactoryClass::kKPI}, {"ThresholdValueFactory",
    KxFactoryClass::kThresholdValue}, {"MilestoneFactory", KxFactoryClass::kMilestone},
    {"MilestoneScopeItemFactory", KxFactoryClass::kMilestoneScopeItem}, {"KPIMilestoneScopeItemFactory",
    KxFactoryClass::kKPIMilestoneScopeItem}, {"TestCriterionFactory", KxFactoryClass::kTestCriterion},
    {"RunCriterionFactory", KxFactoryClass::kRunCriterion}, {"TestConfigFactory", KxFactoryClass::kTestConfig},
    {"BPComponentFactory", KxFactoryClass::kBPComponent}, {"BPIterationFactory", KxFactoryClass::kBPIteration},
    {"ComponentParamFactory", KxFactoryClass::kComponentParam}, {"ComponentStepFactory",
    KxFactoryClass::kComponentStep}, {"StepFactory", KxFactoryClass::kStep}, {"BPParamFactory",
    KxFactoryClass::kBPParam}, {"BPIterationParamFactory", KxFactoryClass::kBPIterationParam},
    {"PublicEntityKeyFactory", KxFactoryClass::kPublicEntityKey}, {"EventLogFactory", KxFactoryClass::kEventLog},
    {"RunIterationFactory", KxFactoryClass::kRunIteration}, {"AttachmentFactory", KxFactoryClass::kAttachment},
    {"CoverageFactory", KxFactoryClass::kCoverage}, {"ReportUserTemplateFactory",
    KxFactoryClass::kReportUserTemplate}, {"ReportToReportProjectTemplateLinkFactory",
    KxFactoryClass::kReportToReportProjectTemplateLink}, {"TarnEnvironmentFactory",
    KxFactoryClass::kTarnEnvironment},
};

// Makes optional UTF-16 texts comparable and printable. Comparing the pointers themselves would
// compare addresses, not letters. Null becomes "(null)", so two absent texts are equal, an absent
// one differs from a real name, and no std::string is built from a null pointer.
std::string Text(const char16_t* text) { return text ? KxToUtf8(text) : std::string("(null)"); }

// Works in two passes: first the slot rows, matched by index and then found again through both
// lookups, then the classes without a slot, for which the two lookups must give different answers.
TEST(FactoryClassTable, TheSlotRowsAreTheSlotClassesWithTheirTablesCodesAndProperties) {
  int count = 0;
  const KxFactorySlotRow* rows = Global::FactorySlotRows(&count);
  // Fatal on a mismatch, because the loop uses the generated count to index the expected array.
  // With one row too many it would read past the end of that array.
  ASSERT_EQ(count, static_cast<int>(std::size(kExpectedSlotClasses)));
  for (int i = 0; i < count; ++i) {
    const ExpectedFactoryClass& expected = kExpectedSlotClasses[i];
    const KxFactorySlotRow& row = rows[i];
    const std::string name = Text(expected.className);
    // The number is checked apart from the enumerator, so a failure shows whether the enum was
    // renumbered or the rows were put in another order.
    EXPECT_EQ(static_cast<int>(row.factoryClass), expected.value) << name;
    EXPECT_EQ(row.factoryClass, expected.factoryClass) << name;
    EXPECT_EQ(Text(row.className), name);
    EXPECT_EQ(Text(row.tableName), Text(expected.table)) << name;
    EXPECT_EQ(row.typeCode, expected.typeCode) << name;
    EXPECT_EQ(Text(row.property), Text(expected.property)) << name;
    EXPECT_EQ(row.byTypeCode, expected.byTypeCode) << name;
    // Compares addresses, not contents: both lookups have to return the very element of the array
    // that FactorySlotRows gives out. An equal copy of the row would fail here.
    EXPECT_EQ(Global::FactorySlotRow(expected.factoryClass), &row) << name;
    EXPECT_EQ(Global::FactoryClassRow(expected.factoryClass), &row) << name;
  }
  // The gap between kComponentFolder (9) and kAuditRecord (11). A lookup that used the value
  // directly as an index into the rows would return the row of kAuditRecord here, where null is
  // required.
  EXPECT_EQ(Global::FactorySlotRow(static_cast<KxFactoryClass>(10)), nullptr) << "slot 10 has no class";
  for (const ExpectedFactoryClass& expected : kExpectedUnslottedClasses) {
    EXPECT_EQ(static_cast<int>(expected.factoryClass), expected.value) << Text(expected.className);
    EXPECT_EQ(Global::FactorySlotRow(expected.factoryClass), nullptr) << Text(expected.className);
    // The name must be found for the stubs too, although they have no row, so it cannot come from
    // FactoryClassRow alone.
    EXPECT_EQ(Text(Global::FactoryClassName(expected.factoryClass)), Text(expected.className));
    // A class without a slot has a row of its type's table and code, without property, where it
    // has a type.
    const KxFactorySlotRow* row = Global::FactoryClassRow(expected.factoryClass);
    // The stubs end here. Without the continue they would reach the fatal check below, which
    // demands a row, and the test would stop at the first stub.
    if (!expected.table) {
      EXPECT_EQ(row, nullptr) << Text(expected.className);
      continue;
    }
    // Fatal, since the lines below read through the pointer.
    ASSERT_NE(row, nullptr) << Text(expected.className);
    EXPECT_EQ(row->factoryClass, expected.factoryClass);
    EXPECT_EQ(Text(row->className), Text(expected.className));
    EXPECT_EQ(Text(row->tableName), Text(expected.table));
    EXPECT_EQ(row->typeCode, expected.typeCode);
    EXPECT_EQ(row->property, nullptr);
    EXPECT_FALSE(row->byTypeCode);
  }
  // One more than the highest value in the two arrays, 111 for kFavorite. It counts the range of
  // values and not the classes, of which the arrays hold 79 + 7 = 86. A class with the value 112
  // would have to raise it.
  EXPECT_EQ(kFactoryClassValueCount, 112);
}

// Expands the property list into a local array and compares it position by position, then goes
// from each class back to its slot row. The way back ties the two generated sources together: a
// property listed for one class but named on the row of another fails even where the order is
// right.
TEST(FactoryClassTable, TheConnectionPropertiesKeepTheInterfaceOrder) {
  // The list macro calls KX_PROPERTY_ROW once for each property. The row turns the first argument
  // into a string and puts KxFactoryClass:: before the second, so BugFactory with kBug becomes
  // {"BugFactory", KxFactoryClass::kBug}. The row macro is undefined again straight after its use.
  const std::vector<ExpectedProperty> generated = {
#define KX_PROPERTY_ROW(Property, FactoryClass) {#Property, KxFactoryClass::FactoryClass},
      KX_CONNECTION_FACTORY_PROPERTIES(KX_PROPERTY_ROW)
#undef KX_PROPERTY_ROW
  };
  // Has to hold before the loop, which indexes both lists with the same i.
  ASSERT_EQ(generated.size(), std::size(kExpectedProperties));
  for (size_t i = 0; i < generated.size(); ++i) {
    EXPECT_EQ(std::string(generated[i].name), kExpectedProperties[i].name) << "position " << i + 1;
    EXPECT_EQ(generated[i].factoryClass, kExpectedProperties[i].factoryClass) << kExpectedProperties[i].name;
    const KxFactorySlotRow* row = Global::FactorySlotRow(generated[i].factoryClass);
    // A class with a property must also have a slot. The check is fatal because the row is read on
    // the next line.
    ASSERT_NE(row, nullptr) << generated[i].name;
    EXPECT_EQ(Text(row->property), generated[i].name) << "the slot row names the same property";
  }
}

// Each slot class serves a built-in entity type: its code and table are that type's.
TEST(FactoryClassTable, EverySlotRowIsABuiltInEntityType) {
  int count = 0;
  const KxFactorySlotRow* rows = Global::FactorySlotRows(&count);
  for (int i = 0; i < count; ++i) {
    // Stays null when no built-in type has the code, which the check after the loop reports under
    // the class name. The search does not stop at a hit, so if two types shared a code the later
    // one would be compared. The pointer is used after the loop, so the rows of BuiltinObjectTypes
    // have to outlive it.
    const BuiltinObjectTypeRow* type = nullptr;
    for (const BuiltinObjectTypeRow& candidate : Global::BuiltinObjectTypes())
      if (candidate.code == rows[i].typeCode) type = &candidate;
    ASSERT_NE(type, nullptr) << Text(rows[i].className);
    EXPECT_EQ(Text(type->table), Text(rows[i].tableName)) << Text(rows[i].className);
  }
}

// Creators of the installation tests: each hands out nothing but says which one ran.
int g_lastCreator = 0;
// Each N gives a function with an address of its own, so several creators can be told apart once
// installed. The out pointer is left alone, which suits a failing result. E_ABORT is chosen to
// differ from the E_NOTIMPL expected when no creator is installed, so the result alone shows
// whether a creator ran.
template <int N>
HRESULT NumberedCreator(IDispatch**) {
  g_lastCreator = N;
  return E_ABORT;
}

// Asks for a factory and returns only the result. The number is reset first, so 0 afterwards means
// that no creator ran during this call, and a number left from an earlier call cannot be mistaken
// for a new one.
HRESULT CreateThrough(KxFactoryClass factoryClass) {
  g_lastCreator = 0;
  CComPtr<IDispatch> made;
  return Global::CreateFactoryOfClass(factoryClass, nullptr, &made);
}

class FactoryClassInstallTest : public ::testing::Test {
 protected:
  // Whatever the tests install goes again with the guards.
  kxtest::SeamGuards seams_;
  // Starts each test with no creator for the three classes used below, whatever was registered
  // before. The E_NOTIMPL expectations rest on this. A test that installs a creator for a further
  // class has to add that class here, or its creator is not covered by a guard.
  void SetUp() override {
    for (KxFactoryClass factoryClass : {KxFactoryClass::kBug, KxFactoryClass::kReq, KxFactoryClass::kFavorite})
      seams_.Install(&Global::RegisterFactoryCreator, factoryClass, nullptr);
  }
};

TEST_F(FactoryClassInstallTest, AListIsInstalledAndRemovedWhole) {
  // An entry names the class to install, its creator, and the class that creator belongs to; the
  // first and the last must agree. One class with a slot and one without are used, so installing
  // is shown not to depend on a slot.
  const KxBuiltFactoryClass list[] = {{KxFactoryClass::kBug, &NumberedCreator<1>, KxFactoryClass::kBug},
                                      {KxFactoryClass::kFavorite, &NumberedCreator<2>, KxFactoryClass::kFavorite}};
  ASSERT_EQ(Global::InstallFactoryClasses(list), S_OK);
  // The creator's own failure has to come through unchanged. The number then shows that it was the
  // creator of this class and not the other one of the list.
  EXPECT_EQ(CreateThrough(KxFactoryClass::kBug), E_ABORT);
  EXPECT_EQ(g_lastCreator, 1);
  EXPECT_EQ(CreateThrough(KxFactoryClass::kFavorite), E_ABORT);
  EXPECT_EQ(g_lastCreator, 2);

  // Removal takes the same list as the installation, since the entries say which creators are
  // meant to go.
  Global::RemoveFactoryClasses(list);
  const struct {
    KxFactoryClass factoryClass;
    const char16_t* text;
  } removed[] = {{KxFactoryClass::kBug, u"CBugFactory is not available."},
                 {KxFactoryClass::kFavorite, u"CFavoriteFactory is not available."}};
  for (const auto& c : removed) {
    EXPECT_EQ(CreateThrough(c.factoryClass), E_NOTIMPL);
    // Reads the description left by the call just above, so it has to come before the next
    // CreateThrough. The text names the class that was asked for, also for kFavorite, which has no
    // slot.
    EXPECT_EQ(kxtest::TakeErrorDescription(), c.text);
    EXPECT_EQ(g_lastCreator, 0);
  }
}

// Removal goes by the creator and not by the class alone. The list holds creator 1 for kBug, but
// creator 3 has taken its place by the time the list is removed, so the entry no longer matches
// and creator 3 must still answer.
TEST_F(FactoryClassInstallTest, RemovingLeavesACreatorInstalledSince) {
  const KxBuiltFactoryClass list[] = {{KxFactoryClass::kBug, &NumberedCreator<1>, KxFactoryClass::kBug}};
  ASSERT_EQ(Global::InstallFactoryClasses(list), S_OK);
  // Registering over an installed creator replaces it, with no removal in between.
  Global::RegisterFactoryCreator(KxFactoryClass::kBug, &NumberedCreator<3>);
  Global::RemoveFactoryClasses(list);
  EXPECT_EQ(CreateThrough(KxFactoryClass::kBug), E_ABORT);
  EXPECT_EQ(g_lastCreator, 3);
}

TEST_F(FactoryClassInstallTest, AListWithAnEntryThatDoesNotMatchItsRowIsRefusedWhole) {
  const struct {
    // The second entry of the list under test. The three cases are a creator belonging to another
    // class, no creator at all, and the value 10, which has no row and therefore appears in the
    // text as "(no class)".
    KxBuiltFactoryClass bad;
    const char16_t* text;
  } cases[] = {
      {{KxFactoryClass::kReq, &NumberedCreator<2>, KxFactoryClass::kBug},
       u"The built factory class CReqFactory has the creator of CBugFactory."},
      {{KxFactoryClass::kReq, nullptr, KxFactoryClass::kReq}, u"The built factory class CReqFactory has no creator."},
      {{static_cast<KxFactoryClass>(10), &NumberedCreator<2>, static_cast<KxFactoryClass>(10)},
       u"The built factory class (no class) names no factory class."},
  };
  for (const auto& c : cases) {
    // The good entry stands first on purpose. An installer that registered entries as it checked
    // them would already have installed creator 1 for kBug when it met the bad one, and the loop
    // below would find it. The whole list has to be checked before anything is registered.
    const KxBuiltFactoryClass list[] = {{KxFactoryClass::kBug, &NumberedCreator<1>, KxFactoryClass::kBug}, c.bad};
    EXPECT_EQ(Global::InstallFactoryClasses(list), E_INVALIDARG);
    // Read before the loop below, whose failing calls leave a description of their own, such as
    // "CBugFactory is not available."
    EXPECT_EQ(kxtest::TakeErrorDescription(), c.text);
    // kReq is asked for as well, because in the first case a usable creator was offered for it and
    // must not have been taken.
    for (KxFactoryClass factoryClass : {KxFactoryClass::kBug, KxFactoryClass::kReq}) {
      EXPECT_EQ(CreateThrough(factoryClass), E_NOTIMPL) << "nothing of a refused list is installed";
      EXPECT_EQ(g_lastCreator, 0);
    }
  }
}

}  // namespace
