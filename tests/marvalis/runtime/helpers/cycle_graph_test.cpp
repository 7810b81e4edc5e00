// Graphs over cycle fields: the full-path properties set for a cycle field on either axis.
#include <gtest/gtest.h>

#include "helper_fakes.h"
#include "helper_test_support.h"
#include "runtime/helpers/cycle_graph.h"

namespace {


TEST(SetCycleGraphPropertiesTest, WhichPropertiesAreSet) {
  // An axis counts as a cycle field in two ways: its name is CY_CYCLE in any letter case, or the
  // system fields answer exactly "Y" for it. The whole name must match, so CY_CYCLE_X does not
  // count.
  struct Case {
    const char16_t* xAxis;
    const char16_t* groupBy;
    std::vector<LONG> expected;
  } cases[] = {
      {u"", u"", {}},  // two empty names set nothing
      {u"CY_CYCLE", u"", {GRAPH_XAXIS_SHOW_FULL_PATH}},
      {u"", u"cy_cycle", {GRAPH_GROUP_BY_SHOW_FULL_PATH}},
      {u"Cy_Cycle", u"CY_CYCLE", {GRAPH_XAXIS_SHOW_FULL_PATH, GRAPH_GROUP_BY_SHOW_FULL_PATH}},
      {u"TC_TARGET_CYCLE", u"BG_STATUS", {GRAPH_XAXIS_SHOW_FULL_PATH}},  // by code
      {u"BG_STATUS", u"TC_TARGET_CYCLE", {GRAPH_GROUP_BY_SHOW_FULL_PATH}},
      {u"BG_LOWER", u"BG_PRIORITY", {}},  // "y" and "N" are not "Y"
      {u"CY_CYCLE_X", u"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.expected.size());
    auto graph = fakes::MakeFake<fakes::Graph>();
    auto fields = fakes::MakeFake<fakes::SystemFields>();
    fields->byCode = {{u"TC_TARGET_CYCLE", u"Y"}, {u"BG_LOWER", u"y"}, {u"BG_PRIORITY", u"N"}};
    EXPECT_EQ(Global::SetCycleGraphProperties(c.xAxis, graph, fields, c.groupBy), S_OK);
    ASSERT_EQ(graph->set.size(), c.expected.size());
    // The order is checked too: the x-axis property comes before the group-by property when both
    // apply.
    for (size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(graph->set[i].first, c.expected[i]);
      // The value is a 16-bit integer of -1, not a VT_BOOL, and a change of the variant type would
      // fail here even if the number stayed the same.
      EXPECT_EQ(graph->set[i].second.vt, VT_I2);
      EXPECT_EQ(graph->set[i].second.iVal, -1);
    }
  }
}

TEST(SetCycleGraphPropertiesTest, EmptyNamesAskNothing) {
  auto graph = fakes::MakeFake<fakes::Graph>();
  auto fields = fakes::MakeFake<fakes::SystemFields>();
  EXPECT_EQ(Global::SetCycleGraphProperties(u"", graph, fields, u""), S_OK);
  // An empty name is settled without a lookup, so no call is spent on an axis that is not in use.
  EXPECT_TRUE(fields->asked.empty());
  EXPECT_EQ(Global::SetCycleGraphProperties(u"BG_STATUS", graph, fields, u"CY_CYCLE"), S_OK);
  EXPECT_EQ(fields->asked, std::vector<std::u16string>{u"BG_STATUS/SF_IS_BY_CODE"});  // CY_CYCLE needs no lookup
}

TEST(SetCycleGraphPropertiesTest, WithoutSystemFieldsOnlyTheNameCounts) {
  // Without system fields TC_TARGET_CYCLE cannot be recognised, and that is no error; CY_CYCLE on
  // the other axis still works by its name.
  auto graph = fakes::MakeFake<fakes::Graph>();
  EXPECT_EQ(Global::SetCycleGraphProperties(u"TC_TARGET_CYCLE", graph, nullptr, u"CY_CYCLE"), S_OK);
  ASSERT_EQ(graph->set.size(), 1u);
  EXPECT_EQ(graph->set[0].first, GRAPH_GROUP_BY_SHOW_FULL_PATH);
}

TEST(SetCycleGraphPropertiesTest, TheFirstFailureIsReturned) {
  {
    auto graph = fakes::MakeFake<fakes::Graph>();
    graph->failures[GRAPH_XAXIS_SHOW_FULL_PATH] = E_ACCESSDENIED;
    EXPECT_EQ(Global::SetCycleGraphProperties(u"CY_CYCLE", graph, nullptr, u"CY_CYCLE"), E_ACCESSDENIED);
    // The fake also records an attempt that fails, so a size of 1 means the x-axis property was
    // tried and the work stopped there.
    EXPECT_EQ(graph->set.size(), 1u);  // the group-by property is not tried
  }
  {
    auto graph = fakes::MakeFake<fakes::Graph>();
    graph->failures[GRAPH_GROUP_BY_SHOW_FULL_PATH] = E_FAIL;
    EXPECT_EQ(Global::SetCycleGraphProperties(u"CY_CYCLE", graph, nullptr, u"CY_CYCLE"), E_FAIL);
    // Both were tried. The x-axis property set before the failure is not taken back.
    EXPECT_EQ(graph->set.size(), 2u);
  }
  {
    auto graph = fakes::MakeFake<fakes::Graph>();
    auto fields = fakes::MakeFake<fakes::SystemFields>();
    fields->result = E_UNEXPECTED;  // a lookup that fails is not taken for "not a cycle field"
    EXPECT_EQ(Global::SetCycleGraphProperties(u"BG_STATUS", graph, fields, u""), E_UNEXPECTED);
    EXPECT_TRUE(graph->set.empty());
  }
}

// The graph is checked only once there is a property to set. BG_STATUS sets nothing and succeeds
// with a null graph, while CY_CYCLE needs it and gives E_POINTER.
TEST(SetCycleGraphPropertiesTest, ANullGraphIsRefusedOnlyWhenItIsNeeded) {
  EXPECT_EQ(Global::SetCycleGraphProperties(u"BG_STATUS", nullptr, nullptr, u""), S_OK);
  EXPECT_EQ(Global::SetCycleGraphProperties(u"", nullptr, nullptr, u"CY_CYCLE"), E_POINTER);
}

}  // namespace
