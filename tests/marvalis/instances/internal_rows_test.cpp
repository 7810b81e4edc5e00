// The rows whose factories read records of their table for other factories (the environment, the
// milestone, scope-item and threshold rows, the baseline, process-model element and path rows and
// the resource rows): per row, what the factory and the entity answer
// as composed (tables, type codes, interfaces, late-bound order, error information, the module
// lock), and over the logged-in link their factories as the link's getters make them, their items,
// a record of the milestone table that another factory's list reply carries, and the owner's
// parent factory of that table.
#include "instances/internal_rows.h"

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "base_factory_fixture.h"
#include "connection/factory_by_type_name.h"
#include "connection/factory_class_install.h"
#include "connection/factory_getters.h"
#include "connection/factory_internal.h"
#include "connection/factory_slot_table.h"
#include "connection/object_type_lookup.h"
#include "customization/owner_parent_factory.h"
#include "framework/entity_data_creators.h"
#include "kx/com/combstr.h"
#include "kx/com/module_lock.h"
#include "kx/errorinfo.h"
#include "metadata/builtin_object_types.h"
#include "metadata/object_type_registry_lookup.h"
#include "module/built_factory_classes.h"
#include "module/module_entry.h"
#include "row_conformance.h"
#include "simple_key_entity.h"
#include "support/error_text.h"
#include "support/link_answers.h"
#include "support/marvalis/built_factory.h"
#include "support/marvalis/class_conformance.h"
#include "support/marvalis/framework_fakes.h"
#include "support/seam_guard.h"
#include "support/server/field_record.h"

namespace {

using kxtest::NamedIid;
using kxtest::Names;

using rowtest::MakeBuiltFactory;

// The interfaces every factory row is asked for: the factory root level's and those a row adds.
const std::vector<NamedIid>& FactoryCandidates() {
  // The answered lists of the factory rows follow the order of this list, so moving an entry here
  // means reordering them too. No factory row names IMarshal, so its presence checks that it is
  // refused. A static local is built on first use and so does not depend on the initialization
  // order of other source files.
  static const std::vector<NamedIid> list = rowtest::Joined(rowtest::FactoryLevelCandidates(), {
      KX_NAMED_IID(IMarshal),
  });
  return list;
}

// The interfaces every entity row is asked for.
const std::vector<NamedIid>& EntityCandidates() {
  // The answered lists of the entity rows follow this order. Entries that no row names, such as
  // IObjectLockingSupport2, _IBaseFieldInternal2 and IMarshal, check that QueryInterface refuses
  // them.
  static const std::vector<NamedIid> list = {
      KX_NAMED_IID(IBaseField),
      KX_NAMED_IID(IBaseField2),
      KX_NAMED_IID(IBaseField3),
      KX_NAMED_IID(IBaseField4),
      KX_NAMED_IID(_IBaseField),
      KX_NAMED_IID(IDispatch),
      KX_NAMED_IID(ISupportErrorInfo),
      KX_NAMED_IID(IObjectLockingSupport),
      KX_NAMED_IID(IObjectLockingSupport2),
      KX_NAMED_IID(_IBaseFieldInternal),
      KX_NAMED_IID(_IBaseFieldInternal2),
      KX_NAMED_IID(IBaseFieldEx),
      KX_NAMED_IID(IBaseFieldExMail),
      KX_NAMED_IID(IOwnedInternal),
      KX_NAMED_IID(IStringRepresentation),
      KX_NAMED_IID(ISysTreeNode),
      KX_NAMED_IID(ISysTreeNode2),
      KX_NAMED_IID(IAuditable),
      KX_NAMED_IID(IMarshal),
      KX_NAMED_IID(IAlertable),
      KX_NAMED_IID(IAlertable2),
      KX_NAMED_IID(IAlertable2Dispatch),
      KX_NAMED_IID(IFollowUpManager),
      KX_NAMED_IID(ISupportAssetRelations),
      KX_NAMED_IID(ISupportAssetRelations2),
      KX_NAMED_IID(ISupportAssetRelations3),
      KX_NAMED_IID(ISubtypedEntity),
      KX_NAMED_IID(IBPMRepresentable),
      KX_NAMED_IID(IBPMRepresentable2),
      KX_NAMED_IID(IMailableEntity),
      KX_NAMED_IID(IVersionedEntity),
      KX_NAMED_IID(IZnResource),
      KX_NAMED_IID(ISupportAssets),
      KX_NAMED_IID(ISupportAssetRepositoryItems),
      KX_NAMED_IID(IResourceStorage),
      KX_NAMED_IID(ISupportAssetsInternal),
  };
  return list;
}

// The row's own interface goes first, which is why the expected lists in the tests start with its
// name.
std::vector<NamedIid> With(NamedIid own, const std::vector<NamedIid>& others) {
  std::vector<NamedIid> list = {own};
  list.insert(list.end(), others.begin(), others.end());
  return list;
}

// ---- the factory rows ----

struct FactoryRow {
  // Also becomes the suffix of the test's name, so it must be unique and consist of letters,
  // digits and underscores.
  const char* name;
  const CLSID& (*entityClsid)();  // the class id of its entity's class
  // Selects the row in three places: the module's list of built classes, the factory slot table
  // and the link's getters.
  KxFactoryClass factoryClass;
  const char16_t* table;
  // The same number finds the type in the object-type registry and, for entities, the creator of
  // their data object.
  LONG typeCode;
  NamedIid own;
  bool owned;  // on an owned level: owner id -1 with text "-1"
  // The first entry is the placeholder "own", which the test replaces with the name of the row's
  // own interface. An entry's index is the position at which its names are expected.
  std::vector<std::string> lateBound;
  std::vector<std::string> answered;  // besides the own interface, in the candidates' order
  // Reads the registration order from the factory class itself, without an object, and names the
  // parts with the help of the candidates.
  std::vector<std::string> (*order)(const std::vector<NamedIid>&);
};

// What every factory row answers of the candidates (the root and Ex levels' entries and the
// internal face), besides the row's own interface and its further entries.
const std::vector<std::string> kStandard = {
    "IBaseFactoryEx",     "IBaseFactory",       "IBaseFactory2",         "IBaseFactory3",         "ISupportCopyPaste",
    "ISupportCopyPaste2", "ISupportCopyPaste3", "ISupportCopyPaste4",    "IBaseFactoryInternal2", "IDispatch",
    "_IBaseFactory",      "ISupportErrorInfo",  "_ISupportGetAncestors", "IBaseFactoryInternal"};
// Takes its first list by value, so shared lists such as kStandard stay unchanged. The additions
// go to the end, which suits only names that stand later in the candidates' order.
std::vector<std::string> Plus(std::vector<std::string> list, const std::vector<std::string>& more) {
  list.insert(list.end(), more.begin(), more.end());
  return list;
}

// ISupportEntitySubtypes is registered for late binding in every row, although QueryInterface
// answers it just for the process-model element and the resource. The two lists are therefore
// stated separately.
const std::vector<std::string> kDependentLateBound = {"own", "IBaseFactory3", "ISupportEntitySubtypes",
                                                      "ISupportCopyPaste4", "IMailableFactory"};

// This is registration order, so ISearchableFactory stands before IMailableFactory; the answered
// lists follow the candidates and have the two the other way round.
const std::vector<std::string> kChildLateBound = {
    "own", "IBaseFactory3", "ISupportEntitySubtypes", "ISupportCopyPaste4", "ISearchableFactory", "IMailableFactory"};

// The rows copy kStandard and the late-bound lists while they are initialized, so those must stay
// defined above. The order of the rows matters as well: the link test pairs them by index with its
// own array of class checks.
const FactoryRow kFactoryRows[] = {
    {"CTarnEnvironmentFactory",
     &CTarnEnvironment::GetObjectCLSID,
     KxFactoryClass::kTarnEnvironment,
     u"ENVIRONMENTS",
     107,
     KX_NAMED_IID(ITarnEnvironmentFactory),
     false,
     {"own", "IBaseFactory3", "ISupportEntitySubtypes", "ISupportCopyPaste4"},
     kStandard,
     &kxtest::LateBoundOrder<CTarnEnvironmentFactory>},
    {"CKPIMilestoneScopeItemFactory", &CKPIMilestoneScopeItem::GetObjectCLSID, KxFactoryClass::kKPIMilestoneScopeItem,
     u"KESSA_KPI_MILESTONE_SCOPEITEM", 84, KX_NAMED_IID(IKPIMilestoneScopeItemFactory), true, kDependentLateBound,
     Plus(kStandard, {"IMailableFactory"}), &kxtest::LateBoundOrder<CKPIMilestoneScopeItemFactory>},
    {"CMilestoneFactory", &CMilestone::GetObjectCLSID, KxFactoryClass::kMilestone, u"KESSA_MILESTONES", 77,
     KX_NAMED_IID(IMilestoneFactory), true, kDependentLateBound, Plus(kStandard, {"IMailableFactory"}),
     &kxtest::LateBoundOrder<CMilestoneFactory>},
    {"CMilestoneScopeItemFactory", &CMilestoneScopeItem::GetObjectCLSID, KxFactoryClass::kMilestoneScopeItem,
     u"KESSA_MILESTONE_SCOPEITEM", 83, KX_NAMED_IID(IMilestoneScopeItemFactory), true, kDependentLateBound,
     Plus(kStandard, {"IMailableFactory"}), &kxtest::LateBoundOrder<CMilestoneScopeItemFactory>},
    {"CScopeItemFactory", &ScopeItem::GetObjectCLSID, KxFactoryClass::kScopeItem, u"KESSA_SCOPE_ITEM", 78,
     KX_NAMED_IID(IScopeItemFactory), true, kDependentLateBound, Plus(kStandard, {"IMailableFactory"}),
     &kxtest::LateBoundOrder<CScopeItemFactory>},
    {"CThresholdValueFactory", &ThresholdValue::GetObjectCLSID, KxFactoryClass::kThresholdValue,
     u"KESSA_THRESHOLD_VALUES", 81, KX_NAMED_IID(IThresholdValueFactory), true, kDependentLateBound,
     Plus(kStandard, {"IMailableFactory"}), &kxtest::LateBoundOrder<CThresholdValueFactory>},
    {"CBaselineFactory", &CBaseline::GetObjectCLSID, KxFactoryClass::kBaseline, u"BASELINES", 51,
     KX_NAMED_IID(IBaselineFactory), true, kChildLateBound, Plus(kStandard, {"IMailableFactory", "ISearchableFactory"}),
     &kxtest::LateBoundOrder<CBaselineFactory>},
    {"CBPModelElementFactory", &CBPModelElement::GetObjectCLSID, KxFactoryClass::kBPModelElement, u"BPM_ELEMENTS", 74,
     KX_NAMED_IID(IBPModelElementFactory), true, kChildLateBound,
     Plus(kStandard, {"IMailableFactory", "ISupportEntitySubtypes", "ISearchableFactory", "IAlertableEntityFactory"}),
     &kxtest::LateBoundOrder<CBPModelElementFactory>},
    {"CBPModelPathFactory", &CBPModelPath::GetObjectCLSID, KxFactoryClass::kBPModelPath, u"BPM_PATHS", 71,
     KX_NAMED_IID(IBPModelPathFactory), true, kChildLateBound,
     Plus(kStandard, {"IMailableFactory", "ISearchableFactory", "IAlertableEntityFactory"}),
     &kxtest::LateBoundOrder<CBPModelPathFactory>},
    // IVersionedEntitiesFactory is answered, not registered.
    {"CZnResourceFactory", &CZnResource::GetObjectCLSID, KxFactoryClass::kZnResource, u"RESOURCES", 53,
     KX_NAMED_IID(IZnResourceFactory), true, kDependentLateBound,
     Plus(kStandard, {"IMailableFactory", "ISupportEntitySubtypes", "IVersionedEntitiesFactory"}),
     &kxtest::LateBoundOrder<CZnResourceFactory>},
};

// The error-information list of a factory on the Ex level: its own interface, IBaseFactoryEx and
// IMailableFactory, and the root level's list.
const std::vector<std::string> kFactoryErrorInfo = {
    "IBaseFactoryEx",     "IBaseFactory",       "IBaseFactory2", "IBaseFactory3",    "ISupportCopyPaste",
    "ISupportCopyPaste2", "ISupportCopyPaste3", "_IBaseFactory", "IMailableFactory", "_IFactorySupportBatchLock"};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in messages;
// without it a failing parameter would be shown as raw bytes.
void PrintTo(const FactoryRow& row, std::ostream* out) { *out << row.name; }

class FactoryRows : public ::testing::TestWithParam<FactoryRow> {};

// One row is described in several places: the factory object, its slot row and the object-type
// registry. The test compares them all with the expected table and type code, so a change to one
// of them alone is noticed.
TEST_P(FactoryRows, BeforeBindingItHoldsTheTableAndTypeCodeOfItsRow) {
  const FactoryRow& row = GetParam();
  CComPtr<IUnknown> made = MakeBuiltFactory(row.factoryClass);
  ASSERT_TRUE(made) << "the module's list of built factory classes makes " << row.name;
  EXPECT_NE(dynamic_cast<CBaseFactory*>(made.p), nullptr);
  // An owned factory without an owner holds the id -1 and shows it as "-1"; the environment
  // factory stands on no owned level and shows an empty text.
  rowtest::ExpectUnboundFactory(made, row.typeCode, row.table, row.owned ? u"-1" : u"");
  rowtest::ExpectClassRow(Global::FactorySlotRow(row.factoryClass), row.typeCode, row.table);
  // The object-type registry's row of the type: its table and the entity's class.
  const BuiltinObjectTypeRow* type = nullptr;
  for (const BuiltinObjectTypeRow& candidate : Global::BuiltinObjectTypes())
    if (candidate.code == row.typeCode) type = &candidate;
  // Has to stop the test here, because the next lines read through the pointer.
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(std::u16string(type->table), row.table);
  EXPECT_TRUE(type->clsid == row.entityClsid()) << "the registry's class of the type is the row's entity";
}

// Three independent lists are checked: what QueryInterface answers, which parts are registered for
// late binding, and what ISupportErrorInfo claims. An interface may stand in one and be missing
// from another.
TEST_P(FactoryRows, ItAnswersItsInterfacesRegistersItsPartsInOrderAndListsItsErrorInformation) {
  const FactoryRow& row = GetParam();
  CComPtr<IUnknown> made = MakeBuiltFactory(row.factoryClass);
  ASSERT_TRUE(made);
  const std::vector<NamedIid> candidates = With(row.own, FactoryCandidates());
  EXPECT_EQ(kxtest::AnsweredOf(made, candidates), Plus({row.own.name}, row.answered));
  std::vector<std::string> lateBound = row.lateBound;
  // Works on a copy, as the parameter itself is const and shared by the tests of the row.
  lateBound[0] = row.own.name;
  EXPECT_EQ(row.order(candidates), lateBound);
  // The same list holds for every row, even where the object does not answer an entry: the
  // environment factory lists IMailableFactory here but refuses it in QueryInterface.
  EXPECT_EQ(kxtest::ErrorInfoOf(made, candidates), Plus({row.own.name}, kFactoryErrorInfo));
  // Each registered part's names at its position; the default member is Item.
  const struct {
    const char16_t* name;
    int position;
  } names[] = {{u"Item", 0}, {u"GroupingManager", 1}, {u"Subtypes", 2}, {u"PasteToCurrentProject", 3}};
  // Fixed positions serve all rows because their late-bound lists begin alike: the own interface
  // at 0, IBaseFactory3 at 1, ISupportEntitySubtypes at 2 and ISupportCopyPaste4 at 3.
  for (const auto& n : names) EXPECT_EQ(kxtest::LateBoundPosition(made, n.name), n.position) << KxToUtf8(n.name);
  rowtest::ExpectItemIsDispidZero(made);
}

// The internal face binds the factory through its own binding, which needs a connected link.
TEST_P(FactoryRows, ItsInternalFaceBindsAsChildThroughTheFactorysOwnBinding) {
  const FactoryRow& row = GetParam();
  CComPtr<IUnknown> made = MakeBuiltFactory(row.factoryClass);
  ASSERT_TRUE(made);
  CComPtr<IBaseFactoryInternal> internal;
  ASSERT_EQ(made->QueryInterface(KxIidOf<IBaseFactoryInternal>(), reinterpret_cast<void**>(&internal)), S_OK);
  _variant_t parent(5L);
  // The last argument is an empty link pointer, so binding must fail. The low word of the code is
  // 0x3FD, which is 1021.
  EXPECT_EQ(internal->InitializeAsChildFactory(77, parent, VARIANT_FALSE, CRemApiLinkXPtr()),
            static_cast<HRESULT>(0x800403FDu));  // 1021
  // After the failure the factory must still be unbound, with no project data half set.
  EXPECT_TRUE(rowtest::FactoryPart(made)->ProjectData().IsNull());
}

// The generator replaces the numeric suffixes with class names, so one row can be picked with a
// test filter.
INSTANTIATE_TEST_SUITE_P(Internal, FactoryRows, ::testing::ValuesIn(kFactoryRows),
                         [](const ::testing::TestParamInfo<FactoryRow>& info) { return std::string(info.param.name); });

// ---- the entity rows ----

enum class Level { kSimpleKey, kDependent, kChild };

struct EntityRow {
  // Serves as the test's name suffix too, under the same rules as the name of a factory row.
  const char* name;
  // Makes the object straight from its class, with no factory, link or data object behind it, so
  // the row describes an unbound entity.
  CComPtr<IUnknown> (*make)();
  NamedIid own;
  Level level;                        // owned levels: IOwnedInternal by QueryInterface, not by name
  std::vector<std::string> answered;  // besides the own interface, in the candidates' order
  std::vector<std::string> (*order)(const std::vector<NamedIid>&);
  std::vector<std::string> furtherLateBound;          // after the own interface and IBaseField2..4
  // The position -1 states that the object must not know the name, as with EntitySubtype on the
  // process-model path.
  std::vector<std::pair<std::u16string, int>> names;  // names of further parts and their positions
};

// The part that every entity row answers after its own interface; the rows append what their level
// and class add.
const std::vector<std::string> kBaseSet = {"IBaseField",  "IBaseField2", "IBaseField3",      "IBaseField4",
                                           "_IBaseField", "IDispatch",   "ISupportErrorInfo"};

// The shared entries of the child rows and the entries of their owned and child levels.
const std::vector<std::string> kChildEntries = {
    "IObjectLockingSupport", "_IBaseFieldInternal", "IBaseFieldEx",  "IOwnedInternal",
    "IStringRepresentation", "ISysTreeNode",        "ISysTreeNode2", "IAuditable"};
// The alerts, asset relations and process-model faces of the process-model element and path.
std::vector<std::string> kAlertEntries(bool subtyped) {
  // The order is that of EntityCandidates, where ISubtypedEntity stands between the asset
  // relations and the process-model faces. It therefore has to be inserted in the middle and
  // cannot be appended by the caller.
  std::vector<std::string> list = {"IAlertable",
                                   "IAlertable2",
                                   "IAlertable2Dispatch",
                                   "IFollowUpManager",
                                   "ISupportAssetRelations",
                                   "ISupportAssetRelations2",
                                   "ISupportAssetRelations3"};
  if (subtyped) list.push_back("ISubtypedEntity");
  list.push_back("IBPMRepresentable");
  list.push_back("IBPMRepresentable2");
  return list;
}

// Positions in names count the own interface as 0 and IBaseField2 to IBaseField4 as 1 to 3, so the
// further parts begin at 4. For CBPModelElement, ISysTreeNode2 is 4, IStringRepresentation 5,
// IAuditable 6 and ISubtypedEntity 9. CZnResource registers IAuditable later, which moves
// AuditRecordFactory to 12. Inserting a part shifts the positions of those behind it.
const EntityRow kEntityRows[] = {
    {"CTarnEnvironment",
     &kxtest::MakeClassObject<CTarnEnvironment>,
     KX_NAMED_IID(ITarnEnvironment),
     Level::kSimpleKey,
     Plus(kBaseSet, {"_IBaseFieldInternal"}),
     &kxtest::LateBoundOrder<CTarnEnvironment>,
     {},
     {}},
    {"CKPIMilestoneScopeItem",
     &kxtest::MakeClassObject<CKPIMilestoneScopeItem>,
     KX_NAMED_IID(IKPIMilestoneScopeItem),
     Level::kDependent,
     Plus(kBaseSet, {"IObjectLockingSupport", "_IBaseFieldInternal", "IBaseFieldEx", "IOwnedInternal"}),
     &kxtest::LateBoundOrder<CKPIMilestoneScopeItem>,
     {},
     {}},
    {"CMilestone",
     &kxtest::MakeClassObject<CMilestone>,
     KX_NAMED_IID(IMilestone),
     Level::kDependent,
     Plus(kBaseSet, {"IObjectLockingSupport", "_IBaseFieldInternal", "IBaseFieldEx", "IOwnedInternal"}),
     &kxtest::LateBoundOrder<CMilestone>,
     {},
     {}},
    {"CMilestoneScopeItem",
     &kxtest::MakeClassObject<CMilestoneScopeItem>,
     KX_NAMED_IID(IMilestoneScopeItem),
     Level::kDependent,
     Plus(kBaseSet, {"IObjectLockingSupport", "_IBaseFieldInternal", "IBaseFieldEx", "IOwnedInternal"}),
     &kxtest::LateBoundOrder<CMilestoneScopeItem>,
     {},
     {}},
    {"ScopeItem",
     &kxtest::MakeClassObject<ScopeItem>,
     KX_NAMED_IID(IScopeItem),
     Level::kDependent,
     Plus(kBaseSet, {"IObjectLockingSupport", "_IBaseFieldInternal", "IOwnedInternal"}),
     &kxtest::LateBoundOrder<ScopeItem>,
     {},
     {}},
    {"ThresholdValue",
     &kxtest::MakeClassObject<ThresholdValue>,
     KX_NAMED_IID(IThresholdValue),
     Level::kDependent,
     Plus(kBaseSet, {"IObjectLockingSupport", "_IBaseFieldInternal", "IOwnedInternal"}),
     &kxtest::LateBoundOrder<ThresholdValue>,
     {},
     {}},
    {"CBaseline",
     &kxtest::MakeClassObject<CBaseline>,
     KX_NAMED_IID(IBaseline),
     Level::kChild,
     Plus(kBaseSet, kChildEntries),
     &kxtest::LateBoundOrder<CBaseline>,
     {"ISysTreeNode2", "IStringRepresentation", "IAuditable"},
     {{u"ToString", 5}, {u"AuditRecordFactory", 6}}},
    {"CBPModelElement",
     &kxtest::MakeClassObject<CBPModelElement>,
     KX_NAMED_IID(IBPModelElement),
     Level::kChild,
     Plus(Plus(kBaseSet, kChildEntries), kAlertEntries(true)),
     &kxtest::LateBoundOrder<CBPModelElement>,
     {"ISysTreeNode2", "IStringRepresentation", "IAuditable", "IAlertable2Dispatch", "ISupportAssetRelations3",
      "ISubtypedEntity", "IBPMRepresentable2"},
     {{u"ToString", 5}, {u"AuditRecordFactory", 6}, {u"EntitySubtype", 9}}},
    {"CBPModelPath",
     &kxtest::MakeClassObject<CBPModelPath>,
     KX_NAMED_IID(IBPModelPath),
     Level::kChild,
     Plus(Plus(kBaseSet, kChildEntries), kAlertEntries(false)),
     &kxtest::LateBoundOrder<CBPModelPath>,
     {"ISysTreeNode2", "IStringRepresentation", "IAuditable", "IAlertable2Dispatch", "ISupportAssetRelations3",
      "IBPMRepresentable2"},
     {{u"ToString", 5}, {u"AuditRecordFactory", 6}, {u"EntitySubtype", -1}}},
    {"CZnResource",
     &kxtest::MakeClassObject<CZnResource>,
     KX_NAMED_IID(IZnResource2),
     Level::kChild,
     Plus(kBaseSet, {"IObjectLockingSupport", "_IBaseFieldInternal", "IBaseFieldEx", "IBaseFieldExMail",
                     "IOwnedInternal", "IStringRepresentation", "ISysTreeNode", "ISysTreeNode2", "IAuditable",
                     "ISupportAssetRelations", "ISupportAssetRelations2", "ISupportAssetRelations3", "ISubtypedEntity",
                     "IMailableEntity", "IVersionedEntity", "IZnResource", "ISupportAssets",
                     "ISupportAssetRepositoryItems", "IResourceStorage", "ISupportAssetsInternal"}),
     &kxtest::LateBoundOrder<CZnResource>,
     {"ISysTreeNode2", "IStringRepresentation", "ISupportAssetRelations3", "ISupportAssets",
      "ISupportAssetRepositoryItems", "IResourceStorage", "IVersionedEntity", "ISubtypedEntity", "IAuditable",
      "IMailableEntity"},
     {{u"ToString", 5}, {u"VersionNumber", 10}, {u"EntitySubtype", 11}, {u"AuditRecordFactory", 12}, {u"MailEx", 13}}},
};

// Keeps failure messages readable, as for the factory rows.
void PrintTo(const EntityRow& row, std::ostream* out) { *out << row.name; }

class EntityRows : public ::testing::TestWithParam<EntityRow> {};

// The expected lists are put together from the row and its level, so a new entity needs a row with
// the right level and no new test code.
TEST_P(EntityRows, ItAnswersItsInterfacesRegistersItsPartsInOrderAndListsItsErrorInformation) {
  const EntityRow& row = GetParam();
  CComPtr<IUnknown> made = row.make();
  ASSERT_TRUE(made);
  const std::vector<NamedIid> candidates = With(row.own, EntityCandidates());
  EXPECT_EQ(kxtest::AnsweredOf(made, candidates), Plus({row.own.name}, row.answered));
  // The own interface and the three later field interfaces start the order in every row; the row
  // states only what follows them.
  EXPECT_EQ(row.order(candidates),
            Plus({row.own.name, "IBaseField2", "IBaseField3", "IBaseField4"}, row.furtherLateBound));
  // The simple-key level's list, IStringRepresentation on the owned levels, ISysTreeNode2 on the
  // child level.
  std::vector<std::string> errorInfo = {
      row.own.name, "IBaseField", "IBaseField2", "IBaseField3", "_IBaseField", "IObjectLockingSupport", "IBaseFieldEx"};
  // The list depends on the level and not on what the class answers: CTarnEnvironment names
  // IObjectLockingSupport and IBaseFieldEx here, though QueryInterface refuses both.
  if (row.level != Level::kSimpleKey) errorInfo.push_back("IStringRepresentation");
  // The child level is also an owned level, so its list gets both additions, in this order.
  if (row.level == Level::kChild) errorInfo.push_back("ISysTreeNode2");
  EXPECT_EQ(kxtest::ErrorInfoOf(made, candidates), errorInfo);
  for (const auto& [name, position] : row.names)
    EXPECT_EQ(kxtest::LateBoundPosition(made, name.c_str()), position) << KxToUtf8(name);
  // These names sit in the leading parts that the rows share: Field in the own interface at 0,
  // AutoUnlock in IBaseField2 at 1 and TypeName in IBaseField4 at 3.
  EXPECT_EQ(kxtest::LateBoundPosition(made, u"Field"), 0);
  EXPECT_EQ(kxtest::LateBoundPosition(made, u"AutoUnlock"), 1);
  EXPECT_EQ(kxtest::LateBoundPosition(made, u"TypeName"), 3);
  // IOwnedInternal is answered by QueryInterface only: its Owner is no name of the object.
  EXPECT_EQ(kxtest::LateBoundPosition(made, u"Owner"), -1);
}

INSTANTIATE_TEST_SUITE_P(Internal, EntityRows, ::testing::ValuesIn(kEntityRows),
                         [](const ::testing::TestParamInfo<EntityRow>& info) { return std::string(info.param.name); });

TEST(InternalRowsTest, MakingAndReleasingOneObjectOfEveryRowLeavesTheModuleLockAsItWas) {
  // Compared as a difference, since objects of other tests or of the process may already hold the
  // lock.
  const LONG before = KxModuleLockCount();
  {
    // The vector lives in an inner block, so its objects are released before the count is read for
    // the last time.
    std::vector<CComPtr<IUnknown>> made;
    for (const FactoryRow& row : kFactoryRows) made.push_back(MakeBuiltFactory(row.factoryClass));
    for (const EntityRow& row : kEntityRows) made.push_back(row.make());
    for (const auto& object : made) EXPECT_TRUE(object);
    // Shows that the objects do take the lock. Without this check the final comparison would also
    // pass if none of them ever touched it.
    EXPECT_GT(KxModuleLockCount(), before);
  }
  EXPECT_EQ(KxModuleLockCount(), before);
}

// A resource's versioned members need its data object.
TEST(InternalRowsTest, AnUnboundResourceAnswersItsVersionedMembersSo) {
  // Made without a factory, so the resource never received a data object.
  CComPtr<IUnknown> made = kxtest::MakeClassObject<CZnResource>();
  ASSERT_TRUE(made);
  CComPtr<IVersionedEntity> versioned;
  ASSERT_EQ(made->QueryInterface(KxIidOf<IVersionedEntity>(), reinterpret_cast<void**>(&versioned)), S_OK);
  VARIANT_BOOL viewOnly = VARIANT_TRUE;
  // The argument is checked before the binding: a null pointer gives E_POINTER even though the
  // resource is unbound.
  EXPECT_EQ(versioned->get_IsViewOnly(nullptr), E_POINTER);
  EXPECT_EQ(versioned->get_IsViewOnly(&viewOnly), E_UNEXPECTED);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The entity is not bound to its data.");
  // Every call passes a valid result pointer, so the missing data object is the one reason left
  // for it to fail. The lambdas capture nothing and therefore convert to plain function pointers.
  const struct {
    const char* name;
    HRESULT (*call)(IVersionedEntity*);
  } unbound[] = {
      {"VersionNumber", [](IVersionedEntity* v) { LONG n = 7; return v->get_VersionNumber(&n); }},
      {"VC", [](IVersionedEntity* v) { CComPtr<IDispatch> vc; return v->get_VC(&vc); }},
      {"VersionData", [](IVersionedEntity* v) { CComPtr<IDispatch> d; return v->get_VersionData(&d); }},
  };
  for (const auto& c : unbound) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(versioned), E_UNEXPECTED);
    EXPECT_EQ(kxtest::TakeErrorDescription(), u"The entity is not bound to its data.");
  }
  // Shows the same order of checks in get_VC as in get_IsViewOnly.
  EXPECT_EQ(versioned->get_VC(nullptr), E_POINTER);
}

// The resource factory answers the shared version-control members its coclass names; its MailEx
// is its own and not available yet.
TEST(InternalRowsTest, TheResourceFactoryAnswersTheSharedVersionControlMembers) {
  CComPtr<IUnknown> made = MakeBuiltFactory(KxFactoryClass::kZnResource);
  ASSERT_TRUE(made);
  CComPtr<IVersionedEntitiesFactory> versioned;
  ASSERT_EQ(made->QueryInterface(KxIidOf<IVersionedEntitiesFactory>(), reinterpret_cast<void**>(&versioned)), S_OK);
  // An address that is never dereferenced. It is held in a raw pointer, so nothing tries to
  // release it, and an unchanged value proves that the call wrote nothing.
  IDispatch* const marker = reinterpret_cast<IDispatch*>(0x10);
  IDispatch* item = marker;
  EXPECT_EQ(versioned->ViewVersion(_variant_t(4L), 2, &item), E_NOTIMPL);
  EXPECT_EQ(item, marker) << "ViewVersion writes nothing";
  // The null argument tells the two cases apart: an implementation that checks its arguments
  // answers E_POINTER, while a plain refusal would answer E_NOTIMPL.
  EXPECT_EQ(versioned->get_CheckedOutEntitiesCount(nullptr), E_POINTER) << "the shared count, not a refusal";
  EXPECT_EQ(versioned->UndoCheckOutEntities(kxtest::MakeFake<fakes::List>()), E_NOTIMPL);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The undo check-out is not available.");
  EXPECT_EQ(versioned->CheckInEntities(nullptr, nullptr), E_POINTER) << "the shared check-in, not a refusal";

  CComPtr<IMailableFactory> mailable;
  ASSERT_EQ(made->QueryInterface(KxIidOf<IMailableFactory>(), reinterpret_cast<void**>(&mailable)), S_OK);
  EXPECT_EQ(mailable->MailEx(_variant_t(u"f"), CComBSTR(u"alice"), nullptr, nullptr, KxMAIL_FLAGS(0), nullptr,
                             MAIL_PRIORITY_NORMAL, nullptr),
            E_NOTIMPL);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"MailEx of the RESOURCES factory is not available.");
}

// ---- over the logged-in link ----

// Milestones and environments with a name field besides the test factory's BUG and TEST fields;
// the rows' creators installed from the module's list while the test runs.
class InternalRowsLinkTest : public factorytest::FactoryTest {
 protected:
  // Adds the milestone columns to the definitions of the base fixture, so that the project knows
  // MS_ID and MS_NAME when a milestone record arrives in a reply.
  fieldtest::Definitions Fields() const override {
    fieldtest::Definitions fields = FactoryTest::Fields();
    fields.push_back({{u"SF_TABLE_NAME", u"KESSA_MILESTONES"},
                      {u"SF_COLUMN_NAME", u"MS_ID"},
                      {u"SF_COLUMN_TYPE", u"number"},
                      {u"SF_IS_SYSTEM", u"Y"}});
    fields.push_back({{u"SF_TABLE_NAME", u"KESSA_MILESTONES"},
                      {u"SF_COLUMN_NAME", u"MS_NAME"},
                      {u"SF_COLUMN_TYPE", u"char"},
                      {u"SF_IS_SYSTEM", u"N"},
                      {u"SF_IS_ACTIVE", u"Y"},
                      {u"SF_IS_VIRTUAL", u"N"}});
    return fields;
  }
  // The base fixture comes first, since the rest needs its logged-in link. The creators and
  // lookups must be in place before a test asks the link for a factory.
  void SetUp() override {
    FactoryTest::SetUp();
    // An ASSERT that fails inside the base SetUp returns from that function only, so this one has
    // to stop by itself.
    if (HasFatalFailure()) return;
    std::vector<KxFactoryClass> classes;
    for (const FactoryRow& row : kFactoryRows) classes.push_back(row.factoryClass);
    // Kept in a member because TearDown must remove exactly the entries that were installed here.
    rows_ = rowtest::BuiltEntriesOf(classes);
    ASSERT_EQ(rows_.size(), std::size(kFactoryRows)) << "the module's list has every row";
    ASSERT_EQ(rowtest::InstallBuiltEntries(seams_, rows_), S_OK);
    seams_.Install(&Global::SetObjectTypeLookup, &Global::ObjectTypeRegistryLookup());
    seams_.Install(&Global::SetFactoryByTypeNameGetter, &LinkFactories::FactoryByTypeName);
    // Each test starts without data creators for milestones (77), environments (107) and resources
    // (53). Item of these rows fails until a test registers a creator of its own.
    for (LONG code : {77L, 107L, 53L}) seams_.Install(&Global::RegisterEntityDataCreator, code, nullptr);
  }
  // Runs in the reverse direction of SetUp: first the factories cached by the link, then the
  // cached lists and entities, then the classes that made them, and last the base fixture with the
  // link and project the earlier steps still use.
  void TearDown() override {
    ServerLink().ReleaseFactoryCache();
    // The project may be missing when SetUp stopped early, and TearDown runs even then.
    if (!project_.IsNull()) {
      for (const WCHAR* table : {u"KESSA_MILESTONES", u"ENVIRONMENTS", u"RESOURCES"}) {
        project_->RemoveCachedLists(CBstr(), 0, CBstr(table), 1);
        // A table for which no object was ever cached may have no cache, hence the check for null.
        if (CDispCache* cache = project_->FindObjectCache(table)) cache->Empty();
      }
    }
    Global::RemoveFactoryClasses(rows_);
    FactoryTest::TearDown();
  }

  // Asks the link for its factory, in contrast to MakeBuiltFactory, which makes a fresh and
  // unbound one.
  CComPtr<IBaseFactory> LinkFactory(KxFactoryClass factoryClass) {
    return rowtest::LinkBaseFactory(ServerLink(), factoryClass);
  }
  size_t TakeCachedCount(const WCHAR* table) { return rowtest::TakeCachedCount(project_, table); }

  std::vector<KxBuiltFactoryClass> rows_;
  // As a member of the fixture it is destroyed after TearDown, so the installed seams stay in
  // place while TearDown releases the objects.
  kxtest::SeamGuards seams_;
};

TEST_F(InternalRowsLinkTest, TheLinksGetterOfEveryRowAnswersABoundFactoryOfItsRow) {
  // Entry i checks the class of kFactoryRows[i], so both arrays have to be kept in the same order.
  // The static_assert below notices a missing entry but not two that were swapped.
  const std::function<bool(IUnknown*)> isRow[] = {
      [](IUnknown* p) { return dynamic_cast<CTarnEnvironmentFactory*>(p) != nullptr; },
      [](IUnknown* p) { return dynamic_cast<CKPIMilestoneScopeItemFactory*>(p) != nullptr; },
      [](IUnknown* p) { return dynamic_cast<CMilestoneFactory*>(p) != nullptr; },
      [](IUnknown* p) { return dynamic_cast<CMilestoneScopeItemFactory*>(p) != nullptr; },
      [](IUnknown* p) { return dynamic_cast<CScopeItemFactory*>(p) != nullptr; },
      [](IUnknown* p) { return dynamic_cast<CThresholdValueFactory*>(p) != nullptr; },
      [](IUnknown* p) { return dynamic_cast<CBaselineFactory*>(p) != nullptr; },
      [](IUnknown* p) { return dynamic_cast<CBPModelElementFactory*>(p) != nullptr; },
      [](IUnknown* p) { return dynamic_cast<CBPModelPathFactory*>(p) != nullptr; },
      [](IUnknown* p) { return dynamic_cast<CZnResourceFactory*>(p) != nullptr; },
  };
  static_assert(std::size(isRow) == std::size(kFactoryRows));
  for (size_t i = 0; i < std::size(kFactoryRows); ++i) {
    const FactoryRow& row = kFactoryRows[i];
    SCOPED_TRACE(row.name);
    CComPtr<IBaseFactory> factory = LinkFactory(row.factoryClass);
    ASSERT_TRUE(factory);
    CComPtr<IUnknown> identity;
    // The casts start from the object's IUnknown, the pointer that stands for the object as a
    // whole, and not from the interface that the getter happened to return.
    ASSERT_EQ(factory->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_TRUE(isRow[i](identity));
    EXPECT_NE(dynamic_cast<CBaseFactory*>(identity.p), nullptr);
    rowtest::ExpectBoundFactory(identity, row.typeCode, row.table);
  }
}

// The counterpart of the unbound test above: the same call succeeds once it is given a connected
// link, and it binds both the factory and its owner.
TEST_F(InternalRowsLinkTest, InitializeAsChildFactoryBindsEveryRowToTheParentOverTheLink) {
  for (const FactoryRow& row : kFactoryRows) {
    SCOPED_TRACE(row.name);
    // A fresh factory per row, so giving it an owner does not change the one that the link's
    // getter hands out.
    CComPtr<IUnknown> made = rowtest::MakeBuiltFactory(row.factoryClass);
    ASSERT_TRUE(made);
    CComPtr<IBaseFactoryInternal> internal;
    ASSERT_EQ(made->QueryInterface(KxIidOf<IBaseFactoryInternal>(), reinterpret_cast<void**>(&internal)), S_OK);
    _variant_t parentKey(u"DOMAIN:DEFAULT~PROJECT:Demo~TYPE:BUG~ID:5");
    // The arguments are the owner's type code 2, its key as text, the mark that the owner is new,
    // and the link. The checks below find the first three again in the factory, with the key text
    // unchanged.
    ASSERT_EQ(internal->InitializeAsChildFactory(2, parentKey, VARIANT_TRUE, ServerLink()), S_OK)
        << KxToUtf8(kxtest::TakeErrorDescription());
    rowtest::ExpectBoundFactory(made, row.typeCode, row.table);
    CBaseFactory* part = rowtest::FactoryPart(made);
    EXPECT_EQ(part->OwnerKey().code, 2);
    EXPECT_EQ(std::u16string(part->OwnerKey().id.GetString()), u"DOMAIN:DEFAULT~PROJECT:Demo~TYPE:BUG~ID:5");
    EXPECT_TRUE(part->OwnerVirtual()) << "the owner is new";
  }
}

TEST_F(InternalRowsLinkTest, WithoutItsDataCreatorItemAnswersNotAvailableAndCachesNothing) {
  // The expected text names the data class that the row misses, so each row's message can be told
  // from the others.
  const struct {
    KxFactoryClass factoryClass;
    const WCHAR* table;
    std::u16string error;
  } cases[] = {{KxFactoryClass::kMilestone, u"KESSA_MILESTONES", u"CKxMilestoneBase is not available."},
               {KxFactoryClass::kTarnEnvironment, u"ENVIRONMENTS", u"CKxBaseTarnEnvironment is not available."},
               {KxFactoryClass::kZnResource, u"RESOURCES", u"CZnResourceBase is not available."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.error));
    CComPtr<IBaseFactory> factory = LinkFactory(c.factoryClass);
    ASSERT_TRUE(factory);
    rowtest::ExpectItemNotAvailable(factory, c.error);
    // A failed Item must not leave a half-made entity in the project's cache, where a later call
    // for the same key could find it.
    EXPECT_EQ(TakeCachedCount(c.table), 0u);
  }
}

TEST_F(InternalRowsLinkTest, WithATestDataCreatorItemIsAnEntityOfTheRowWithTheTablesTypeCode) {
  // Replaces the empty creators of SetUp with one simple data class for three type codes. The
  // entity class must therefore come from the factory's row and not from the data object.
  Global::RegisterEntityDataCreator(77, &KxNewEntityData<kxtest::SimpleKeyEntityData>);
  Global::RegisterEntityDataCreator(107, &KxNewEntityData<kxtest::SimpleKeyEntityData>);
  Global::RegisterEntityDataCreator(53, &KxNewEntityData<kxtest::SimpleKeyEntityData>);
  const struct {
    KxFactoryClass factoryClass;
    LONG typeCode;
    bool (*isRow)(IUnknown*);
  } cases[] = {
      {KxFactoryClass::kMilestone, 77, [](IUnknown* p) { return dynamic_cast<CMilestone*>(p) != nullptr; }},
      {KxFactoryClass::kTarnEnvironment, 107,
       [](IUnknown* p) { return dynamic_cast<CTarnEnvironment*>(p) != nullptr; }},
      {KxFactoryClass::kZnResource, 53, [](IUnknown* p) { return dynamic_cast<CZnResource*>(p) != nullptr; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typeCode);
    CComPtr<IBaseFactory> factory = LinkFactory(c.factoryClass);
    ASSERT_TRUE(factory);
    CComPtr<IDispatch> item;
    ASSERT_EQ(factory->get_Item(_variant_t(5L), &item), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    CComPtr<IUnknown> identity;
    ASSERT_EQ(item->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_TRUE(c.isRow(identity));
    // Reached by dynamic_cast because QueryInterface does not answer _IBaseFieldInternal2, as the
    // entity rows above state. The pointer holds no reference and is good only as long as identity
    // is.
    auto* internal = dynamic_cast<_IBaseFieldInternal2*>(identity.p);
    ASSERT_NE(internal, nullptr);
    LONG type = 0;
    ASSERT_EQ(internal->get_ObjectType(&type), S_OK);
    EXPECT_EQ(type, c.typeCode);
  }
}

// A bound resource asks its project whether it can only be viewed: not under version control.
TEST_F(InternalRowsLinkTest, ABoundResourceIsNotViewOnlyOutsideVersionControl) {
  // Without a data object get_IsViewOnly would answer E_UNEXPECTED, as the unbound test shows.
  Global::RegisterEntityDataCreator(53, &KxNewEntityData<kxtest::SimpleKeyEntityData>);
  CComPtr<IBaseFactory> factory = LinkFactory(KxFactoryClass::kZnResource);
  ASSERT_TRUE(factory);
  CComPtr<IDispatch> item;
  ASSERT_EQ(factory->get_Item(_variant_t(5L), &item), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  CComPtr<IVersionedEntity> versioned;
  ASSERT_EQ(item->QueryInterface(KxIidOf<IVersionedEntity>(), reinterpret_cast<void**>(&versioned)), S_OK);
  // Starts as true, so that the false expected below proves the call wrote its answer.
  VARIANT_BOOL viewOnly = VARIANT_TRUE;
  // The negative answer is given twice, as S_FALSE and in the result. S_FALSE is a success code,
  // so a check with SUCCEEDED or FAILED alone does not reveal it.
  EXPECT_EQ(versioned->get_IsViewOnly(&viewOnly), S_FALSE);
  EXPECT_EQ(viewOnly, VARIANT_FALSE);
}

// The test factory's list reply carries a milestone record: the link's milestone factory (the
// real row) reads it, so its fields are in the project's data cache under the milestone's key.
TEST_F(InternalRowsLinkTest, AMilestoneRecordInAnotherFactorysListReplyIsCachedThroughTheMilestoneRow) {
  // The inner record is written to text first and carried as the value of FIELDS. ID and
  // TABLE_NAME beside it tell whose record it is.
  const std::string milestone =
      kxtest::WriteFieldRecord({{"ID", "44"},
                                {"TABLE_NAME", "KESSA_MILESTONES"},
                                {"FIELDS", kxtest::WriteFieldRecord({{"MS_ID", "44"}, {"MS_NAME", "forty-four"}})}});
  // The reply is two records one after the other: the test factory's own row with ID 1, then the
  // milestone. Enqueue has to come before the QueryIds call that uses the reply up.
  Server().Enqueue("GetSimpleKeyEntity", kxtest::TextAnswer(kxtest::WriteFieldRecord({{"ID", "1"}}) + milestone));
  _variant_t ids;
  ASSERT_EQ(factory_->QueryIds(CBstr(u""), &ids, nullptr, nullptr, nullptr), S_OK);

  CComPtr<IBaseFactory> milestones = LinkFactory(KxFactoryClass::kMilestone);
  ASSERT_TRUE(milestones);
  // The temporary smart pointer is gone at the end of this statement; milestones keeps the object
  // alive for the uses of data below.
  auto* data = dynamic_cast<CMilestoneFactory*>(CComPtr<IUnknown>(milestones).p);
  ASSERT_NE(data, nullptr);
  CBstr key;
  // The key comes from the factory itself, so the lookup uses the form under which the row stored
  // the record, and the test need not spell it out.
  ASSERT_EQ(data->IdToKey(_variant_t(static_cast<LONG>(44)), key), S_OK);
  CBstr cached;
  ASSERT_EQ(project_->GetCachedData(CBstr(u"KESSA_MILESTONES"), key, cached), 0) << "the record is cached";
  // Looks just for the milestone's name, so the test does not depend on how the cached text is
  // laid out.
  EXPECT_NE(std::u16string(cached.GetString()).find(u"forty-four"), std::u16string::npos);
  // The one request is that of QueryIds. A second would mean that the milestone had been fetched
  // instead of read from the reply.
  EXPECT_EQ(Fetches(), 1u) << "the milestone factory asked the server nothing";
}

// Without the milestone row (its creator removed) the same reply leaves nothing in the cache.
TEST_F(InternalRowsLinkTest, WithoutTheMilestoneRowTheRecordIsNotCached) {
  // Destroyed at the end of the test body and so before TearDown, which removes the installed
  // classes.
  kxtest::SeamGuard removed(&Global::RegisterFactoryCreator, KxFactoryClass::kMilestone, nullptr);
  const std::string milestone =
      kxtest::WriteFieldRecord({{"ID", "44"},
                                {"TABLE_NAME", "KESSA_MILESTONES"},
                                {"FIELDS", kxtest::WriteFieldRecord({{"MS_ID", "44"}, {"MS_NAME", "forty-four"}})}});
  Server().Enqueue("GetSimpleKeyEntity", kxtest::TextAnswer(kxtest::WriteFieldRecord({{"ID", "1"}}) + milestone));
  _variant_t ids;
  ASSERT_EQ(factory_->QueryIds(CBstr(u""), &ids, nullptr, nullptr, nullptr), S_OK);
  // The key the row would cache it under, from a milestone factory bound here.
  CComPtr<IUnknown> made = MakeBuiltFactory(KxFactoryClass::kMilestone);
  ASSERT_TRUE(made);
  CComPtr<IKxFactoryLinkBinding> binding;
  // Bound by hand: the link's own milestone factory cannot be used here, since its creator was
  // taken away, while MakeBuiltFactory takes the class from the module's list.
  ASSERT_EQ(made->QueryInterface(KxIidOf<IKxFactoryLinkBinding>(), reinterpret_cast<void**>(&binding)), S_OK);
  ASSERT_EQ(binding->BindToLink(ServerLink()), S_OK);
  CBstr key;
  ASSERT_EQ(dynamic_cast<CBaseFactory*>(made.p)->IdToKey(_variant_t(static_cast<LONG>(44)), key), S_OK);
  CBstr cached;
  // The cache answers 0 when it has the record, as in the test before, so here any other value is
  // right.
  EXPECT_NE(project_->GetCachedData(CBstr(u"KESSA_MILESTONES"), key, cached), 0);
}

TEST_F(InternalRowsLinkTest, TheOwnerParentFactoryOfTheMilestoneTableIsTheLinksMilestoneFactory) {
  // Installs the maker that answers with the link's own factories; the call below goes through
  // this seam.
  seams_.Install(&Global::SetOwnerParentFactoryMaker, &Global::LinkOwnerParentFactory);
  CComPtr<IBaseFactory> parent;
  ASSERT_EQ(Global::MakeOwnerParentFactory(u"KESSA_MILESTONES", ServerLink(), &parent), S_OK)
      << KxToUtf8(kxtest::TakeErrorDescription());
  CComPtr<IBaseFactory> milestones = LinkFactory(KxFactoryClass::kMilestone);
  ASSERT_TRUE(milestones);
  // Compares COM identities: the parent has to be the very object that the link's getter returns,
  // not merely another factory of the same class.
  EXPECT_TRUE(CComPtr<IUnknown>(parent).IsEqualObject(milestones));
  EXPECT_NE(dynamic_cast<CMilestoneFactory*>(CComPtr<IUnknown>(parent).p), nullptr);
}

}  // namespace
