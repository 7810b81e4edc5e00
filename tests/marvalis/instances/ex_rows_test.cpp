// The factory rows on the Ex level (tests, components, releases, libraries, baseline roots,
// entity-related items): per row, its table and type code, what it answers, its late-bound order and
// error information, the module lock; and over the logged-in link the factories the link's
// getters make, with the members their layers leave open; the owner context of the factories of
// entity-related items.
#include "instances/ex_rows.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base_factory_fixture.h"
#include "connection/factory_class_install.h"
#include "connection/factory_getters.h"
#include "connection/factory_internal.h"
#include "connection/factory_slot_table.h"
#include "instances/eri_internal.h"
#include "kx/com/combstr.h"
#include "kx/com/module_lock.h"
#include "kx/errorinfo.h"
#include "kx_marvalis_testlab_factory_list.h"
#include "kx_marvalis_testplan_factory_list.h"
#include "metadata/builtin_object_types.h"
#include "module/built_factory_classes.h"
#include "row_conformance.h"
#include "runtime/errors/gen_exception.h"
#include "support/error_text.h"
#include "support/marvalis/built_factory.h"
#include "support/marvalis/class_conformance.h"
#include "support/marvalis/framework_fakes.h"
#include "support/seam_guard.h"
#include "testplan/test_factory.h"

namespace {

using kxtest::NamedIid;

// The test factory is the test plan folder's row, listed by that folder; the others are the rows'.
CComPtr<IUnknown> MakeBuiltFactory(KxFactoryClass factoryClass) {
  if (factoryClass == KxFactoryClass::kTest) return kxtest::MakeListedFactory(Global::TestPlanBuiltClasses(), factoryClass);
  if (factoryClass == KxFactoryClass::kTestSet) return kxtest::MakeListedFactory(Global::TestLabBuiltClasses(), factoryClass);
  return rowtest::MakeBuiltFactory(factoryClass);
}
template <KxFactoryClass kClass>
CComPtr<IUnknown> MakeBuiltFactory() {
  return MakeBuiltFactory(kClass);
}

// The interfaces every Ex row is asked for, after its own interfaces.
const std::vector<NamedIid>& ExCandidates() {
  static const std::vector<NamedIid> list = rowtest::Joined(rowtest::FactoryLevelCandidates(), {
      KX_NAMED_IID(ISupportHierarchicalFilter),
      KX_NAMED_IID(ISupportTransientFieldsFactory),
      KX_NAMED_IID(ISupportEntityTypes),
      KX_NAMED_IID(IContainsSupportAssetRelations),
      KX_NAMED_IID(ITestFactoryInternal),
      KX_NAMED_IID(IBaseERIInternal),
      KX_NAMED_IID(IMarshal),
  });
  return list;
}

std::vector<std::string> Joined(std::vector<std::string> list, const std::vector<std::string>& more) {
  list.insert(list.end(), more.begin(), more.end());
  return list;
}

struct ExFactoryRow {
  const char* name;
  CComPtr<IUnknown> (*make)();
  bool listed;  // a row of the rows' list of built classes: the link's getter makes it (the test factory is the
                // test plan folder's)
  KxFactoryClass factoryClass;
  const char16_t* table;
  LONG typeCode;
  std::vector<NamedIid> own;           // the default interface first, then its older versions
  std::vector<std::string> answered;   // in the candidates' order, the own ones included
  std::vector<std::string> lateBound;  // in registration order
  std::vector<std::string> errorInfo;  // in the candidates' order
  bool internalFace;                   // answers IBaseFactoryInternal through the internal part
  std::vector<std::string> (*order)(const std::vector<NamedIid>&);
};

// What every Ex row answers of the root level and the Ex level.
const std::vector<std::string> kExStandard = {
    "IBaseFactoryEx",     "IBaseFactory",       "IBaseFactory2",        "IBaseFactory3",         "ISupportCopyPaste",
    "ISupportCopyPaste2", "ISupportCopyPaste3", "ISupportCopyPaste4",   "IBaseFactoryInternal2", "IDispatch",
    "_IBaseFactory",      "ISupportErrorInfo",  "_ISupportGetAncestors"};
// The Ex level's error-information list besides the own interface.
const std::vector<std::string> kExErrorInfo = {
    "IBaseFactoryEx",     "IBaseFactory",       "IBaseFactory2", "IBaseFactory3",    "ISupportCopyPaste",
    "ISupportCopyPaste2", "ISupportCopyPaste3", "_IBaseFactory", "IMailableFactory", "_IFactorySupportBatchLock"};
const std::vector<std::string> kRegistered = {"IBaseFactory3", "ISupportEntitySubtypes", "ISupportCopyPaste4"};

std::vector<std::string> LateBoundOf(const char* own, const std::vector<std::string>& further) {
  return Joined(Joined({own}, kRegistered), further);
}

// A searchable, mailable row answering IBaseFactoryInternal (release folders, libraries, baseline
// roots).
ExFactoryRow InternalRow(const char* name, CComPtr<IUnknown> (*make)(), bool listed, KxFactoryClass factoryClass,
                         const char16_t* table, LONG typeCode, NamedIid own,
                         std::vector<std::string> (*order)(const std::vector<NamedIid>&)) {
  return {name,
          make,
          listed,
          factoryClass,
          table,
          typeCode,
          {own},
          Joined(Joined({own.name}, kExStandard), {"IBaseFactoryInternal", "IMailableFactory", "ISearchableFactory"}),
          LateBoundOf(own.name, {"ISearchableFactory", "IMailableFactory"}),
          Joined({own.name}, kExErrorInfo),
          true,
          order};
}

// A factory of entity-related items: searchable, with the owner context, and an error-information
// list of its own.
ExFactoryRow EriRow(const char* name, CComPtr<IUnknown> (*make)(), KxFactoryClass factoryClass, const char16_t* table,
                    LONG typeCode, NamedIid own, std::vector<std::string> (*order)(const std::vector<NamedIid>&)) {
  return {name,
          make,
          true,
          factoryClass,
          table,
          typeCode,
          {own},
          Joined(Joined({own.name}, kExStandard), {"ISearchableFactory", "IBaseERIInternal"}),
          LateBoundOf(own.name, {"ISearchableFactory"}),
          {own.name, "IBaseFactoryEx", "IBaseFactory", "_IBaseFactory", "IMailableFactory", "ISearchableFactory"},
          false,
          order};
}

const std::vector<ExFactoryRow>& ExRowTable() {
  static const std::vector<ExFactoryRow> rows = {
      {"CTestFactory",
       &MakeBuiltFactory<KxFactoryClass::kTest>,
       false,
       KxFactoryClass::kTest,
       u"TEST",
       10,
       {KX_NAMED_IID(ITestFactory2), KX_NAMED_IID(ITestFactory)},
       Joined({"ITestFactory2", "ITestFactory"},
              Joined(kExStandard, {"IBaseFactoryInternal", "IMailableFactory", "ISupportEntitySubtypes",
                                   "_ISupportGetChildrenLists", "_IFactorySupportBatchLock", "ISearchableFactory",
                                   "IVersionedEntitiesFactory", "IAlertableEntityFactory", "IKxBaseFactoryServices",
                                   "ITestFactoryInternal"})),
       LateBoundOf("ITestFactory2", {"ISearchableFactory", "IVersionedEntitiesFactory", "IMailableFactory"}),
       Joined({"ITestFactory2", "ITestFactory"}, kExErrorInfo),
       true,
       &kxtest::LateBoundOrder<CTestFactory>},
      // Its interface derives from IBaseFactory alone; no ancestors, no ISupportCopyPaste4 by QueryInterface.
      {"CComponentFactory",
       &MakeBuiltFactory<KxFactoryClass::kComponent>,
       true,
       KxFactoryClass::kComponent,
       u"COMPONENT",
       19,
       {KX_NAMED_IID(IComponentFactory3), KX_NAMED_IID(IComponentFactory2), KX_NAMED_IID(IComponentFactory)},
       {"IComponentFactory3", "IComponentFactory2", "IComponentFactory", "IBaseFactory", "IBaseFactory2",
        "IBaseFactory3", "ISupportCopyPaste", "ISupportCopyPaste2", "ISupportCopyPaste3", "IBaseFactoryInternal2",
        "IDispatch", "_IBaseFactory", "ISupportErrorInfo", "IBaseFactoryInternal", "ISupportEntitySubtypes",
        "ISearchableFactory", "IVersionedEntitiesFactory"},
       LateBoundOf("IComponentFactory3", {"ISearchableFactory", "IVersionedEntitiesFactory"}),
       {"IComponentFactory3", "IComponentFactory2", "IComponentFactory", "IBaseFactory", "ISupportCopyPaste",
        "ISupportCopyPaste2", "ISupportCopyPaste3", "IBaseFactoryInternal2", "IBaseFactoryInternal",
        "ISupportEntitySubtypes", "ISearchableFactory", "IVersionedEntitiesFactory"},
       true,
       &kxtest::LateBoundOrder<CComponentFactory>},
      {"CComponentFolderFactory",
       &MakeBuiltFactory<KxFactoryClass::kComponentFolder>,
       true,
       KxFactoryClass::kComponentFolder,
       u"COMPONENT_FOLDER",
       20,
       {KX_NAMED_IID(IComponentFolderFactory)},
       {"IComponentFolderFactory", "IBaseFactory", "IBaseFactory2", "IBaseFactory3", "ISupportCopyPaste",
        "ISupportCopyPaste2", "ISupportCopyPaste3", "IBaseFactoryInternal2", "IDispatch", "_IBaseFactory",
        "ISupportErrorInfo", "_ISupportGetAncestors", "ISupportHierarchicalFilter", "IContainsSupportAssetRelations"},
       LateBoundOf("IComponentFolderFactory", {"IContainsSupportAssetRelations", "ISupportHierarchicalFilter"}),
       Joined({"IComponentFolderFactory"}, kExErrorInfo),
       false,
       &kxtest::LateBoundOrder<CComponentFolderFactory>},
      {"CCycleFactory",
       &MakeBuiltFactory<KxFactoryClass::kCycle>,
       true,
       KxFactoryClass::kCycle,
       u"RELEASE_CYCLES",
       38,
       {KX_NAMED_IID(ICycleFactory)},
       Joined(Joined({"ICycleFactory"}, kExStandard), {"IMailableFactory", "ISearchableFactory"}),
       LateBoundOf("ICycleFactory", {"ISearchableFactory", "IMailableFactory"}),
       Joined({"ICycleFactory"}, kExErrorInfo),
       false,
       &kxtest::LateBoundOrder<CCycleFactory>},
      {"CReleaseFactory",
       &MakeBuiltFactory<KxFactoryClass::kRelease>,
       true,
       KxFactoryClass::kRelease,
       u"RELEASES",
       37,
       {KX_NAMED_IID(IReleaseFactory2), KX_NAMED_IID(IReleaseFactory)},
       Joined(Joined({"IReleaseFactory2", "IReleaseFactory"}, kExStandard), {"IMailableFactory", "ISearchableFactory"}),
       LateBoundOf("IReleaseFactory2", {"ISearchableFactory", "IMailableFactory"}),
       Joined({"IReleaseFactory2"}, kExErrorInfo),
       false,
       &kxtest::LateBoundOrder<CReleaseFactory>},
      InternalRow("CReleaseFolderFactory", &MakeBuiltFactory<KxFactoryClass::kReleaseFolder>, true,
                  KxFactoryClass::kReleaseFolder, u"RELEASE_FOLDERS", 36, KX_NAMED_IID(IReleaseFolderFactory),
                  &kxtest::LateBoundOrder<CReleaseFolderFactory>),
      InternalRow("CLibraryFactory", &MakeBuiltFactory<KxFactoryClass::kLibrary>, true, KxFactoryClass::kLibrary,
                  u"LIBRARIES", 40, KX_NAMED_IID(ILibraryFactory), &kxtest::LateBoundOrder<CLibraryFactory>),
      InternalRow("CLibraryFolderFactory", &MakeBuiltFactory<KxFactoryClass::kLibraryFolder>, true,
                  KxFactoryClass::kLibraryFolder, u"LIBRARY_FOLDERS", 39, KX_NAMED_IID(ILibraryFolderFactory),
                  &kxtest::LateBoundOrder<CLibraryFolderFactory>),
      // No row of the factory classes: made by class.
      InternalRow("CLibraryPartFactory", &kxtest::MakeClassObject<CLibraryPartFactory>, false, KxFactoryClass::kBug,
                  u"LIBRARY_PARTS_DEFS", 41, KX_NAMED_IID(ILibraryPartFactory),
                  &kxtest::LateBoundOrder<CLibraryPartFactory>),
      InternalRow("CBaselineRootFactory", &kxtest::MakeClassObject<CBaselineRootFactory>, false, KxFactoryClass::kBug,
                  u"BASELINE_ROOTS", 97, KX_NAMED_IID(IBaselineRootFactory),
                  &kxtest::LateBoundOrder<CBaselineRootFactory>),
      EriRow("CAssetRelationFactory", &MakeBuiltFactory<KxFactoryClass::kAssetRelation>, KxFactoryClass::kAssetRelation,
             u"ASSET_RELATIONS", 64, KX_NAMED_IID(IAssetRelationFactory),
             &kxtest::LateBoundOrder<CAssetRelationFactory>),
      EriRow("CAssetRepositoryItemFactory", &MakeBuiltFactory<KxFactoryClass::kAssetRepositoryItem>,
             KxFactoryClass::kAssetRepositoryItem, u"ASSET_REPOSITORY_ITEMS", 66,
             KX_NAMED_IID(IAssetRepositoryItemFactory), &kxtest::LateBoundOrder<CAssetRepositoryItemFactory>),
      EriRow("CUserAssetFactory", &MakeBuiltFactory<KxFactoryClass::kUserAsset>, KxFactoryClass::kUserAsset, u"USER_ASSETS",
             65, KX_NAMED_IID(IUserAssetFactory), &kxtest::LateBoundOrder<CUserAssetFactory>),
  };
  return rows;
}

std::vector<NamedIid> CandidatesOf(const ExFactoryRow& row) {
  std::vector<NamedIid> list = row.own;
  list.insert(list.end(), ExCandidates().begin(), ExCandidates().end());
  return list;
}

void PrintTo(const ExFactoryRow& row, std::ostream* out) { *out << row.name; }

class ExFactoryRows : public ::testing::TestWithParam<ExFactoryRow> {};

TEST_P(ExFactoryRows, BeforeBindingItHoldsTheTableAndTypeCodeOfItsRow) {
  const ExFactoryRow& row = GetParam();
  CComPtr<IUnknown> made = row.make();
  ASSERT_TRUE(made) << row.name << " is made";
  EXPECT_NE(dynamic_cast<CBaseFactory*>(made.p), nullptr);
  // Not on an owned level: no owner text.
  rowtest::ExpectUnboundFactory(made, row.typeCode, row.table, u"");
  // The object-type registry's row of the type names the same table.
  const BuiltinObjectTypeRow* type = nullptr;
  for (const BuiltinObjectTypeRow& candidate : Global::BuiltinObjectTypes())
    if (candidate.code == row.typeCode) type = &candidate;
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(std::u16string(type->table), row.table);
  if (row.listed) rowtest::ExpectClassRow(Global::FactorySlotRow(row.factoryClass), row.typeCode, row.table);
}

TEST_P(ExFactoryRows, ItAnswersItsInterfacesRegistersItsPartsInOrderAndListsItsErrorInformation) {
  const ExFactoryRow& row = GetParam();
  CComPtr<IUnknown> made = row.make();
  ASSERT_TRUE(made);
  const std::vector<NamedIid> candidates = CandidatesOf(row);
  EXPECT_EQ(kxtest::AnsweredOf(made, candidates), row.answered);
  EXPECT_EQ(row.order(candidates), row.lateBound);
  EXPECT_EQ(kxtest::ErrorInfoOf(made, candidates), row.errorInfo);
  // Each registered part's names at its position; the default member is Item.
  const struct {
    const char16_t* name;
    int position;
  } names[] = {{u"Item", 0}, {u"GroupingManager", 1}, {u"Subtypes", 2}, {u"PasteToCurrentProject", 3}};
  for (const auto& n : names) EXPECT_EQ(kxtest::LateBoundPosition(made, n.name), n.position) << KxToUtf8(n.name);
  rowtest::ExpectItemIsDispidZero(made);
}

// The internal face, where a row has it, binds the factory as a child through the factory's own
// binding, which needs a connected link.
TEST_P(ExFactoryRows, ItsInternalFaceBindsAsChildThroughTheFactorysOwnBinding) {
  const ExFactoryRow& row = GetParam();
  CComPtr<IUnknown> made = row.make();
  ASSERT_TRUE(made);
  CComPtr<IBaseFactoryInternal> internal;
  const HRESULT hr = made->QueryInterface(KxIidOf<IBaseFactoryInternal>(), reinterpret_cast<void**>(&internal));
  if (!row.internalFace) {
    EXPECT_EQ(hr, E_NOINTERFACE);
    EXPECT_FALSE(internal);
    return;
  }
  ASSERT_EQ(hr, S_OK);
  _variant_t parent(5L);
  EXPECT_EQ(internal->InitializeAsChildFactory(77, parent, VARIANT_FALSE, CRemApiLinkXPtr()),
            static_cast<HRESULT>(0x800403FDu));  // 1021
  EXPECT_TRUE(rowtest::FactoryPart(made)->ProjectData().IsNull());
}

INSTANTIATE_TEST_SUITE_P(Ex, ExFactoryRows, ::testing::ValuesIn(ExRowTable()),
                         [](const ::testing::TestParamInfo<ExFactoryRow>& info) {
                           return std::string(info.param.name);
                         });

// The table of which factories answer the subtypes, the children lists and the batch lock; every
// one registers ISupportEntitySubtypes third.
TEST(ExRowsTest, TheSubtypesChildrenListsAndBatchLockAnswersFollowTheClassTable) {
  const struct {
    KxFactoryClass factoryClass;
    bool subtypes, childrenLists, batchLock;
  } cases[] = {{KxFactoryClass::kTest, true, true, true}};
  for (const auto& c : cases) {
    CComPtr<IUnknown> made = MakeBuiltFactory(c.factoryClass);
    ASSERT_TRUE(made);
    const auto answers = [&](REFIID iid) { return kxtest::AskInterface(made, iid) == S_OK; };
    EXPECT_EQ(answers(KxIidOf<ISupportEntitySubtypes>()), c.subtypes);
    EXPECT_EQ(answers(KxIidOf<_ISupportGetChildrenLists>()), c.childrenLists);
    EXPECT_EQ(answers(KxIidOf<_IFactorySupportBatchLock>()), c.batchLock);
    EXPECT_EQ(kxtest::LateBoundPosition(made, u"Subtypes"), 2) << "registered third, answered or not";
  }
}

// The shared members a row answers are those its coclass names in shared(...); the others say
// they are not available. The batch lock is every factory's.
TEST(ExRowsTest, TheSharedMembersFollowTheCoclasses) {
  CComPtr<IUnknown> component = MakeBuiltFactory(KxFactoryClass::kComponent);
  ASSERT_TRUE(component);

  CComPtr<IVersionedEntitiesFactory> versioned;
  ASSERT_EQ(component->QueryInterface(KxIidOf<IVersionedEntitiesFactory>(), reinterpret_cast<void**>(&versioned)),
            S_OK);
  IDispatch* const marker = reinterpret_cast<IDispatch*>(0x10);
  IDispatch* item = marker;
  EXPECT_EQ(versioned->ViewVersion(_variant_t(4L), 2, &item), E_NOTIMPL);
  EXPECT_EQ(item, marker);
  EXPECT_EQ(versioned->UndoCheckOutEntities(kxtest::MakeFake<fakes::List>()), E_NOTIMPL);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The undo check-out is not available.");
}

// The component factories refuse what their class table names after "not", leaving the out
// pointer null; ISupportCopyPaste4 stays reachable by name.
TEST(ExRowsTest, TheComponentFactoriesRefuseTheStandardEntriesTheirTableExcludes) {
  const struct {
    KxFactoryClass factoryClass;
    bool ancestors;
  } cases[] = {{KxFactoryClass::kComponent, false}, {KxFactoryClass::kComponentFolder, true}};
  for (const auto& c : cases) {
    CComPtr<IUnknown> made = MakeBuiltFactory(c.factoryClass);
    ASSERT_TRUE(made);
    EXPECT_EQ(kxtest::AskInterface(made, KxIidOf<IBaseFactoryEx>()), E_NOINTERFACE);
    EXPECT_EQ(kxtest::AskInterface(made, KxIidOf<ISupportCopyPaste4>()), E_NOINTERFACE);
    EXPECT_EQ(kxtest::AskInterface(made, KxIidOf<_ISupportGetAncestors>()), c.ancestors ? S_OK : E_NOINTERFACE);
    EXPECT_EQ(kxtest::AskInterface(made, KxIidOf<ISupportCopyPaste3>()), S_OK);
    EXPECT_EQ(kxtest::LateBoundPosition(made, u"PasteToCurrentProject"), 3);
  }
}

// The children lists' per-class values: the parent-key column, and the kind of child factory (bound
// to the owner by the factory's own binding, which needs a connected link; of the parent's
// extensible kind; none). Rows of every level, as the module's list makes them.
TEST(ExRowsTest, TheRowsNameTheirParentKeyAndTheirKindOfChildFactory) {
  const struct {
    const char* name;
    KxFactoryClass factoryClass;
    std::u16string field;  // "!" : the field is asked of the extension, which is missing
    HRESULT child;
  } cases[] = {
      {"tests", KxFactoryClass::kTest, u"TS_SUBJECT", KX_HR(0x800403FDu)},
      {"test folders", KxFactoryClass::kTestFolder, u"AL_FATHER_ID", KX_HR(0x800403FDu)},
      {"test-lab folders", KxFactoryClass::kTestLabFolder, u"CF_FATHER_ID", KX_HR(0x800403FDu)},
      {"test sets", KxFactoryClass::kTestSet, u"CY_FOLDER_ID", KX_HR(0x800403FDu)},
      {"components", KxFactoryClass::kComponent, u"", E_NOTIMPL},
      {"an extended factory", KxFactoryClass::kApplicationEntity, u"!", KX_HR(0x800403FDu)},
      {"a generic stub", KxFactoryClass::kGenericStub, u"!", KX_HR(0x800403FDu)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CComPtr<IUnknown> made = MakeBuiltFactory(c.factoryClass);
    ASSERT_TRUE(made);
    CBaseFactory* part = rowtest::FactoryPart(made);
    ASSERT_NE(part, nullptr);
    if (c.field == u"!") {
      EXPECT_THROW(part->GetOwnerIdFieldName(), CGenException);
    } else {
      EXPECT_EQ(std::u16string(part->GetOwnerIdFieldName().GetString()), c.field);
    }
    _variant_t key(u"KEY");
    EXPECT_EQ(part->InitializeChildFactory(nullptr, 7, key, false, CRemApiLinkXPtr()), c.child);
    kxtest::TakeErrorDescription();
    EXPECT_TRUE(part->ProjectData().IsNull());
  }
}

TEST(ExRowsTest, MakingAndReleasingOneFactoryOfEveryRowLeavesTheModuleLockAsItWas) {
  rowtest::ExpectMakingAndReleasingEveryRowLeavesTheLock(ExRowTable());
}

// The owner context of the factories of entity-related items: no owner until it is set, the
// owner's table a new copy each time, null while it is empty.
TEST(ExRowsTest, AnEntityRelatedItemsFactoryHoldsItsOwnerContext) {
  for (KxFactoryClass factoryClass :
       {KxFactoryClass::kAssetRelation, KxFactoryClass::kAssetRepositoryItem, KxFactoryClass::kUserAsset}) {
    CComPtr<IUnknown> made = MakeBuiltFactory(factoryClass);
    ASSERT_TRUE(made);
    CComPtr<IBaseERIInternal> owner;
    ASSERT_EQ(made->QueryInterface(KxIidOf<IBaseERIInternal>(), reinterpret_cast<void**>(&owner)), S_OK);
    EXPECT_EQ(kxtest::LateBoundPosition(made, u"OwnerId"), -1) << "not reached by name";
    LONG id = 0;
    ASSERT_EQ(owner->get_OwnerId(&id), S_OK);
    EXPECT_EQ(id, -1);
    BSTR table = reinterpret_cast<BSTR>(1);
    ASSERT_EQ(owner->get_OwnerType(&table), S_OK);
    EXPECT_EQ(table, nullptr) << "no owner table";

    ASSERT_EQ(owner->put_OwnerId(42), S_OK);
    CBstr test(u"TEST");
    BSTR given = test.AllocSysString();
    ASSERT_EQ(owner->put_OwnerType(given), S_OK);
    SysFreeString(given);
    ASSERT_EQ(owner->get_OwnerId(&id), S_OK);
    EXPECT_EQ(id, 42);
    BSTR first = nullptr, second = nullptr;
    ASSERT_EQ(owner->get_OwnerType(&first), S_OK);
    ASSERT_EQ(owner->get_OwnerType(&second), S_OK);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::u16string(first), u"TEST");
    EXPECT_NE(first, second) << "a new copy each time";
    SysFreeString(first);
    SysFreeString(second);

    ASSERT_EQ(owner->put_OwnerType(nullptr), S_OK);
    ASSERT_EQ(owner->get_OwnerType(&table), S_OK);
    EXPECT_EQ(table, nullptr) << "a null table is the empty one";
    EXPECT_EQ(owner->get_OwnerId(nullptr), E_POINTER);
    EXPECT_EQ(owner->get_OwnerType(nullptr), E_POINTER);
  }
}

// ---- over the logged-in link ----

// The rows' creators installed from the module's list while the test runs.
class ExRowsLinkTest : public factorytest::FactoryTest {
 protected:
  void SetUp() override {
    FactoryTest::SetUp();
    if (HasFatalFailure()) return;
    std::vector<KxFactoryClass> classes;
    for (const ExFactoryRow& row : ExRowTable()) {
      if (row.listed) classes.push_back(row.factoryClass);
    }
    rows_ = rowtest::BuiltEntriesOf(classes);
    ASSERT_EQ(rows_.size(), 10u) << "the module's list has every listed row";
    ASSERT_EQ(rowtest::InstallBuiltEntries(seams_, rows_), S_OK);
  }
  void TearDown() override {
    ServerLink().ReleaseFactoryCache();
    Global::RemoveFactoryClasses(rows_);
    FactoryTest::TearDown();
  }

  std::vector<KxBuiltFactoryClass> rows_;
  kxtest::SeamGuards seams_;
};

TEST_F(ExRowsLinkTest, TheLinksGetterOfEveryListedRowAnswersABoundFactoryOfItsRow) {
  const std::function<bool(IUnknown*)> isRow[] = {
      [](IUnknown* p) { return dynamic_cast<CComponentFactory*>(p) != nullptr; },
      [](IUnknown* p) { return dynamic_cast<CComponentFolderFactory*>(p) != nullptr; },
      [](IUnknown* p) { return dynamic_cast<CCycleFactory*>(p) != nullptr; },
      [](IUnknown* p) { return dynamic_cast<CReleaseFactory*>(p) != nullptr; },
      [](IUnknown* p) { return dynamic_cast<CReleaseFolderFactory*>(p) != nullptr; },
      [](IUnknown* p) { return dynamic_cast<CLibraryFactory*>(p) != nullptr; },
      [](IUnknown* p) { return dynamic_cast<CLibraryFolderFactory*>(p) != nullptr; },
      [](IUnknown* p) { return dynamic_cast<CAssetRelationFactory*>(p) != nullptr; },
      [](IUnknown* p) { return dynamic_cast<CAssetRepositoryItemFactory*>(p) != nullptr; },
      [](IUnknown* p) { return dynamic_cast<CUserAssetFactory*>(p) != nullptr; },
  };
  size_t listed = 0;
  for (const ExFactoryRow& row : ExRowTable()) {
    if (!row.listed) continue;
    SCOPED_TRACE(row.name);
    ASSERT_LT(listed, std::size(isRow));
    CComPtr<IDispatch> made;
    ASSERT_EQ(LinkFactories::GetFactory(row.factoryClass, ServerLink(), &made), S_OK)
        << KxToUtf8(kxtest::TakeErrorDescription());
    CComPtr<IUnknown> identity;
    ASSERT_EQ(made->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_TRUE(isRow[listed++](identity));
    EXPECT_NE(dynamic_cast<CBaseFactory*>(identity.p), nullptr);
    rowtest::ExpectBoundFactory(identity, row.typeCode, row.table);
    // The component folders, library folders and libraries are not reached by their type code.
    const bool byCode = row.typeCode != 20 && row.typeCode != 39 && row.typeCode != 40;
    CComPtr<IDispatch> served;
    EXPECT_EQ(LinkFactories::GetFactoryByTypeCode(row.typeCode, ServerLink(), &served), byCode ? S_OK : E_NOTIMPL);
    if (byCode) {
      EXPECT_TRUE(CComPtr<IUnknown>(served).IsEqualObject(identity)) << "the class that serves its type code";
    }
    kxtest::TakeErrorDescription();
  }
  EXPECT_EQ(listed, std::size(isRow));
}

// The Ex level makes no entity itself: Item of a bound row answers that it is not available, with
// error information, and holds nothing; the asset level makes its items through the data creator of
// its type, which the assets register.
TEST_F(ExRowsLinkTest, ItemOfABoundRowIsNotAvailableUntilItsEntityClassComes) {
  const struct {
    KxFactoryClass factoryClass;
    const char16_t* text;
  } cases[] = {{KxFactoryClass::kLibrary, u"Item of the LIBRARIES factory is not available."},
               {KxFactoryClass::kUserAsset, u"CBaseUserAsset is not available."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.text));
    CComPtr<IDispatch> made;
    ASSERT_EQ(LinkFactories::GetFactory(c.factoryClass, ServerLink(), &made), S_OK);
    CComPtr<IBaseFactory> factory;
    ASSERT_EQ(made->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&factory)), S_OK);
    kxtest::TakeErrorDescription();
    rowtest::ExpectItemNotAvailable(factory, c.text);
  }
}

}  // namespace
