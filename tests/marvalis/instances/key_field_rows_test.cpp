// The key-field rows bound by the link's getters over the logged-in project: their list fetch is
// the simple-key request of their table, AddItem and RemoveItem take the bodies the table of
// factory members gives their classes, and their text search sends their table and the limit of
// their kind.
#include "instances/root_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base_factory_fixture.h"
#include "connection/factory_class_install.h"
#include "connection/factory_getters.h"
#include "kx/com/combstr.h"
#include "framework_factories.h"
#include "kx_marvalis_testplan_factory_list.h"
#include "module/built_factory_classes.h"
#include "row_conformance.h"
#include "runtime/constants/module_values.h"
#include "support/error_text.h"
#include "support/link_answers.h"
#include "support/seam_guard.h"
#include "support/server/field_record.h"

namespace {

using kxtest::FieldItems;

class KeyFieldRowsTest : public factorytest::FactoryTest {
 protected:
  void SetUp() override {
    factorytest::FactoryTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(rowtest::InstallBuiltEntries(seams_, Global::BuiltFactoryClasses()), S_OK);
    // The test factory is the test plan folder's row.
    ASSERT_EQ(rowtest::InstallBuiltEntries(seams_, Global::TestPlanBuiltClasses()), S_OK);
    Server().SetCallHandler("GetSimpleKeyEntity", [](const kxtest::ServerCall&) { return kxtest::TextAnswer(""); });
  }
  void TearDown() override {
    ServerLink().ReleaseFactoryCache();
    Global::RemoveFactoryClasses(Global::BuiltFactoryClasses());
    Global::RemoveFactoryClasses(Global::TestPlanBuiltClasses());
    seams_.Restore();
    factorytest::FactoryTest::TearDown();
  }

  kxtest::SeamGuards seams_;
};

TEST_F(KeyFieldRowsTest, TheListOfEachRowIsTheSimpleKeyRequestOfItsTable) {
  // The tree rows order a list by their name field through their filter (the fixture's project
  // does not know the column, so its record names no table).
  const auto byName = [](const std::string& field) {
    return "[Filter]{\r\nTableName:,\r\nColumnName:" + field + ",\r\nSortOrder:1,\r\nSortDirection:0,\r\nNO_CASE:\r\n}\r\n";
  };
  const struct {
    KxFactoryClass factoryClass;
    const char* table;
    std::string ids;
  } rows[] = {
      {KxFactoryClass::kAnalysisSegment, "ANALYSIS_SEGMENTS", ""},              // simple-key
      {KxFactoryClass::kTestLabFolder, "CYCL_FOLD", byName("CF_ITEM_NAME")},    // tree
      {KxFactoryClass::kDashboardFolder, "DASHBOARD_FOLDERS", byName("DF_NAME")},  // tree
      {KxFactoryClass::kMilestone, "KESSA_MILESTONES", ""},                     // dependent
      {KxFactoryClass::kBPIteration, "BP_ITERATION", ""},                       // dependent
      {KxFactoryClass::kTarnEnvironment, "ENVIRONMENTS", ""},                   // simple-key
  };
  size_t fetches = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.table);
    CComPtr<IBaseFactory> factory = rowtest::LinkBaseFactory(ServerLink(), row.factoryClass);
    ASSERT_TRUE(factory);
    CComPtr<IList> list;
    ASSERT_EQ(factory->NewList(CComBSTR(u""), &list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    ASSERT_EQ(Fetches(), ++fetches);
    // Made by the getters, the factories have no owner: no context follows the table.
    EXPECT_EQ(Sent(fetches - 1), (kxtest::FieldItems{{"IDS", row.ids}, {"TABLE_NAME", row.table}}));
  }
}

TEST_F(KeyFieldRowsTest, AddItemAndRemoveItemTakeTheBodiesOfTheRowsClass) {
  _variant_t none;
  none.vt = VT_NULL;
  const struct {
    const char* name;
    KxFactoryClass factoryClass;
    _variant_t data;
    HRESULT added;
    std::u16string description;
  } adds[] = {
      {"owned: a new item needs an owner", KxFactoryClass::kTestLabFolder, none, static_cast<HRESULT>(0x80040057u),
       u"Unexpected empty parameter."},
      {"owned: other item data add nothing", KxFactoryClass::kMilestone, _variant_t(5), S_OK, u"<none>"},
      {"simple-key: other item data add nothing", KxFactoryClass::kAnalysisSegment, _variant_t(5), S_OK, u"<none>"},
      {"simple-key: empty item data", KxFactoryClass::kKPIDefinition, _variant_t(), E_INVALIDARG, u"<none>"},
      {"neither: item data are the server's", KxFactoryClass::kBPIteration, _variant_t(5), E_NOTIMPL,
       u"AddItem of item data is not available yet."},
  };
  for (const auto& c : adds) {
    SCOPED_TRACE(c.name);
    CComPtr<IBaseFactory> factory = rowtest::LinkBaseFactory(ServerLink(), c.factoryClass);
    ASSERT_TRUE(factory);
    CComPtr<IDispatch> item;
    EXPECT_EQ(factory->AddItem(c.data, &item), c.added);
    EXPECT_EQ(item, nullptr);
    EXPECT_EQ(kxtest::TakeErrorDescription(), c.description);
  }
  // A dependent row of a checked type made without owner refuses removals before anything else.
  CComPtr<IBaseFactory> iterations = rowtest::LinkBaseFactory(ServerLink(), KxFactoryClass::kBPIteration);
  ASSERT_TRUE(iterations);
  EXPECT_EQ(iterations->RemoveItem(_variant_t(5)), static_cast<HRESULT>(0x8004058Eu));
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"You do not have the required permissions to execute this action.");
  // One of an unchecked type goes on to the removal (which needs the row's item).
  CComPtr<IBaseFactory> milestones = rowtest::LinkBaseFactory(ServerLink(), KxFactoryClass::kMilestone);
  ASSERT_TRUE(milestones);
  EXPECT_NE(milestones->RemoveItem(_variant_t(5)), static_cast<HRESULT>(0x8004058Eu));
  EXPECT_NE(kxtest::TakeErrorDescription(), u"You do not have the required permissions to execute this action.");
}

// The rows' searches with FetchRange 100 in the configuration: the registry's range of the kind
// (30) limits the rows, the configuration's the extensible factories.
TEST_F(KeyFieldRowsTest, TheSearchOfEachRowSendsItsTableAndTheLimitOfItsKind) {
  struct FetchRangeSetting {
    const LONG saved = Global::GetModuleValues().fetchRange;
    FetchRangeSetting() { Global::GetModuleValues().fetchRange = 100; }
    ~FetchRangeSetting() { Global::GetModuleValues().fetchRange = saved; }
  } setting;
  Server().SetCallHandler("TextSearch", [](const kxtest::ServerCall&) { return kxtest::TextAnswer(""); });
  const struct {
    KxFactoryClass factoryClass;
    const char* table;
    const char* limit;
  } rows[] = {
      {KxFactoryClass::kAssetRelation, "ASSET_RELATIONS", "30"},
      {KxFactoryClass::kComparison, "COMPARISONS", "30"},
      {KxFactoryClass::kBaseline, "BASELINES", "30"},
      {KxFactoryClass::kRun, "RUN", "30"},
      {KxFactoryClass::kTest, "TEST", "30"},
      {KxFactoryClass::kApplicationEntity, "TRANSACTIONS", "100"},
  };
  size_t searches = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.table);
    CComPtr<IBaseFactory> factory = rowtest::LinkBaseFactory(ServerLink(), row.factoryClass);
    ASSERT_TRUE(factory);
    CComPtr<ISearchableFactory> searchable;
    ASSERT_EQ(factory->QueryInterface(KxIidOf<ISearchableFactory>(), reinterpret_cast<void**>(&searchable)), S_OK);
    CComPtr<IList> list;
    EXPECT_EQ(searchable->Search(CComBSTR(u"x"), nullptr, &list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    ASSERT_EQ(Server().CallCount("TextSearch"), ++searches);
    FieldItems sent;
    const std::vector<kxtest::ServerCall> calls = Server().CallsOf("TextSearch");
    for (const auto& argument : calls.back().arguments)
      if (!argument.value.empty() && argument.value[0] == '{') sent = kxtest::ReadFieldRecord(argument.value);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0], (std::pair<std::string, std::string>("TableName", row.table)));
    EXPECT_EQ(sent[3], (std::pair<std::string, std::string>("LIMIT", row.limit)));
  }
  // The coverage's search is a member of its class, limited as the rows are.
  CComPtr<IBaseFactory> coverage = rowtest::LinkBaseFactory(ServerLink(), KxFactoryClass::kCoverage);
  ASSERT_TRUE(coverage);
  auto* coverageClass = dynamic_cast<CCoverageFactory*>(coverage.p);
  ASSERT_NE(coverageClass, nullptr);
  CComPtr<IList> list;
  EXPECT_EQ(coverageClass->Search(CComBSTR(u"x"), nullptr, &list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  const std::vector<kxtest::ServerCall> calls = Server().CallsOf("TextSearch");
  ASSERT_EQ(calls.size(), searches + 1);
  FieldItems sent;
  for (const auto& argument : calls.back().arguments)
    if (!argument.value.empty() && argument.value[0] == '{') sent = kxtest::ReadFieldRecord(argument.value);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front(), (std::pair<std::string, std::string>("TableName", "REQ_COVER")));
  EXPECT_EQ(sent.back(), (std::pair<std::string, std::string>("LIMIT", "30")));
}

}  // namespace
