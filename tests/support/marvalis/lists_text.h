// Texts of the lists section for its tests: records, the list "Priority" (root 100, "R") holding
// "High" (101, view order 2, child "Urgent" 103) and "Low" (102, view order 1), and section texts.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "runtime/records/cfrec.h"

namespace kxtest {

// An item's value may itself be the text of another record, and the nested texts below are built
// that way.
inline std::u16string Record(const std::vector<std::pair<const char16_t*, std::u16string>>& items) {
  CFRec record;
  for (const auto& item : items) record.AddItem(item.first, item.second.c_str());
  return record.GetRecordString().GetString();
}

// The columns sit in a record of their own, stored as the text of the FIELDS item. The row for
// "Low" is thus ID "102" beside a FIELDS text whose LS_FATHER_ID is "100".
inline std::u16string NodeRow(const char16_t* id, const char16_t* father, const char16_t* name, const char16_t* order) {
  return Record({{u"ID", id},
                 {u"FIELDS", Record({{u"LS_FATHER_ID", father}, {u"LS_NAME", name}, {u"LS_SYSTEM", u"A"},
                                     {u"LS_VIEW_ORDER", order}, {u"IS_TEMPLATE", u"N"}})}});
}

// The column record comes first and maps each column to its own name. "Low" is appended last
// although its view order 1 is below the 2 of "High", so text order and view order differ.
inline std::u16string PriorityNodes() {
  std::u16string nodes = Record({{u"LS_NAME", u"LS_NAME"}, {u"LS_SYSTEM", u"LS_SYSTEM"},
                                 {u"LS_FATHER_ID", u"LS_FATHER_ID"}, {u"LS_VIEW_ORDER", u"LS_VIEW_ORDER"},
                                 {u"IS_TEMPLATE", u"IS_TEMPLATE"}, {u"HIDE_IN_CUST", u"HIDE_IN_CUST"}});
  // Written out because NodeRow would add a father and the system value "A"; the root has no
  // LS_FATHER_ID item and carries "R".
  nodes += Record({{u"ID", u"100"},
                   {u"FIELDS", Record({{u"LS_NAME", u"Priority"}, {u"LS_SYSTEM", u"R"}, {u"LS_VIEW_ORDER", u""},
                                       {u"IS_TEMPLATE", u"N"}, {u"HIDE_IN_CUST", u"N"}})}});
  nodes += NodeRow(u"101", u"100", u"High", u"2");
  nodes += NodeRow(u"103", u"101", u"Urgent", u"");
  nodes += NodeRow(u"102", u"100", u"Low", u"1");
  return nodes;
}

// A list of a root alone: its column record and root row.
inline std::u16string RootOnlyNodes(const char16_t* name, const char16_t* id) {
  return Record({{u"LS_NAME", u"LS_NAME"}, {u"LS_SYSTEM", u"LS_SYSTEM"}, {u"LS_FATHER_ID", u"LS_FATHER_ID"}}) +
         Record({{u"ID", id}, {u"FIELDS", Record({{u"LS_NAME", name}, {u"LS_SYSTEM", u"A"}})}});
}

// The lists follow one another without a separator, each bringing its own column record. DIGEST is
// "d1" whatever the lists are.
inline std::u16string ListsText(const std::vector<std::u16string>& lists) {
  std::u16string data;
  for (const auto& nodes : lists) data += nodes;
  return Record({{u"DIGEST", u"d1"}, {u"DATA", data}});
}

inline std::u16string ListRecord(const char16_t* name, const std::u16string& nodes) {
  return Record({{u"Name", name}, {u"Nodes", nodes}});
}

}  // namespace kxtest
