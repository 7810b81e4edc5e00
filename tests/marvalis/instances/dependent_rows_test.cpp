// The dependent factory and entity rows against the object-model class table: per factory its
// table and type code before binding (against the link's slot table and the object-type registry),
// its owner, its late-bound order and name positions, its QueryInterface set and its
// error-information answers; per entity the same faces; creating and releasing every row; Item
// before and after a data creator is registered; and the link's getter of each row.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "connection/factory_class_install.h"
#include "connection/factory_getters.h"
#include "connection/factory_slot_table.h"
#include "connection/object_type_lookup.h"
#include "connection/project_data.h"
#include "framework/entity_data_creators.h"
#include "instances/dependent_rows.h"
#include "kx/codepage.h"
#include "kx/com/module_lock.h"
#include "metadata/object_type_manager.h"
#include "metadata/object_type_registry_lookup.h"
#include "module/built_factory_classes.h"
#include "row_conformance.h"
#include "support/error_text.h"
#include "support/marvalis/field_objects_fixture.h"
#include "support/marvalis/real_customization.h"
#include "support/marvalis/built_factory.h"
#include "support/marvalis/class_conformance.h"
#include "support/seam_guard.h"
#include "support/string_text.h"

// Named apart: the rows' test files may be compiled together in one unit.
namespace dependent_rows_test {
namespace {

using kxtest::NamedIid;
using Names = std::vector<std::string>;

// ---- the interfaces the rows are asked for ----

// The standard entries of a plain factory on the Ex level (its own interface aside): what every
// dependent factory answers unless its row refuses one.
const std::vector<NamedIid> kPlainFactoryEntries = {
    KX_NAMED_IID(IBaseFactoryEx),      KX_NAMED_IID(ISupportCopyPaste),     KX_NAMED_IID(ISupportCopyPaste2),
    KX_NAMED_IID(ISupportCopyPaste3),  KX_NAMED_IID(ISupportCopyPaste4),    KX_NAMED_IID(IBaseFactoryInternal2),
    KX_NAMED_IID(IDispatch),           KX_NAMED_IID(IBaseFactory2),         KX_NAMED_IID(IBaseFactory3),
    KX_NAMED_IID(IBaseFactory),        KX_NAMED_IID(_IBaseFactory),         KX_NAMED_IID(ISupportErrorInfo),
    KX_NAMED_IID(_ISupportGetAncestors)};

// What a factory is asked besides: every factory interface of the group and the further entries
// of any factory row.
const std::vector<NamedIid> kFactoryOthers = {
    KX_NAMED_IID(IMailableFactory),           KX_NAMED_IID(ISearchableFactory),
    KX_NAMED_IID(IVersionedEntitiesFactory),  KX_NAMED_IID(ISupportEntitySubtypes),
    KX_NAMED_IID(_ISupportGetChildrenLists),  KX_NAMED_IID(_IFactorySupportBatchLock),
    KX_NAMED_IID(IKxBaseFactoryServices),     KX_NAMED_IID(IAlertableEntityFactory),
    KX_NAMED_IID(IMoskerInternal),            KX_NAMED_IID(ITestConfigFactoryInternal),
    KX_NAMED_IID(IAnalysisItemFileFactory),   KX_NAMED_IID(IBPComponentFactory),
    KX_NAMED_IID(IBPComponentFactory2),       KX_NAMED_IID(IBPIterationFactory),
    KX_NAMED_IID(IBPIterationParamFactory),   KX_NAMED_IID(IBPParamFactory),
    KX_NAMED_IID(IConfigurationCoverageFactory), KX_NAMED_IID(IConfigurationCoverageFactory2),
    KX_NAMED_IID(IContentDefinitionFactory),  KX_NAMED_IID(IContentPartFactory),
    KX_NAMED_IID(IContentRootFactory),        KX_NAMED_IID(ICriterionCoverageFactory),
    KX_NAMED_IID(IDashboardPageItemFactory),  KX_NAMED_IID(IFacetFactory),
    KX_NAMED_IID(IKPIFactory),                KX_NAMED_IID(IPublicEntityKeyFactory),
    KX_NAMED_IID(IRunCriterionFactory),       KX_NAMED_IID(IRunIterationFactory),
    KX_NAMED_IID(ITaskLogFactory),            KX_NAMED_IID(ITestConfigFactory),
    KX_NAMED_IID(ITestCriterionFactory)};

// The base set every entity of the simple-key family answers.
const std::vector<NamedIid> kEntityBaseSet = {
    KX_NAMED_IID(IBaseField),  KX_NAMED_IID(IBaseField2), KX_NAMED_IID(IBaseField3),      KX_NAMED_IID(IBaseField4),
    KX_NAMED_IID(_IBaseField), KX_NAMED_IID(IDispatch),   KX_NAMED_IID(ISupportErrorInfo)};

// What an entity is asked besides the base set. An interface is only noticed if it is in one of
// the two lists, so a new one named by any row, or to be proved absent from all rows, has to be
// added here too.
const std::vector<NamedIid> kEntityOthers = {
    KX_NAMED_IID(IOwnedInternal),          KX_NAMED_IID(IObjectLockingSupport),
    KX_NAMED_IID(IObjectLockingSupport2),  KX_NAMED_IID(_IBaseFieldInternal),
    KX_NAMED_IID(_IBaseFieldInternal2),    KX_NAMED_IID(IBaseFieldEx),
    KX_NAMED_IID(IBaseFieldExMail),        KX_NAMED_IID(IMarshal),
    KX_NAMED_IID(ISubtypedEntity),         KX_NAMED_IID(IMailableEntity),
    KX_NAMED_IID(IAuditable),              KX_NAMED_IID(IVersionedEntity),
    KX_NAMED_IID(ISupportAssetRelations),  KX_NAMED_IID(ISupportAssetRelations2),
    KX_NAMED_IID(ISupportAssetRelations3), KX_NAMED_IID(ILinkable),
    KX_NAMED_IID(ISupportParameterValues), KX_NAMED_IID(ISupportDataRelation),
    KX_NAMED_IID(IFollowUpManager),        KX_NAMED_IID(ISysTreeNode2),
    KX_NAMED_IID(IStringRepresentation),   KX_NAMED_IID(IAnalysisItemFile),
    KX_NAMED_IID(IBPComponent),            KX_NAMED_IID(IBPComponent2),
    KX_NAMED_IID(IBPIteration),            KX_NAMED_IID(IBPIteration2),
    KX_NAMED_IID(IBPIterationParam),       KX_NAMED_IID(IBPParam),
    KX_NAMED_IID(IConfigurationCoverage),  KX_NAMED_IID(IContentDefinition),
    KX_NAMED_IID(IContentPart),            KX_NAMED_IID(IContentRoot),
    KX_NAMED_IID(ICriterionCoverage),      KX_NAMED_IID(IDashboardPageItem),
    KX_NAMED_IID(IFacet),                  KX_NAMED_IID(IKPI),
    KX_NAMED_IID(IPublicEntityKey),        KX_NAMED_IID(IRunCriterion),
    KX_NAMED_IID(IRunIteration),           KX_NAMED_IID(ITaskLog),
    KX_NAMED_IID(ITestConfig),             KX_NAMED_IID(ITestCriterion)};

using rowtest::Joined;
using rowtest::Sorted;

// ---- the rows, written from the class table ----

struct FactoryRow {
  // The class name as spelled in the source; it must equal the class name in the link's slot
  // table.
  const char* name;
  // Makes the object straight from its class, outside the link and the module's list.
  CComPtr<IUnknown> (*make)();
  // Takes the interfaces to recognize and answers the names of those registered for late binding,
  // in order; an index in that order is the position the name tests check.
  Names (*lateBound)(const std::vector<NamedIid>&);
  bool (*isOwn)(IUnknown*);  // the object is of the row's class
  // Content parts and content roots have none: their factories are made directly, and the slot
  // table and link checks pass over them.
  std::optional<KxFactoryClass> factoryClass;  // none: no row of the factory classes
  const char16_t* table;
  LONG typeCode;
  // The first element has a special part: it alone is expected at late-bound position 0 and in the
  // error-information answers, while QueryInterface must answer every version listed.
  std::vector<NamedIid> own;      // every version the map answers, the newest first
  // These follow the four fixed interfaces in the late-bound order, so their sequence matters
  // here, and they are answered by QueryInterface as well.
  std::vector<NamedIid> further;  // further dual interfaces, in registration order
  // Answered by QueryInterface only; they add nothing to the late-bound order.
  std::vector<NamedIid> entries;  // further map entries
  const char16_t* dataClass;      // of the entity it creates
};

// A cross-cast from the identity to the implementing class, so it tells the class itself and not
// merely an interface it answers. A null object gives false.
template <class T>
bool IsOf(IUnknown* object) {
  return dynamic_cast<T*>(object) != nullptr;
}

// Fills the first four fields from one class name, so that the name, the maker and the two checks
// of a row cannot refer to different classes.
#define KX_FACTORY_ROW(C) #C, &kxtest::MakeClassObject<C>, &kxtest::LateBoundOrder<C>, &IsOf<C>

const NamedIid kMailable = KX_NAMED_IID(IMailableFactory);

// To read a row, take CBPComponentFactory. Its late-bound order is IBPComponentFactory2,
// IBaseFactory3, ISupportEntitySubtypes, ISupportCopyPaste4, IMailableFactory. QueryInterface must
// answer 18 of the interfaces asked: its 2 own, the 13 plain ones, 1 further and 2 entries. Before
// binding it must hold BPTEST_TO_COMPONENTS and 24.
const FactoryRow kFactoryRows[] = {
    {KX_FACTORY_ROW(CAnalysisItemFileFactory), KxFactoryClass::kAnalysisItemFile, u"ANALYSIS_ITEM_FILES", 106,
     {KX_NAMED_IID(IAnalysisItemFileFactory)}, {}, {}, u"AnalysisItemFileBase"},
    {KX_FACTORY_ROW(CBPComponentFactory), KxFactoryClass::kBPComponent, u"BPTEST_TO_COMPONENTS", 24,
     {KX_NAMED_IID(IBPComponentFactory2), KX_NAMED_IID(IBPComponentFactory)}, {kMailable},
     {KX_NAMED_IID(ISupportEntitySubtypes), KX_NAMED_IID(IMoskerInternal)}, u"CBaseBPComponent"},
    {KX_FACTORY_ROW(CBPIterationFactory), KxFactoryClass::kBPIteration, u"BP_ITERATION", 26,
     {KX_NAMED_IID(IBPIterationFactory)}, {kMailable}, {}, u"CKxBaseBPIteration"},
    {KX_FACTORY_ROW(CBPIterationParamFactory), KxFactoryClass::kBPIterationParam, u"BP_ITER_PARAM", 27,
     {KX_NAMED_IID(IBPIterationParamFactory)}, {kMailable}, {}, u"CKxBaseBPIterationParam"},
    {KX_FACTORY_ROW(CBPParamFactory), KxFactoryClass::kBPParam, u"BP_PARAM", 28, {KX_NAMED_IID(IBPParamFactory)},
     {kMailable}, {}, u"CKxBaseBPParameter"},
    {KX_FACTORY_ROW(CConfigurationCoverageFactory), KxFactoryClass::kConfigurationCoverage,
     u"CONFIGURATION_COVERAGE", 88,
     {KX_NAMED_IID(IConfigurationCoverageFactory2), KX_NAMED_IID(IConfigurationCoverageFactory)}, {kMailable}, {},
     u"ConfigurationCoverageBase"},
    {KX_FACTORY_ROW(CContentDefinitionFactory), KxFactoryClass::kContentDefinition, u"CONTENT_DEFINITIONS", 95,
     {KX_NAMED_IID(IContentDefinitionFactory)}, {kMailable}, {}, u"CKxContentDefinitionBase"},
    {KX_FACTORY_ROW(CContentPartFactory), std::nullopt, u"CONTENT_PARTS", 90, {KX_NAMED_IID(IContentPartFactory)},
     {kMailable}, {}, u"CKxContentPartBase"},
    {KX_FACTORY_ROW(CContentRootFactory), std::nullopt, u"CONTENT_ROOTS", 96, {KX_NAMED_IID(IContentRootFactory)},
     {kMailable}, {}, u"CKxContentRootBase"},
    {KX_FACTORY_ROW(CCriterionCoverageFactory), KxFactoryClass::kCriterionCoverage, u"CRITERION_COVERAGE", 87,
     {KX_NAMED_IID(ICriterionCoverageFactory)}, {kMailable}, {}, u"CriterionCoverageBase"},
    {KX_FACTORY_ROW(CDashboardPageItemFactory), KxFactoryClass::kDashboardPageItem, u"DASHBOARD_PAGE_ITEMS", 61,
     {KX_NAMED_IID(IDashboardPageItemFactory)}, {kMailable}, {}, u"CKxBaseDashboardPageItem"},
    {KX_FACTORY_ROW(CFacetFactory), KxFactoryClass::kFacet, u"FACETS", 101, {KX_NAMED_IID(IFacetFactory)}, {},
     {KX_NAMED_IID(ISupportEntitySubtypes)}, u"CKxBaseFacet"},
    {KX_FACTORY_ROW(CKPIFactory), KxFactoryClass::kKPI, u"KESSA_KPIS", 79, {KX_NAMED_IID(IKPIFactory)}, {kMailable},
     {}, u"CKxKPIBase"},
    {KX_FACTORY_ROW(CPublicEntityKeyFactory), KxFactoryClass::kPublicEntityKey, u"PUBLIC_ENTITY_KEYS", 91,
     {KX_NAMED_IID(IPublicEntityKeyFactory)}, {kMailable}, {}, u"CKxPublicEntityKeyBase"},
    {KX_FACTORY_ROW(CRunCriterionFactory), KxFactoryClass::kRunCriterion, u"RUN_CRITERIA", 86,
     {KX_NAMED_IID(IRunCriterionFactory)}, {kMailable}, {}, u"RunCriterionBase"},
    {KX_FACTORY_ROW(CRunIterationFactory), KxFactoryClass::kRunIteration, u"RUN_ITERATIONS", 98,
     {KX_NAMED_IID(IRunIterationFactory)}, {kMailable}, {}, u"RunIterationBase"},
    {KX_FACTORY_ROW(CTaskLogFactory), KxFactoryClass::kTaskLog, u"TASKS_LOG", 70, {KX_NAMED_IID(ITaskLogFactory)},
     {kMailable}, {}, u"TaskLogBase"},
    {KX_FACTORY_ROW(CTestConfigFactory), KxFactoryClass::kTestConfig, u"TEST_CONFIGS", 89,
     {KX_NAMED_IID(ITestConfigFactory)}, {kMailable}, {KX_NAMED_IID(ITestConfigFactoryInternal)}, u"TestConfigBase"},
    {KX_FACTORY_ROW(CTestCriterionFactory), KxFactoryClass::kTestCriterion, u"TEST_CRITERIA", 85,
     {KX_NAMED_IID(ITestCriterionFactory)}, {kMailable}, {}, u"TestCriterionBase"},
};

// Null has two meanings: the object is not a T, or it is one that holds no data yet.
template <class T>
CKxBaseField* DataOf(IUnknown* object) {
  auto* entity = dynamic_cast<T*>(object);
  return entity ? entity->Data() : nullptr;
}

// The entity counterpart of FactoryRow. It has no table or type code, because a bare entity is
// checked only for its interfaces and its empty data reference.
struct EntityRow {
  const char* name;
  CComPtr<IUnknown> (*make)();
  Names (*lateBound)(const std::vector<NamedIid>&);
  CKxBaseField* (*dataOf)(IUnknown*);  // the object's data reference
  // As with factories, only the first is expected in the late-bound order and the error
  // information; the others are reached through QueryInterface.
  std::vector<NamedIid> own;      // every version the map answers, the newest first
  std::vector<NamedIid> further;  // further dual interfaces, in registration order
  // IOwnedInternal is left out of the rows, as every entity answers it; the QueryInterface test
  // adds it to each expected set.
  std::vector<NamedIid> entries;  // further map entries and shared entries answered
  // A member name of each further dual interface and its position (high word of its DISPID).
  std::vector<std::pair<const char16_t*, int>> furtherNames;
};

// The same idea as the factory macro, with DataOf in place of the class check.
#define KX_ENTITY_ROW(C) #C, &kxtest::MakeClassObject<C>, &kxtest::LateBoundOrder<C>, &DataOf<C>

const NamedIid kLocking = KX_NAMED_IID(IObjectLockingSupport);
const NamedIid kLocking2 = KX_NAMED_IID(IObjectLockingSupport2);
const NamedIid kInternal = KX_NAMED_IID(_IBaseFieldInternal);
// Besides shortening the rows, its IID picks out the entities that the marshaler test looks at.
const NamedIid kMarshal = KX_NAMED_IID(IMarshal);
const NamedIid kSubtyped = KX_NAMED_IID(ISubtypedEntity);

// Positions count from 0, with the own interface first and IBaseField2, IBaseField3 and
// IBaseField4 at 1 to 3, so the first further interface is at 4. For TestConfig,
// ISupportAssetRelations3 is 4, IAuditable 5, ILinkable 6, ISupportParameterValues 7,
// ISupportDataRelation 8 and IMailableEntity 9. Reordering a row's further interfaces therefore
// changes the positions in furtherNames.
const EntityRow kEntityRows[] = {
    {KX_ENTITY_ROW(AnalysisItemFile), {KX_NAMED_IID(IAnalysisItemFile)}, {}, {kLocking, kInternal}, {}},
    {KX_ENTITY_ROW(CBPComponent), {KX_NAMED_IID(IBPComponent2), KX_NAMED_IID(IBPComponent)}, {kSubtyped}, {},
     {{u"EntitySubtype", 4}}},
    {KX_ENTITY_ROW(CBPIteration), {KX_NAMED_IID(IBPIteration2), KX_NAMED_IID(IBPIteration)}, {}, {kLocking, kLocking2},
     {}},
    {KX_ENTITY_ROW(CBPIterationParam), {KX_NAMED_IID(IBPIterationParam)}, {}, {kMarshal, kLocking, kLocking2}, {}},
    {KX_ENTITY_ROW(CBPParameter), {KX_NAMED_IID(IBPParam)}, {}, {kMarshal, kLocking, kLocking2}, {}},
    {KX_ENTITY_ROW(ConfigurationCoverage), {KX_NAMED_IID(IConfigurationCoverage)}, {}, {kLocking, kInternal}, {}},
    {KX_ENTITY_ROW(CContentDefinition), {KX_NAMED_IID(IContentDefinition)}, {}, {kLocking, kInternal}, {}},
    {KX_ENTITY_ROW(CContentPart), {KX_NAMED_IID(IContentPart)}, {}, {kLocking, kInternal}, {}},
    {KX_ENTITY_ROW(CContentRoot), {KX_NAMED_IID(IContentRoot)}, {}, {kLocking, kInternal}, {}},
    {KX_ENTITY_ROW(CriterionCoverage), {KX_NAMED_IID(ICriterionCoverage)}, {}, {kLocking, kInternal}, {}},
    {KX_ENTITY_ROW(CDashboardPageItem), {KX_NAMED_IID(IDashboardPageItem)}, {}, {kLocking, kInternal}, {}},
    {KX_ENTITY_ROW(CFacet), {KX_NAMED_IID(IFacet)}, {kSubtyped}, {kMarshal, kLocking, kLocking2},
     {{u"EntitySubtype", 4}}},
    {KX_ENTITY_ROW(CKPI), {KX_NAMED_IID(IKPI)}, {}, {kLocking, kInternal}, {}},
    {KX_ENTITY_ROW(CPublicEntityKey), {KX_NAMED_IID(IPublicEntityKey)}, {}, {kLocking, kInternal}, {}},
    {KX_ENTITY_ROW(RunCriterion), {KX_NAMED_IID(IRunCriterion)}, {}, {kLocking, kInternal}, {}},
    {KX_ENTITY_ROW(RunIteration), {KX_NAMED_IID(IRunIteration)}, {}, {kLocking, kInternal}, {}},
    {KX_ENTITY_ROW(TaskLog), {KX_NAMED_IID(ITaskLog)}, {}, {kLocking, kInternal}, {}},
    {KX_ENTITY_ROW(TestConfig),
     {KX_NAMED_IID(ITestConfig)},
     {KX_NAMED_IID(ISupportAssetRelations3), KX_NAMED_IID(IAuditable), KX_NAMED_IID(ILinkable),
      KX_NAMED_IID(ISupportParameterValues), KX_NAMED_IID(ISupportDataRelation), KX_NAMED_IID(IMailableEntity)},
     {KX_NAMED_IID(ISupportAssetRelations), KX_NAMED_IID(ISupportAssetRelations2), KX_NAMED_IID(IFollowUpManager),
      kLocking, kLocking2, kInternal, KX_NAMED_IID(IBaseFieldEx), KX_NAMED_IID(IBaseFieldExMail)},
     {{u"AuditRecordFactory", 5}, {u"MailEx", 9}}},
    {KX_ENTITY_ROW(TestCriterion), {KX_NAMED_IID(ITestCriterion)}, {}, {kLocking, kInternal}, {}},
};

// ---- factories ----

// The row's factory as the link makes it: through the creator of its entry in the module's list of
// built factory classes, which sets its type code and table from its row of the factory classes;
// a class without such a row is made with its own.
CComPtr<IUnknown> MakeFactory(const FactoryRow& row) {
  // The class's own table and type code are then what the test sees, for example CONTENT_PARTS and
  // 90.
  if (!row.factoryClass) return row.make();
  CComPtr<IUnknown> made = kxtest::MakeListedFactory(Global::BuiltFactoryClasses(), *row.factoryClass);
  // A non-fatal failure that names the row; the null pointer still goes back, and the caller's
  // assertion stops there.
  if (!made) ADD_FAILURE() << row.name << " is not in the module's list of built factory classes";
  return made;
}

TEST(DependentFactoryRowsTest, BeforeBindingEachHoldsItsTableTypeCodeAndNoOwner) {
  // The registry lookup further down goes through this manager, so it has to exist before the
  // loop.
  Global::CreateObjectTypeManager();
  for (const FactoryRow& row : kFactoryRows) {
    SCOPED_TRACE(row.name);
    CComPtr<IUnknown> made = MakeFactory(row);
    // A fatal assertion inside the loop leaves the whole test, so the rows after a failing one go
    // unchecked; the plain expectations let the loop go on.
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(row.isOwn(made));
    EXPECT_NE(dynamic_cast<CBaseFactory*>(made.p), nullptr);
    // A dependent factory obtained directly has no owner: -1 with the text "-1".
    rowtest::ExpectUnboundFactory(made, row.typeCode, row.table, u"-1");
    // The link's slot table and the object-type registry say the same where they list the class.
    if (row.factoryClass) {
      // A third source for the same facts. The table above is written by hand, so a wrong type
      // code or table name in either place shows up as a disagreement.
      const KxFactorySlotRow* slot = Global::FactorySlotRow(*row.factoryClass);
      rowtest::ExpectClassRow(slot, row.typeCode, row.table);
      // The name is read only when a slot was found, so a missing slot cannot be dereferenced
      // here.
      if (slot) { EXPECT_EQ(KxToUtf8(slot->className), row.name); }
    }
    // Every row is looked up here, also the two without a factory class: the registry goes by type
    // code alone.
    const CObjectTypeInfo* type = Global::GetObjectTypeManager().FindByTypeCode(row.typeCode);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(kxtest::Text(type->tableName_), row.table);
  }
}

TEST(DependentFactoryRowsTest, EachRegistersItsInterfacesInTheRowsOrderAndResolvesNamesThere) {
  // The order is reported by name, so all interfaces that could turn up have to be among those
  // passed in.
  const std::vector<NamedIid> known = Joined(kPlainFactoryEntries, kFactoryOthers);
  for (const FactoryRow& row : kFactoryRows) {
    SCOPED_TRACE(row.name);
    // The fixed part of the order: the factory's own newest interface at 0, then three shared ones
    // at 1, 2 and 3. The name checks below rely on these positions, and a further interface can
    // only come after them.
    Names expected = {row.own[0].name, "IBaseFactory3", "ISupportEntitySubtypes", "ISupportCopyPaste4"};
    for (const NamedIid& further : row.further) expected.push_back(further.name);
    EXPECT_EQ(row.lateBound(known), expected);

    // No type manager is created in this test: names are resolved on an object made straight from
    // its class and not bound to a link.
    CComPtr<IUnknown> made = row.make();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(kxtest::LateBoundPosition(made, u"Fields"), 0) << "the factory interface";
    EXPECT_EQ(kxtest::LateBoundPosition(made, u"InitializeFactoryEx"), 1);
    // Late binding reaches further than QueryInterface here. ISupportEntitySubtypes is in every
    // factory's order, yet only CBPComponentFactory and CFacetFactory list it among the entries
    // they answer.
    EXPECT_EQ(kxtest::LateBoundPosition(made, u"Subtypes"), 2) << "reached by name on every factory";
    EXPECT_EQ(kxtest::LateBoundPosition(made, u"PasteToCurrentProject"), 3);
    // Item is the factory interface's default member: DISPID 0, invoked the same as early-bound.
    rowtest::ExpectDispidZeroIsItemInvokedAsEarlyBound(made);
  }
}

TEST(DependentFactoryRowsTest, EachAnswersExactlyTheInterfacesOfItsRow) {
  // The question covers the other factories' interfaces too, so the test fails on an interface
  // answered in excess as well as on a missing one.
  const std::vector<NamedIid> asked = Joined(kPlainFactoryEntries, kFactoryOthers);
  for (const FactoryRow& row : kFactoryRows) {
    SCOPED_TRACE(row.name);
    CComPtr<IUnknown> made = row.make();
    ASSERT_NE(made, nullptr);
    Names expected = kxtest::Names(Joined(Joined(Joined(row.own, kPlainFactoryEntries), row.further), row.entries));
    // Both sides are sorted: the order of the map is of no interest here, only which interfaces
    // are answered.
    EXPECT_EQ(Sorted(kxtest::AnsweredOf(made, asked)), Sorted(expected));
  }
}

TEST(DependentFactoryRowsTest, RunIterationsAreNeverRemovedThroughTheirFactory) {
  Global::CreateObjectTypeManager();
  // Made through the module's list, so the factory carries its type code and table, but it is not
  // bound to a link. The refusal has to come without one.
  CComPtr<IUnknown> made = kxtest::MakeListedFactory(Global::BuiltFactoryClasses(), KxFactoryClass::kRunIteration);
  ASSERT_NE(made, nullptr);
  CComPtr<IBaseFactory> factory;
  ASSERT_EQ(made->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&factory)), S_OK);
  // A single id as a number and several as a comma-separated text must be refused alike.
  for (const _variant_t& ids : {_variant_t(3), _variant_t(u"3,4")}) {
    // The literal does not fit a signed 32-bit value, hence the cast to HRESULT before comparing.
    EXPECT_EQ(factory->RemoveItem(ids), static_cast<HRESULT>(0x8004058E));
    // The text is compared to the letter, the double space before "be" included.
    EXPECT_EQ(kxtest::TakeErrorDescription(), u"Run Iteration entity cannot  be deleted");
  }
}

TEST(DependentFactoryRowsTest, ErrorInformationIsForTheNewestOwnInterfaceAndTheFactoryLevelsLists) {
  const std::vector<NamedIid> asked = Joined(kPlainFactoryEntries, kFactoryOthers);
  for (const FactoryRow& row : kFactoryRows) {
    SCOPED_TRACE(row.name);
    CComPtr<IUnknown> made = row.make();
    ASSERT_NE(made, nullptr);
    // This list does not follow from QueryInterface. IMailableFactory is expected even of
    // CFacetFactory and CAnalysisItemFileFactory, which do not answer it, and
    // _IFactorySupportBatchLock although no row has it. An older own version, such as
    // IBPComponentFactory, must not claim error information.
    const Names expected = {row.own[0].name,        "IBaseFactoryEx", "IMailableFactory", "ISupportCopyPaste",
                            "ISupportCopyPaste2",   "IBaseFactory2",  "IBaseFactory3",    "IBaseFactory",
                            "_IBaseFactory",        "ISupportCopyPaste3", "_IFactorySupportBatchLock"};
    EXPECT_EQ(Sorted(kxtest::ErrorInfoOf(made, asked)), Sorted(expected));
  }
}

// ---- entities ----

TEST(DependentEntityRowsTest, EachRegistersItsInterfacesInTheRowsOrderAndResolvesNamesThere) {
  const std::vector<NamedIid> known = Joined(kEntityBaseSet, kEntityOthers);
  for (const EntityRow& row : kEntityRows) {
    SCOPED_TRACE(row.name);
    // The four interfaces every entity registers, with the own one in front; ISubtypedEntity of
    // CFacet, for instance, then comes at position 4.
    Names expected = {row.own[0].name, "IBaseField2", "IBaseField3", "IBaseField4"};
    for (const NamedIid& further : row.further) expected.push_back(further.name);
    EXPECT_EQ(row.lateBound(known), expected);

    CComPtr<IUnknown> made = row.make();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(kxtest::LateBoundPosition(made, u"ID"), 0) << "the entity interface";
    // AutoUnlock belongs to the second interface and TypeName to the fourth, so these two checks
    // also catch a swap among the shared interfaces.
    EXPECT_EQ(kxtest::LateBoundPosition(made, u"AutoUnlock"), 1);
    EXPECT_EQ(kxtest::LateBoundPosition(made, u"TypeName"), 3);
    // Empty for most rows. Where a row has further interfaces, a member of one proves that names
    // are searched beyond the first four.
    for (const auto& [name, position] : row.furtherNames) {
      EXPECT_EQ(kxtest::LateBoundPosition(made, name), position) << KxToUtf8(name);
    }
    // The owned level's internal interface is answered, but not by name.
    EXPECT_EQ(kxtest::AskInterface(made, KxIidOf<IOwnedInternal>()), S_OK);
    // Position -1 means the name is not known to late binding, though the interface that has it
    // was just obtained.
    EXPECT_EQ(kxtest::LateBoundPosition(made, u"Owner"), -1);
  }
}

TEST(DependentEntityRowsTest, EachAnswersExactlyTheInterfacesOfItsRow) {
  // Asking for the interfaces of all entities keeps the test strict: an entity that answers
  // another one's interface fails.
  const std::vector<NamedIid> asked = Joined(kEntityBaseSet, kEntityOthers);
  for (const EntityRow& row : kEntityRows) {
    SCOPED_TRACE(row.name);
    CComPtr<IUnknown> made = row.make();
    ASSERT_NE(made, nullptr);
    // Holds for an object made directly. The link test further down shows the other state, where
    // Item has put data behind the entity.
    EXPECT_EQ(row.dataOf(made), nullptr) << "the data holder owns nothing until a factory binds data";
    std::vector<NamedIid> expected = Joined(Joined(Joined(row.own, kEntityBaseSet), row.further), row.entries);
    // Added once here instead of in each row.
    expected.push_back(KX_NAMED_IID(IOwnedInternal));
    EXPECT_EQ(Sorted(kxtest::AnsweredOf(made, asked)), Sorted(kxtest::Names(expected)));
  }
}

TEST(DependentEntityRowsTest, ErrorInformationIsTheSimpleKeyAndOwnedLevelsLists) {
  const std::vector<NamedIid> asked = Joined(kEntityBaseSet, kEntityOthers);
  for (const EntityRow& row : kEntityRows) {
    SCOPED_TRACE(row.name);
    CComPtr<IUnknown> made = row.make();
    ASSERT_NE(made, nullptr);
    // Fixed for all entities apart from the first name, and again independent of QueryInterface:
    // IObjectLockingSupport is expected of CBPComponent, which does not answer it, and
    // IStringRepresentation although no row lists it. IBaseField4 is answered and registered by
    // every entity but is not expected here.
    const Names expected = {row.own[0].name,  "IBaseField",            "IBaseField2",  "IBaseField3",
                            "_IBaseField",    "IObjectLockingSupport", "IBaseFieldEx", "IStringRepresentation"};
    EXPECT_EQ(Sorted(kxtest::ErrorInfoOf(made, asked)), Sorted(expected));
  }
}

TEST(DependentEntityRowsTest, TheMarshalerIsTheFreeThreadedOneAggregatedOnTheObjectsIdentity) {
  for (const EntityRow& row : kEntityRows) {
    // Leaves CBPIterationParam, CBPParameter and CFacet; the other rows are passed over because
    // they do not answer IMarshal.
    if (std::none_of(row.entries.begin(), row.entries.end(), [](const NamedIid& i) { return i.iid == kMarshal.iid; }))
      continue;
    SCOPED_TRACE(row.name);
    CComPtr<IUnknown> made = row.make();
    ASSERT_NE(made, nullptr);
    CComPtr<IMarshal> marshal;
    ASSERT_EQ(made->QueryInterface(KxIidOf<IMarshal>(), reinterpret_cast<void**>(&marshal)), S_OK);
    CComPtr<IUnknown> identity;
    // COM requires one IUnknown pointer per object, whichever interface it is asked through. An
    // aggregated marshaler passes the question to its outer object; one standing alone would
    // answer with its own pointer, and the comparison below would fail.
    ASSERT_EQ(marshal->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity.p, made.p) << "the inner object answers for its outer object";
  }
}

TEST(DependentRowsTest, CreatingAndReleasingEveryRowLeavesTheModuleLockAsItWas) {
  // The count is taken as a starting point and not assumed to be zero, since other living objects
  // may hold the module too.
  const LONG before = KxModuleLockCount();
  for (const FactoryRow& row : kFactoryRows) {
    CComPtr<IUnknown> made = row.make();
    EXPECT_NE(made, nullptr) << row.name;
    // Checked while the pointer is still held; it is released at the end of each round, before the
    // next object is made.
    EXPECT_GT(KxModuleLockCount(), before) << row.name << " holds the module while it lives";
  }
  for (const EntityRow& row : kEntityRows) {
    CComPtr<IUnknown> made = row.make();
    EXPECT_NE(made, nullptr) << row.name;
    EXPECT_GT(KxModuleLockCount(), before) << row.name << " holds the module while it lives";
  }
  // A reference leaked by any single class would leave the count above its start. This comparison
  // does not name the class, so a failure has to be narrowed down by row.
  EXPECT_EQ(KxModuleLockCount(), before);
}

// ---- over the logged-in link ----

// The data class a test registers for a row's type code.
class DependentRowTestData : public CKxBaseField {
 public:
  // Hands the descriptor on to the base, which lets the test compare Type() with the registry's
  // entry later.
  explicit DependentRowTestData(const CObjectTypeInfo* type) : CKxBaseField(type) {}
  // Posting is refused: the tests only read the entity and never save it.
  HRESULT _DoPost_(const CBstr&, CBstr&, const CRemApiLinkXPtr&, LONG) override { return E_NOTIMPL; }
};

// The entity's type code through its internal part (which these rows do not hand out by
// QueryInterface).
template <class T>
HRESULT ObjectTypeOf(IUnknown* object, LONG* type) {
  // The conversion to the base class goes around QueryInterface, so the type code can be read even
  // though the interface is not handed out. An object of another class gives E_NOINTERFACE and
  // leaves the output alone.
  auto* entity = dynamic_cast<T*>(object);
  return entity ? static_cast<_IBaseFieldInternal2*>(entity)->get_ObjectType(type) : E_NOINTERFACE;
}

// The module's built factory classes installed while the test runs, over the registry's types and
// a project whose Fields section holds the id column of each row's table.
class DependentRowsLinkTest : public fieldtest::FieldObjectsTest {
 protected:
  // Seventeen tables, one for each row with a factory class. CONTENT_PARTS and CONTENT_ROOTS are
  // missing because those factories are not obtained through the link. A new row with a factory
  // class needs its id column here.
  fieldtest::Definitions Fields() const override {
    const std::pair<const char16_t*, const char16_t*> ids[] = {
        {u"ANALYSIS_ITEM_FILES", u"AIFL_ID"}, {u"BPTEST_TO_COMPONENTS", u"BC_ID"}, {u"BP_ITERATION", u"BPI_ID"},
        {u"BP_ITER_PARAM", u"BPIP_ID"}, {u"BP_PARAM", u"BPP_ID"}, {u"CONFIGURATION_COVERAGE", u"CNC_ID"},
        {u"CONTENT_DEFINITIONS", u"COD_ID"}, {u"CRITERION_COVERAGE", u"CRC_ID"}, {u"DASHBOARD_PAGE_ITEMS", u"DPI_ID"},
        {u"FACETS", u"FCT_ID"}, {u"KESSA_KPIS", u"KPI_ID"}, {u"PUBLIC_ENTITY_KEYS", u"PEK_ID"},
        {u"RUN_CRITERIA", u"RCR_ID"}, {u"RUN_ITERATIONS", u"RNI_ID"}, {u"TASKS_LOG", u"TASKL_ID"},
        {u"TEST_CONFIGS", u"TSC_ID"}, {u"TEST_CRITERIA", u"TCR_ID"}};
    fieldtest::Definitions fields;
    for (const auto& [table, id] : ids) {
      fields.push_back(fieldtest::IdColumn(table, id));
    }
    return fields;
  }
  void SetUp() override {
    Global::CreateObjectTypeManager();
    // The type lookup and the built classes are put in place before the base fixture sets up, so
    // that the link finds both from the start.
    seams_.Install(&Global::SetObjectTypeLookup, &Global::ObjectTypeRegistryLookup());
    ASSERT_EQ(rowtest::InstallBuiltEntries(seams_, Global::BuiltFactoryClasses()), S_OK);
    fieldtest::FieldObjectsTest::SetUp();
  }
  void TearDown() override {
    // The link keeps the factories it made, so they are let go while the base fixture's link still
    // stands.
    ServerLink().ReleaseFactoryCache();
    fieldtest::FieldObjectsTest::TearDown();
  }

  // Answers the object's identity and not the IDispatch it was given, so that two results can be
  // compared by plain pointer. Null if the link gave nothing.
  CComPtr<IUnknown> LinkFactory(KxFactoryClass factoryClass) {
    CComPtr<IDispatch> made;
    CComPtr<IUnknown> identity;
    // An expectation and not an assertion: GoogleTest's fatal assertions can only be used in
    // functions returning void. Callers check the result for null.
    EXPECT_EQ(LinkFactories::GetFactory(factoryClass, ServerLink(), &made), S_OK)
        << KxToUtf8(kxtest::TakeErrorDescription());
    if (made) { EXPECT_EQ(made->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&identity)), S_OK); }
    return identity;
  }
};

TEST_F(DependentRowsLinkTest, TheLinksGetterOfEachRowAnswersABoundFactoryOfItsRow) {
  for (const FactoryRow& row : kFactoryRows) {
    // Content parts and content roots have no factory class to ask the link for.
    if (!row.factoryClass) continue;
    SCOPED_TRACE(row.name);
    CComPtr<IUnknown> factory = LinkFactory(*row.factoryClass);
    ASSERT_NE(factory, nullptr);
    EXPECT_TRUE(row.isOwn(factory));
    EXPECT_NE(dynamic_cast<CBaseFactory*>(factory.p), nullptr);
    rowtest::ExpectBoundFactory(factory, row.typeCode, row.table);
    // The first factory is still held while the second is asked for, so equal pointers mean the
    // same object and not a reused address.
    EXPECT_EQ(LinkFactory(*row.factoryClass).p, factory.p) << "kept in the link's cache";
  }
}

TEST_F(DependentRowsLinkTest, ItemWithoutTheDataCreatorIsNotAvailableAndWithItIsTheRowsEntity) {
  // The entity data is made for the project's customization: its root, with empty sections.
  CComPtr<IDispatch> customization;
  kxtest::LoadRealCustomization(Server(), ServerLink(), {}, seams_, customization);
  // A fatal failure inside a helper only leaves the helper, so it has to be asked for here, or the
  // test would go on without a customization.
  if (HasFatalFailure()) return;
  // Two rows stand for all: CKPI with only its base and own interfaces registered by name, and
  // TestConfig with the longest list of further ones. The functions are kept per case because the
  // casts need the class at compile time.
  const struct {
    KxFactoryClass factoryClass;
    LONG typeCode;
    const char16_t* notAvailable;
    CKxBaseField* (*dataOf)(IUnknown*);
    HRESULT (*objectTypeOf)(IUnknown*, LONG*);
  } cases[] = {
      {KxFactoryClass::kKPI, 79, u"CKxKPIBase is not available.", &DataOf<CKPI>, &ObjectTypeOf<CKPI>},
      {KxFactoryClass::kTestConfig, 89, u"TestConfigBase is not available.", &DataOf<TestConfig>,
       &ObjectTypeOf<TestConfig>},
  };
  // First without a data creator for the row's type code.
  for (const auto& c : cases) seams_.Install(&Global::RegisterEntityDataCreator, c.typeCode, nullptr);
  // A complete pass over both cases comes before any creator is registered, so neither answer can
  // depend on the other case's creator.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typeCode);
    CComPtr<IUnknown> made = LinkFactory(c.factoryClass);
    ASSERT_NE(made, nullptr);
    CComPtr<IBaseFactory> factory;
    ASSERT_EQ(made->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&factory)), S_OK);
    const CObjectTypeInfo* type = Global::GetObjectTypeManager().FindByTypeCode(c.typeCode);
    ASSERT_NE(type, nullptr);

    // The message names the data class that is missing, such as CKxKPIBase, and not the entity
    // class CKPI.
    rowtest::ExpectItemNotAvailable(factory, c.notAvailable);
    ProjectDataRef project;
    ASSERT_EQ(CProjectData::FindForLink(ServerLink(), project), S_OK);
    // The refused Item must leave no trace in the project's cache for the table, or the later
    // success could be mistaken for a leftover.
    EXPECT_EQ(rowtest::TakeCachedCount(project, type->tableName_.GetString()), 0u) << "nothing was cached";
  }
  // Then with the test's data creators registered.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typeCode);
    CComPtr<IUnknown> made = LinkFactory(c.factoryClass);
    ASSERT_NE(made, nullptr);
    CComPtr<IBaseFactory> factory;
    ASSERT_EQ(made->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&factory)), S_OK);
    const CObjectTypeInfo* type = Global::GetObjectTypeManager().FindByTypeCode(c.typeCode);
    ASSERT_NE(type, nullptr);
    ProjectDataRef project;
    ASSERT_EQ(CProjectData::FindForLink(ServerLink(), project), S_OK);
    // Registered after the factory was obtained from the link, which shows that the creator is
    // looked up when Item is called and not fixed when the factory is made.
    Global::RegisterEntityDataCreator(c.typeCode, &KxNewEntityData<DependentRowTestData>);
    CComPtr<IDispatch> item;
    // The id is a long, so it is passed as a number; on failure the error text is added to the
    // message.
    ASSERT_EQ(factory->get_Item(_variant_t(5L), &item), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    CComPtr<IUnknown> identity;
    ASSERT_EQ(item->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&identity)), S_OK);
    // An object of the row's entity class over the registered creator's data, made for the
    // descriptor of the factory's table.
    auto* data = dynamic_cast<DependentRowTestData*>(c.dataOf(identity));
    // Null if any link of the chain is wrong: another entity class, no data behind it, or data
    // made by a different creator.
    ASSERT_NE(data, nullptr) << "an object of the row's entity class over the test's data";
    // The addresses are compared: the data must refer to the registry's own descriptor, not to an
    // equal copy.
    EXPECT_EQ(&data->Type(), type);
    LONG objectType = 0;
    ASSERT_EQ(c.objectTypeOf(identity, &objectType), S_OK);
    // The entity reports its type code through its own internal part, so this confirms the way
    // from factory to entity independently of the data's descriptor.
    EXPECT_EQ(objectType, c.typeCode);
    // The test's own references go first, then the project's cache for the table is emptied if
    // there is one. Otherwise an entity over the test's data class would stay cached after the
    // case.
    item = nullptr;
    identity = nullptr;
    if (CDispCache* filled = project->FindObjectCache(type->tableName_.GetString())) filled->Empty();
  }
}

#undef KX_FACTORY_ROW
#undef KX_ENTITY_ROW

}  // namespace
}  // namespace dependent_rows_test
