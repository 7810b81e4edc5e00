// Section texts of the modules section for tests: DIGEST and a DATA of a column record (each
// column's 1-based position) and rows whose items stand at those positions.
#pragma once

#include <string>
#include <vector>

#include "support/cfrec_items.h"

namespace kxtest {

struct ModuleRow {
  std::u16string id, name, guid, description, visible, order;
};

// The columns in an order other than the rows' natural one, so that reading by name would fail.
inline std::u16string ModulesSectionText(const std::u16string& digest, const std::vector<ModuleRow>& rows,
                                         bool withColumns = true) {
  std::u16string data;
  if (withColumns) {
    data = kx::test::WriteWithCFRec({{u"MD_ORDER", u"1"},
                                     {u"MD_VISIBLE", u"2"},
                                     {u"MD_ID", u"3"},
                                     {u"MD_DESC", u"4"},
                                     {u"MD_NAME", u"5"},
                                     {u"MD_GUID", u"6"}});
  }
  for (const ModuleRow& row : rows) {
    data += kx::test::WriteWithCFRec({{u"A", row.order},
                                      {u"B", row.visible},
                                      {u"C", row.id},
                                      {u"D", row.description},
                                      {u"E", row.name},
                                      {u"F", row.guid}});
  }
  return kx::test::WriteWithCFRec({{u"DIGEST", digest}, {u"DATA", data}});
}

}  // namespace kxtest
