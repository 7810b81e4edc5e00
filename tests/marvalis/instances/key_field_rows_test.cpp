// The key-field rows bound by the link's getters over the logged-in project: their list fetch is
// the simple-key request of their table, and AddItem and RemoveItem take the bodies the table of
// factory members gives their classes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base_factory_fixture.h"
#include "connection/factory_class_install.h"
#include "connection/factory_getters.h"
#include "kx/com/combstr.h"
#include "module/built_factory_classes.h"
#include "row_conformance.h"
#include "support/error_text.h"
#include "support/link_answers.h"
#include "support/seam_guard.h"
#include "support/server/field_record.h"

namespace {

class KeyFieldRowsTest : public factorytest::FactoryTest {
 protected:
  void SetUp() override {
    factorytest::FactoryTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(rowtest::InstallBuiltEntries(seams_, Global::BuiltFactoryClasses()), S_OK);
    Server().SetCallHandler("GetSimpleKeyEntity", [](const kxtest::ServerCall&) { return kxtest::TextAnswer(""); });
  }
  void TearDown() override {
    ServerLink().ReleaseFactoryCache();
    Global::RemoveFactoryClasses(Global::BuiltFactoryClasses());
    seams_.Restore();
    factorytest::FactoryTest::TearDown();
  }

  kxtest::SeamGuards seams_;
};

TEST_F(KeyFieldRowsTest, TheListOfEachRowIsTheSimpleKeyRequestOfItsTable) {
  const struct {
    KxFactoryClass factoryClass;
    const char* table;
  } rows[] = {
      {KxFactoryClass::kAnalysisSegment, "ANALYSIS_SEGMENTS"},  // simple-key
      {KxFactoryClass::kTestLabFolder, "CYCL_FOLD"},            // tree
      {KxFactoryClass::kDashboardFolder, "DASHBOARD_FOLDERS"},  // tree
      {KxFactoryClass::kMilestone, "KESSA_MILESTONES"},         // dependent
      {KxFactoryClass::kBPIteration, "BP_ITERATION"},           // dependent
      {KxFactoryClass::kTarnEnvironment, "ENVIRONMENTS"},       // simple-key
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
    EXPECT_EQ(Sent(fetches - 1), (kxtest::FieldItems{{"IDS", ""}, {"TABLE_NAME", row.table}}));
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

}  // namespace
