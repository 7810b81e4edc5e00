// The factory rows on the root level (idl/marvalis/instances_rows_root.idl) against their rows of the
// class table: per factory its table and type code before binding (from its row of the factory
// classes, or from its constructor where it has none), the interfaces it answers, its late-bound
// order and error-information answers, the presets of the pair bases and construction defaults;
// creating and releasing every row; and over the logged-in link every row with a connection
// property made bound by the link's getters, Item left open, the hosts' list and the factory
// service's requirement coverage factory.
#include "instances/root_rows.h"

#include <gtest/gtest.h>

#include "kx/com/combstr.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base_factory_fixture.h"
#include "connection/factory_class_install.h"
#include "connection/factory_getters.h"
#include "connection/factory_internal.h"
#include "connection/factory_slot_table.h"
#include "framework/factory_service.h"
#include "instances/factory_service_makers.h"
#include "kx/com/module_lock.h"
#include "kx_marvalis_testlab_factory_list.h"
#include "metadata/builtin_object_types.h"
#include "metadata/object_type_manager.h"
#include "row_conformance.h"
#include "module/built_factory_classes.h"
#include "support/error_text.h"
#include "support/marvalis/built_factory.h"
#include "support/marvalis/class_conformance.h"
#include "support/registry_text.h"
#include "support/seam_guard.h"

namespace {

using kxtest::NamedIid;

using rowtest::FactoryOrder;
using rowtest::FactoryPart;
using rowtest::IsA;
using rowtest::MakeBuiltFactory;
using rowtest::PlainFactoryAnd;

// Every interface a root factory row might answer or list for error information.
const std::vector<NamedIid>& FactoryCandidates() {
  static const std::vector<NamedIid> all = {
      KX_NAMED_IID(ILinkFactory), KX_NAMED_IID(IAttachmentFactory), KX_NAMED_IID(IAuditPropertyFactory),
      KX_NAMED_IID(IAuditRecordFactory), KX_NAMED_IID(IAuditRecordAdder), KX_NAMED_IID(IAuditRecordUpdater),
      KX_NAMED_IID(IComponentParamFactory), KX_NAMED_IID(IComponentParamFactory2),
      KX_NAMED_IID(IComponentStepFactory), KX_NAMED_IID(IConditionFactory), KX_NAMED_IID(ICoverageFactory),
      KX_NAMED_IID(IReqCoverageFactory), KX_NAMED_IID(IReqCoverageInformation),
      KX_NAMED_IID(IReqCoverageInformation2), KX_NAMED_IID(IHostGroupFactory), KX_NAMED_IID(IParameterValueFactory),
      KX_NAMED_IID(IReqTraceFactory), KX_NAMED_IID(IRunFactory), KX_NAMED_IID(IRunFactoryInternal),
      KX_NAMED_IID(ITestParameterFactory), KX_NAMED_IID(ITestParameterFactory2), KX_NAMED_IID(ITestSetFactory),
      KX_NAMED_IID(ITestSetFactory2), KX_NAMED_IID(IBaseFactoryEx), KX_NAMED_IID(IBaseFactory),
      KX_NAMED_IID(IBaseFactory2), KX_NAMED_IID(IBaseFactory3), KX_NAMED_IID(ISupportCopyPaste),
      KX_NAMED_IID(ISupportCopyPaste2), KX_NAMED_IID(ISupportCopyPaste3), KX_NAMED_IID(ISupportCopyPaste4),
      KX_NAMED_IID(IBaseFactoryInternal2), KX_NAMED_IID(IDispatch), KX_NAMED_IID(_IBaseFactory),
      KX_NAMED_IID(ISupportErrorInfo), KX_NAMED_IID(_ISupportGetAncestors), KX_NAMED_IID(ISupportEntitySubtypes),
      KX_NAMED_IID(_ISupportGetChildrenLists), KX_NAMED_IID(_IFactorySupportBatchLock),
      KX_NAMED_IID(IMailableFactory), KX_NAMED_IID(ISearchableFactory), KX_NAMED_IID(IVersionedEntitiesFactory),
      KX_NAMED_IID(IAlertableEntityFactory), KX_NAMED_IID(IBaseFactoryInternal),
      KX_NAMED_IID(IKxBaseFactoryServices), KX_NAMED_IID(IMarshal)};
  return all;
}

// The error-information list of a plain factory: its own interface, the copy-paste and factory
// interfaces, the list cache and the batch lock.
std::vector<std::string> PlainErrorInfo(const char* own) {
  return {own,           "ISupportCopyPaste", "ISupportCopyPaste2", "ISupportCopyPaste3",       "IBaseFactory",
          "IBaseFactory2", "IBaseFactory3",   "_IBaseFactory",      "_IFactorySupportBatchLock"};
}

// The late-bound order of the root level with the row's own interface, then its further duals.
std::vector<std::string> RootOrder(const char* own, std::vector<std::string> more = {}) {
  std::vector<std::string> names = {own, "IBaseFactory3", "ISupportEntitySubtypes", "ISupportCopyPaste4"};
  names.insert(names.end(), more.begin(), more.end());
  return names;
}

struct FactoryRow {
  const char* name;
  CComPtr<IUnknown> (*make)();
  std::vector<std::string> (*lateBoundOrder)(const std::vector<NamedIid>&);
  bool (*isRowClass)(IUnknown*);
  std::optional<KxFactoryClass> factoryClass;  // its row of the factory classes, where it has one
  const char16_t* table;
  LONG typeCode;
  std::vector<std::string> lateBound;
  std::vector<std::string> answers;
  std::vector<std::string> errorInfo;
};

// A row with a row of the factory classes (made by the module's list) and one without (made
// directly: its constructor gives its table and type code).
#define KX_BUILT_ROW(Class, Name) \
  #Class, &MakeBuiltFactory<KxFactoryClass::k##Name>, &FactoryOrder<Class>, &IsA<Class>, KxFactoryClass::k##Name
#define KX_CLASS_ROW(Class) #Class, &kxtest::MakeClassObject<Class>, &FactoryOrder<Class>, &IsA<Class>, std::nullopt

const std::vector<FactoryRow>& FactoryRows() {
  static const std::vector<FactoryRow> rows = {
      {KX_CLASS_ROW(CAll2BugLinkFactory), u"LINK", 31, RootOrder("ILinkFactory"), PlainFactoryAnd({"ILinkFactory"}),
       PlainErrorInfo("ILinkFactory")},
      {KX_CLASS_ROW(CBug2OthersLinkFactory), u"LINK", 31, RootOrder("ILinkFactory"), PlainFactoryAnd({"ILinkFactory"}),
       PlainErrorInfo("ILinkFactory")},
      {KX_BUILT_ROW(CStepFactory, Step), u"STEP", 9, RootOrder("IBaseFactory"), PlainFactoryAnd({}),
       PlainErrorInfo("IBaseFactory")},
      {KX_CLASS_ROW(CBPStepFactory), u"STEP", 9, RootOrder("IBaseFactory"), PlainFactoryAnd({}),
       PlainErrorInfo("IBaseFactory")},
      {KX_BUILT_ROW(CBPStepParamFactory, BPStepParam), u"BP_STEP_PARAM", 30, RootOrder("IBaseFactory"),
       PlainFactoryAnd({}), PlainErrorInfo("IBaseFactory")},
      {KX_BUILT_ROW(CComponentParamFactory, ComponentParam), u"FRAMEWORK_PARAM", 21,
       RootOrder("IComponentParamFactory2"), PlainFactoryAnd({"IComponentParamFactory2", "IComponentParamFactory"}),
       PlainErrorInfo("IComponentParamFactory2")},
      {KX_BUILT_ROW(CComponentStepFactory, ComponentStep), u"COMPONENT_STEP", 29, RootOrder("IComponentStepFactory"),
       PlainFactoryAnd({"IComponentStepFactory"}), PlainErrorInfo("IComponentStepFactory")},
      {KX_CLASS_ROW(CConditionFactory), u"CONDITION", 3, RootOrder("IConditionFactory"),
       PlainFactoryAnd({"IConditionFactory"}), PlainErrorInfo("IConditionFactory")},
      {KX_BUILT_ROW(CCoverageFactory, Coverage), u"REQ_COVER", 34, RootOrder("ICoverageFactory"),
       PlainFactoryAnd({"ICoverageFactory", "IKxBaseFactoryServices"}), PlainErrorInfo("ICoverageFactory")},
      {KX_CLASS_ROW(CReqCoverageFactory), u"REQ_COVER", 34,
       RootOrder("IReqCoverageFactory", {"IReqCoverageInformation2"}),
       PlainFactoryAnd({"IReqCoverageFactory", "ICoverageFactory", "IReqCoverageInformation2",
                        "IReqCoverageInformation", "IKxBaseFactoryServices"}),
       PlainErrorInfo("IReqCoverageFactory")},
      {KX_BUILT_ROW(CDesignStepFactory, DesignStep), u"DESSTEPS", 4, RootOrder("IBaseFactory"), PlainFactoryAnd({}),
       PlainErrorInfo("IBaseFactory")},
      {KX_BUILT_ROW(CHostFactory, Host), u"HOSTS", 5, RootOrder("IBaseFactory"), PlainFactoryAnd({}),
       PlainErrorInfo("IBaseFactory")},
      {KX_BUILT_ROW(CHostGroupFactory, HostGroup), u"HOST_GROUP", 6, RootOrder("IHostGroupFactory"),
       PlainFactoryAnd({"IHostGroupFactory"}), PlainErrorInfo("IHostGroupFactory")},
      {KX_CLASS_ROW(CReq2ReqTraceFactory), u"REQ_TRACE", 35, RootOrder("IReqTraceFactory"),
       PlainFactoryAnd({"IReqTraceFactory"}), PlainErrorInfo("IReqTraceFactory")},
      // Subtypes and the batch lock, not the children lists.
      {KX_BUILT_ROW(CRunFactory, Run), u"RUN", 8, RootOrder("IRunFactory", {"IMailableFactory", "ISearchableFactory"}),
       PlainFactoryAnd({"IRunFactory", "IMailableFactory", "ISearchableFactory", "ISupportEntitySubtypes",
                        "IRunFactoryInternal", "_IFactorySupportBatchLock"}),
       PlainErrorInfo("IRunFactory")},
  };
  return rows;
}

TEST(RootFactoryRowsTest, BeforeBindingEachRowHasTheTableTypeCodeAndOwnerOfItsRow) {
  for (const FactoryRow& row : FactoryRows()) {
    SCOPED_TRACE(row.name);
    CComPtr<IUnknown> factory = row.make();
    ASSERT_TRUE(factory) << "the row is made";
    // A root factory has no owner: owner id -1, no owner text.
    rowtest::ExpectUnboundFactory(factory, row.typeCode, row.table, u"");
    // The link's row of the class, where it has one, and the object-type registry agree.
    if (row.factoryClass) rowtest::ExpectClassRow(Global::FactorySlotRow(*row.factoryClass), row.typeCode, row.table);
    const BuiltinObjectTypeRow* type = nullptr;
    for (const BuiltinObjectTypeRow& candidate : Global::BuiltinObjectTypes())
      if (candidate.code == row.typeCode) type = &candidate;
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(std::u16string(type->table), row.table) << "the registry's table of the type code";
  }
}

TEST(RootFactoryRowsTest, EachRowAnswersRegistersAndListsItsInterfaces) {
  for (const FactoryRow& row : FactoryRows()) {
    SCOPED_TRACE(row.name);
    CComPtr<IUnknown> factory = row.make();
    ASSERT_TRUE(factory);
    EXPECT_TRUE(row.isRowClass(factory));
    rowtest::ExpectAnswersAndErrorInfo(factory, FactoryCandidates(), row.answers, row.errorInfo);
    EXPECT_EQ(row.lateBoundOrder(FactoryCandidates()), row.lateBound);
  }
}

TEST(RootFactoryRowsTest, TheRegisteredPartsResolveTheirNamesAtTheirPositionsAndDispidZeroIsItem) {
  for (const FactoryRow& row : FactoryRows()) {
    SCOPED_TRACE(row.name);
    CComPtr<IUnknown> factory = row.make();
    ASSERT_TRUE(factory);
    rowtest::ExpectFactoryNamePositions(factory);
    rowtest::ExpectItemIsDispidZero(factory);
  }
}

TEST(RootFactoryRowsTest, ThePairBasesAndClassesPresetTheirMembers) {
  CComPtr<IUnknown> all2Bug = kxtest::MakeClassObject<CAll2BugLinkFactory>();
  CComPtr<IUnknown> bug2Others = kxtest::MakeClassObject<CBug2OthersLinkFactory>();
  ASSERT_TRUE(all2Bug && bug2Others);
  // The link factories' target types; no owner until one binds them.
  const CBugLinkFactoryPart& toBugs = dynamic_cast<CAll2BugLinkFactory*>(all2Bug.p)->LinkPart();
  const CBugLinkFactoryPart& toOthers = dynamic_cast<CBug2OthersLinkFactory*>(bug2Others.p)->LinkPart();
  EXPECT_EQ(std::u16string(toBugs.TargetType().GetString()), u"BUG");
  EXPECT_EQ(std::u16string(toOthers.TargetType().GetString()), u"OTHERS");
  EXPECT_EQ(toBugs.OwnerId(), -1);
  EXPECT_TRUE(toOthers.OwnerTable().IsEmpty());

  CComPtr<IUnknown> coverage = kxtest::MakeClassObject<CReqCoverageFactory>();
  ASSERT_TRUE(coverage);
  EXPECT_FALSE(dynamic_cast<CReqCoverageFactory*>(coverage.p)->FullCoverage());

}

// The two link factories of defects are one coclass.
TEST(RootFactoryRowsTest, TheLinkFactoriesShareTheirCoclass) {
  EXPECT_EQ(kxtest::GuidText(CAll2BugLinkFactory::GetObjectCLSID()), kxtest::GuidText(CLSID_LinkFactory));
  EXPECT_EQ(kxtest::GuidText(CBug2OthersLinkFactory::GetObjectCLSID()), kxtest::GuidText(CLSID_LinkFactory));
  EXPECT_EQ(kxtest::GuidText(CReq2ReqTraceFactory::GetObjectCLSID()), kxtest::GuidText(CLSID_ReqTraceFactory));
}

// The test set and test instance factories (the test lab's rows) read records for other factories. Their internal face
// binds the factory as a child through the factory's own binding, which needs a
// connected link.
TEST(RootFactoryRowsTest, TheInternalFaceOfTheTestSetAndInstanceRowsBindsThroughTheFactorysOwnBinding) {
  const struct {
    const char* name;
    CComPtr<IUnknown> (*make)();
  } cases[] = {{"test sets",
                [] { return kxtest::MakeListedFactory(Global::TestLabBuiltClasses(), KxFactoryClass::kTestSet); }},
               {"test instances",
                [] { return kxtest::MakeListedFactory(Global::TestLabBuiltClasses(), KxFactoryClass::kTSTest); }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CComPtr<IUnknown> made = c.make();
    ASSERT_TRUE(made);
    CComPtr<IBaseFactoryInternal> internal;
    ASSERT_EQ(made->QueryInterface(KxIidOf<IBaseFactoryInternal>(), reinterpret_cast<void**>(&internal)), S_OK);
    _variant_t parent(static_cast<LONG>(5));
    EXPECT_EQ(internal->InitializeAsChildFactory(11, parent, VARIANT_FALSE, CRemApiLinkXPtr()),
              static_cast<HRESULT>(0x800403FDu));  // 1021
    EXPECT_TRUE(FactoryPart(made)->ProjectData().IsNull());
  }
}

TEST(RootFactoryRowsTest, MakingAndReleasingOneObjectOfEveryRowLeavesTheModuleLockAsItWas) {
  rowtest::ExpectMakingAndReleasingEveryRowLeavesTheLock(FactoryRows());
}

// The maker the module entry gives the factory service (tests/marvalis/module): a new, unbound row.
TEST(RootFactoryRowsTest, TheRequirementCoverageMakerMakesANewUnboundRow) {
  CComPtr<IDispatch> first;
  CComPtr<IDispatch> second;
  ASSERT_EQ(Global::MakeReqCoverageFactory(&first), S_OK);
  ASSERT_EQ(Global::MakeReqCoverageFactory(&second), S_OK);
  EXPECT_FALSE(CComPtr<IUnknown>(first).IsEqualObject(second));
  CComPtr<IUnknown> identity(first);
  EXPECT_NE(dynamic_cast<CReqCoverageFactory*>(identity.p), nullptr);
  CBaseFactory* part = FactoryPart(identity);
  ASSERT_NE(part, nullptr);
  EXPECT_TRUE(part->ProjectData().IsNull());
  EXPECT_EQ(Global::MakeReqCoverageFactory(nullptr), E_POINTER);
}

// ---- over the logged-in link ----

// The rows' creators installed from the module's list while the test runs.
class RootRowsLinkTest : public factorytest::FactoryTest {
 protected:
  void SetUp() override {
    FactoryTest::SetUp();
    if (HasFatalFailure()) return;
    std::vector<KxFactoryClass> classes;
    for (const FactoryRow& row : FactoryRows()) {
      if (row.factoryClass) classes.push_back(*row.factoryClass);
    }
    rows_ = rowtest::BuiltEntriesOf(classes);
    ASSERT_EQ(rows_.size(), classes.size()) << "the module's list has every row with a factory class";
    ASSERT_EQ(rowtest::InstallBuiltEntries(seams_, rows_), S_OK);
  }
  void TearDown() override {
    ServerLink().ReleaseFactoryCache();
    Global::RemoveFactoryClasses(rows_);
    FactoryTest::TearDown();
  }

  CComPtr<IBaseFactory> LinkFactory(KxFactoryClass factoryClass) {
    return rowtest::LinkBaseFactory(ServerLink(), factoryClass);
  }

  std::vector<KxBuiltFactoryClass> rows_;
  kxtest::SeamGuards seams_;
};

TEST_F(RootRowsLinkTest, TheLinksGetterOfEveryRowWithAFactoryClassAnswersABoundFactoryOfItsRow) {
  for (const FactoryRow& row : FactoryRows()) {
    if (!row.factoryClass) continue;
    SCOPED_TRACE(row.name);
    CComPtr<IBaseFactory> factory = LinkFactory(*row.factoryClass);
    ASSERT_TRUE(factory);
    CComPtr<IUnknown> identity;
    ASSERT_EQ(factory->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_TRUE(row.isRowClass(identity));
    rowtest::ExpectBoundFactory(identity, row.typeCode, row.table);
  }
}

// The entities come with later folders: Item stays the root level's, and nothing is cached.
TEST_F(RootRowsLinkTest, ItemOfABoundRowIsNotAvailableAndCachesNothing) {
  const struct {
    KxFactoryClass factoryClass;
    const WCHAR* table;
    std::u16string error;
  } cases[] = {{KxFactoryClass::kHost, u"HOSTS", u"Item of the HOSTS factory is not available."},
               {KxFactoryClass::kRun, u"RUN", u"Item of the RUN factory is not available."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.error));
    CComPtr<IBaseFactory> factory = LinkFactory(c.factoryClass);
    ASSERT_TRUE(factory);
    rowtest::ExpectItemNotAvailable(factory, c.error);
    EXPECT_EQ(rowtest::TakeCachedCount(project_, c.table), 0u);
  }
}

// The conditions factory's list waits for its class; its grouped entry reaches the list operation.
TEST(RootFactoryRowsTest, TheConditionsListWaitsForItsClassButTheGroupedEntryRunsTheListOperation) {
  CComPtr<IUnknown> made = kxtest::MakeClassObject<CConditionFactory>();
  ASSERT_TRUE(made);
  CComPtr<IBaseFactory> factory;
  ASSERT_EQ(made->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&factory)), S_OK);
  CComPtr<IList> list;
  EXPECT_EQ(factory->NewList(CComBSTR(u""), &list), E_NOTIMPL);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"NewList of the CONDITION factory is not available.");
  EXPECT_EQ(list, nullptr);
  // The grouped entry reaches the list operation, which needs a bound factory.
  CComPtr<IBaseFactoryInternal2> grouped;
  ASSERT_EQ(made->QueryInterface(KxIidOf<IBaseFactoryInternal2>(), reinterpret_cast<void**>(&grouped)), S_OK);
  CComPtr<IDispatch> groupedList;
  EXPECT_EQ(grouped->NewListForGrouping(CComBSTR(u""), nullptr, &groupedList), static_cast<HRESULT>(0x800403FDu));
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Project is not connected.");
}

// The host factory's lists are the hosts' list; another root row's are the plain factory list.
TEST_F(RootRowsLinkTest, TheHostFactorysListIsTheHostsList) {
  const CRemApiLinkXPtr link(ServerLink());
  FactoryListArguments arguments;
  arguments.link = &link;
  arguments.tableName = u"HOSTS";
  CComPtr<IList> hosts;
  ASSERT_EQ(CreateFactoryList<CHost>(arguments, &hosts), S_OK);
  CComPtr<IUnknown> identity;
  ASSERT_EQ(hosts->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&identity)), S_OK);
  EXPECT_NE(dynamic_cast<CHostFactoryListObject*>(identity.p), nullptr);

  arguments.tableName = u"HOST_GROUP";
  CComPtr<IList> groups;
  ASSERT_EQ(CreateFactoryList<CHostGroup>(arguments, &groups), S_OK);
  CComPtr<IUnknown> groupIdentity;
  ASSERT_EQ(groups->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&groupIdentity)), S_OK);
  EXPECT_EQ(dynamic_cast<CHostFactoryListObject*>(groupIdentity.p), nullptr);
  EXPECT_NE(dynamic_cast<CFactoryListObject*>(groupIdentity.p), nullptr);
}

TEST_F(RootRowsLinkTest, TheFactoryServicesRequirementCoverageFactoryIsTheRowBoundToTheLink) {
  seams_.Install(&Global::SetReqCoverageFactoryMaker, &Global::MakeReqCoverageFactory);
  CComPtr<IFactoryService> service;
  ASSERT_EQ(Global::CreateFactoryService(ServerLink(), &service), S_OK);
  CComPtr<IFactoryService1> service1;
  ASSERT_EQ(service->QueryInterface(KxIidOf<IFactoryService1>(), reinterpret_cast<void**>(&service1)), S_OK);
  CComPtr<IDispatch> made;
  ASSERT_EQ(service1->CreateReqCoverageFactory(&made), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  CComPtr<IUnknown> identity;
  ASSERT_EQ(made->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&identity)), S_OK);
  EXPECT_NE(dynamic_cast<CReqCoverageFactory*>(identity.p), nullptr);
  rowtest::ExpectBoundFactory(identity, 34, u"REQ_COVER");
}

}  // namespace
