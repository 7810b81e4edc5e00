/*
 * Decides by table name whether lists may be grouped, checking a fixed exclusion list held in this
 * unit; a table absent from that list counts as groupable.
 */
#include "framework/grouping_tables.h"

namespace Global {

namespace {

// BP_ITERATION is listed twice where the list was first written down; one entry does.
constexpr const WCHAR* kUngroupedTables[] = {
    u"HOST_GROUP",        u"COMPONENT_FOLDER",    u"BP_ITERATION",         u"BP_PARAM",
    u"KESSA_KPI_MILESTONE_SCOPEITEM",            u"KESSA_MILESTONES",     u"RELEASE_FOLDERS",
    u"RELEASES",          u"RELEASE_CYCLES",      u"USER_ASSETS",          u"ASSET_RELATIONS",
    u"ASSET_REPOSITORY_ITEMS",                    u"PUBLIC_ENTITY_KEYS",   u"LIBRARY_FOLDERS",
    u"LIBRARIES",         u"LIBRARY_PARTS_DEFS",  u"BASELINE_ROOTS",       u"COMPARISONS",
    u"COMPARISON_NODES",  u"FAVORITES",           u"FAVORITE_FOLDERS",     u"DASHBOARD_FOLDERS",
    u"DASHBOARD_PAGES",   u"DASHBOARD_PAGE_ITEMS", u"ANALYSIS_ITEM_FOLDERS", u"ANALYSIS_ITEMS",
    u"RESOURCES",         u"RESOURCE_FOLDERS",    u"TEST_CRITERIA",        u"RUN_CRITERIA",
    u"BPM_MODEL_FOLDERS", u"RESULTS",             u"CONTENT_ROOTS",        u"CONTENT_PARTS",
    u"EVENT_LOG",
};

}  // namespace

bool IsGroupingSupportedTable(const WCHAR* table) {
  // Null must be settled before the loop, and it counts as groupable.
  if (!table) return true;
  for (const WCHAR* ungrouped : kUngroupedTables) {
    // The first match ends the search. "RELEASES" gives false here, while "releases" differs in
    // case, matches no entry and ends as true.
    if (lstrcmpW(ungrouped, table) == 0) return false;
  }
  return true;
}

}  // namespace Global
