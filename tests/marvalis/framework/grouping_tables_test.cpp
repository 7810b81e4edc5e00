// Which tables group their lists.
#include <gtest/gtest.h>

#include "framework/grouping_tables.h"
#include "kx/codepage.h"

namespace {

// The near misses matter most: another case (host_group) or a missing last letter (RELEASE) leaves
// a table grouped, and so does an empty name.
TEST(GroupingTablesTest, TheListedTablesAloneAreNotGroupedMatchedWithTheirCase) {
  struct Case {
    const WCHAR* table;
    bool grouped;
  } cases[] = {
      {u"HOST_GROUP", false},   {u"BP_ITERATION", false}, {u"KESSA_KPI_MILESTONE_SCOPEITEM", false},
      {u"EVENT_LOG", false},    {u"CONTENT_PARTS", false}, {u"RELEASES", false},
      {u"BUG", true},           {u"TEST", true},           {u"host_group", true},
      {u"RELEASE", true},       {u"", true},
  };
  // The name is converted to UTF-8 so that a failure shows which table it was.
  for (const Case& c : cases) EXPECT_EQ(Global::IsGroupingSupportedTable(c.table), c.grouped) << KxToUtf8(c.table);
}

}  // namespace
