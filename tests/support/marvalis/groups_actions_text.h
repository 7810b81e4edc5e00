// Section texts of the user-groups and actions sections for tests: DIGEST and a DATA of a column
// record (each column's value names the row item that carries it) and the rows.
#pragma once

#include <string>
#include <vector>

#include "support/cfrec_items.h"

namespace kxtest {

struct GroupRow {
  std::u16string id, name, filter, system, isTemplate;
};

struct ActionRow {
  std::u16string name, grant, ownerSensible, audit, ownedTable, isTemplate;
};

// The row items are named apart from their columns, so that reading a row by column name fails.
inline std::u16string GroupsSectionText(const std::u16string& digest, const std::vector<GroupRow>& rows) {
  std::u16string data = kx::test::WriteWithCFRec({{u"GR_GROUP_ID", u"g1"},
                                                  {u"GR_GROUP_NAME", u"g2"},
                                                  {u"GR_PREDEF_FILTER", u"g3"},
                                                  {u"GR_IS_SYSTEM", u"g4"},
                                                  {u"IS_TEMPLATE", u"g5"}});
  for (const GroupRow& row : rows) {
    data += kx::test::WriteWithCFRec(
        {{u"g5", row.isTemplate}, {u"g4", row.system}, {u"g3", row.filter}, {u"g2", row.name}, {u"g1", row.id}});
  }
  return kx::test::WriteWithCFRec({{u"DIGEST", digest}, {u"DATA", data}});
}

// Groups 0 to count - 1 named "Group <id>", group 0 a system group.
inline std::u16string NumberedGroupsText(const std::u16string& digest, int count) {
  std::vector<GroupRow> rows;
  for (int id = 0; id < count; ++id) {
    const std::string digits = std::to_string(id);
    const std::u16string text(digits.begin(), digits.end());
    rows.push_back({text, u"Group " + text, u"", id == 0 ? u"Y" : u"N", u"N"});
  }
  return GroupsSectionText(digest, rows);
}

inline std::u16string ActionsSectionText(const std::u16string& digest, const std::vector<ActionRow>& rows) {
  std::u16string data = kx::test::WriteWithCFRec({{u"AC_ACTION_NAME", u"a1"},
                                                  {u"AC_GRANT_MASK", u"a2"},
                                                  {u"AC_OWNER_SENSIBLE", u"a3"},
                                                  {u"AC_IS_AUDIT", u"a4"},
                                                  {u"AC_OWNERED_TABLE", u"a5"},
                                                  {u"IS_TEMPLATE", u"a6"}});
  for (const ActionRow& row : rows) {
    data += kx::test::WriteWithCFRec({{u"a6", row.isTemplate},
                                      {u"a5", row.ownedTable},
                                      {u"a4", row.audit},
                                      {u"a3", row.ownerSensible},
                                      {u"a2", row.grant},
                                      {u"a1", row.name}});
  }
  return kx::test::WriteWithCFRec({{u"DIGEST", digest}, {u"DATA", data}});
}

}  // namespace kxtest
