// The exported name constants checked against their naming rules: every constant's text is
// recomputed here from its name and its group's rule, and the counts, the exceptional texts and
// the shared texts are compared with what the system documents.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "runtime/names/name_constants.h"

namespace {

// Kind decides which tests look at an entry. Only a rule entry has its text recomputed by
// ValueByRule; table entries must have a name ending in _TABLE, an own entry's text follows no
// rule, and the single alias entry stays out of the shared-text count.
enum class Kind { table, rule, own, alias };
// The way a rule entry's text comes from its name. same uses the name as it stands, prepend puts
// the to text in front, and replace and drop both cut the from prefix and put the to text in its
// place. An entry with prepend, replace or drop therefore needs a non-null to, and the last two
// also need a non-null from.
enum class Rule { none, same, replace, prepend, drop };

struct Entry {
  const char* name;
  // Address of the exported constant rather than its text, so the table can be constexpr while the
  // text is read through the pointer when a test runs.
  const WCHAR* const* constant;
  Kind kind;
  Rule rule;
  const char* from;
  const char* to;
  // Address of the constant that an alias entry repeats. It is compared as an address, not as
  // text.
  const WCHAR* const* alias_of;
};

// A constant table: no code runs to build it, which keeps this file quick to compile.
constexpr Entry kCatalog[] = {
#define NAME_CONSTANT(name, kind, rule, from, to, alias_of) \
  {#name, &name, Kind::kind, Rule::rule, from, to, alias_of},
#include "name_constants_catalog.inc"
#undef NAME_CONSTANT
};

// Copies the table once, on the first call, and keeps its order. Tests that use front(), back() or
// a fixed index depend on the order of the lines in the catalog include.
const std::vector<Entry>& Catalog() {
  static const std::vector<Entry> entries(std::begin(kCatalog), std::end(kCatalog));
  return entries;
}

// The constants' texts are ASCII; anything else shows up as '?' and fails the comparisons.
std::string Narrow(const WCHAR* text) {
  std::string out;
  // A null text gives the same empty string as an empty text, so a caller that must tell them
  // apart has to check the pointer itself.
  for (; text && *text; ++text) out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
  return out;
}

std::string Text(const Entry& e) { return Narrow(*e.constant); }

// An empty string is refused too, so a constant with an empty text would turn up among the
// exceptional texts.
bool IsUpperIdentifier(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

bool EndsWith(const std::string& s, const std::string& tail) {
  // The size check has to come first: with a tail longer than s the unsigned subtraction would
  // wrap, and compare would throw for a position past the end.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// What a rule-following column's text must be, worked out from its name alone.
std::string ValueByRule(const Entry& e) {
  const std::string name = e.name;
  switch (e.rule) {
    case Rule::same: return name;
    case Rule::prepend: return e.to + name;
    case Rule::replace:
    case Rule::drop:
      // rfind with position 0 can match only at the start, which makes it a prefix test. A name
      // without the prefix yields a marker text that no rule-following constant holds, so the
      // mistake shows in the failure message.
      if (name.rfind(e.from, 0) != 0) return "<name lacks " + std::string(e.from) + ">";
      // With from "BUG_" and to "BG_", the name BUG_STATUS loses its first four characters and
      // becomes BG_STATUS.
      return e.to + name.substr(std::string(e.from).size());
    case Rule::none: break;
  }
  // Reached by an entry marked as rule whose rule is none; the marker makes the comparison fail
  // instead of letting the entry pass unchecked.
  return "<no rule>";
}

// The four counts add up to the total (125 + 1285 + 209 + 1 = 1620), so adding a constant means
// changing the total and the count of its kind together.
TEST(NameConstants, CountsByKind) {
  std::map<Kind, int> counts;
  for (const Entry& e : Catalog()) ++counts[e.kind];
  EXPECT_EQ(Catalog().size(), 1620u);
  EXPECT_EQ(counts[Kind::table], 125);
  EXPECT_EQ(counts[Kind::rule], 1285);
  EXPECT_EQ(counts[Kind::own], 209);
  EXPECT_EQ(counts[Kind::alias], 1);
}

TEST(NameConstants, NamesAreUniqueAndAllButOneUpperCase) {
  std::set<std::string> names;
  std::vector<std::string> mixed;
  for (const Entry& e : Catalog()) {
    // insert reports false for a name already seen. EXPECT rather than ASSERT keeps the loop
    // going, so one run lists all repeated names.
    EXPECT_TRUE(names.insert(e.name).second) << e.name;
    if (!IsUpperIdentifier(e.name)) mixed.push_back(e.name);
  }
  // The mixed case is in the name alone: the text of AttachmentName is "ATTACHMENT", as SpotValues
  // checks.
  EXPECT_EQ(mixed, std::vector<std::string>{"AttachmentName"});
}

TEST(NameConstants, RuleFollowingColumnsHaveTheirRuleValue) {
  for (const Entry& e : Catalog()) {
    // The null check covers all kinds, because Narrow would turn a null constant into an empty
    // string and hide it from the text comparisons.
    ASSERT_NE(*e.constant, nullptr) << e.name;
    if (e.kind == Kind::rule) {
      EXPECT_EQ(Text(e), ValueByRule(e)) << e.name;
    }
  }
}

TEST(NameConstants, TableConstantsEndInTable) {
  std::set<std::string> tables, columns_named_table;
  for (const Entry& e : Catalog()) {
    if (e.kind == Kind::table) {
      EXPECT_TRUE(EndsWith(e.name, "_TABLE")) << e.name;
      tables.insert(e.name);
    } else if (EndsWith(e.name, "_TABLE") && e.kind == Kind::rule) {
      // Gathered so that a new rule-following column with this ending has to be added to the
      // expected set by hand.
      columns_named_table.insert(e.name);
    }
  }
  EXPECT_EQ(tables.size(), 125u);
  // Columns whose names happen to end like a table constant.
  EXPECT_EQ(columns_named_table,
            (std::set<std::string>{"ACTION_OWNERED_TABLE", "SYSTEMFIELD_REFERENCE_TABLE"}));
}

TEST(NameConstants, PrefixConstantsHoldTheColumnPrefix) {
  std::map<std::string, std::string> prefixes;
  for (const Entry& e : Catalog())
    if (EndsWith(e.name, "_TABLE_PREFIX")) prefixes[e.name] = Text(e);
  const std::map<std::string, std::string> expected = {
      {"REQ_TABLE_PREFIX", "RQ_"},      {"TEST_TABLE_PREFIX", "TS_"},
      {"TSTEST_TABLE_PREFIX", "TC_"},   {"COMPONENT_TABLE_PREFIX", "CO_"},
      {"RESOURCES_TABLE_PREFIX", "RSC_"}, {"BPM_TABLE_PREFIX", "BPMM_"}};
  EXPECT_EQ(prefixes, expected);
}

TEST(NameConstants, OnlyTheDocumentedTextsLeaveTheUpperCaseAlphabet) {
  // Collects texts, not names: two constants with the same unusual text count once. A dot, a
  // hyphen, a lower-case letter or a blank is enough to land here, as with "8.1.7", "8i" or
  // "CE_CREATED_BY ".
  std::set<std::string> exceptional;
  for (const Entry& e : Catalog())
    if (!IsUpperIdentifier(Text(e))) exceptional.insert(Text(e));
  const std::set<std::string> expected = {
      "Name",  "Description", "Value", "Type",  "History", "HistoryRecord", "Time",  "Changer",
      "BUSINESS-PROCESS", "script.xml", "history.xml", "7.3.4", "8.0.4", "8.0.5", "8.1.6",
      "8.1.7", "8i", "CE_CREATED_BY "};
  EXPECT_EQ(exceptional, expected);
}

TEST(NameConstants, FortyTwoTextsAreNamedTwice) {
  // Inverts the catalog from text to names. The alias entry is left out because it would add one
  // more name under its table's text.
  std::map<std::string, std::set<std::string>> by_text;
  for (const Entry& e : Catalog())
    if (e.kind != Kind::alias) by_text[Text(e)].insert(e.name);
  // As an example, TABLE_NAME and SYSTEMFIELD_TABLE_NAME share the text SF_TABLE_NAME. The pair
  // counts once: from TABLE_NAME the prefixed name is found, while from SYSTEMFIELD_TABLE_NAME a
  // doubly prefixed name is looked for and not found.
  int shared = 0, systemfield_aliases = 0;
  for (const auto& [text, names] : by_text) {
    EXPECT_LE(names.size(), 2u) << text;
    if (names.size() != 2) continue;
    ++shared;
    // A SYSTEMFIELD_ column and its prefix-less alias: SF_<alias> is the shared text.
    for (const std::string& name : names)
      if (names.count("SYSTEMFIELD_" + name) && text == "SF_" + name) ++systemfield_aliases;
  }
  EXPECT_EQ(shared, 42);
  EXPECT_EQ(systemfield_aliases, 24);

  // These pairs must be among the shared ones but are not the full list. Inner sets make the order
  // of the two names irrelevant.
  const std::vector<std::set<std::string>> documented = {
      {"BPPARAM_TABLE", "FW_BPPARAM"},       {"COMPONENT_TABLE", "FW_COMPONENT"},
      {"CROS_REF_OLE_IND", "CROS_REF_FILEINDEX"}, {"USERSGROUP_TABLE", "FW_GROUPS"},
      {"HISTORY_KEY", "HS_KEY"},             {"HISTORY_CHANGER", "HS_CHANGER"},
      {"HISTORY_TABLE_NAME", "HS_TABLE_NAME"}, {"LOCKS_TABLE", "LOCKS"},
      {"REQ_COUNT", "RQ_NO_OF_SONS"},        {"SYSTEMFIELD_TABLE_NAME", "TABLE_NAME"},
      {"SYSTEMFIELD_DEFAULT_VAL", "IS_VISIBLE_FOR_GROUPS"},
      {"VC_SP_USERNAME", "SP_VC_USER_NAME"}, {"TASKS_STATE", "TASK_STATE_TABLE"},
      {"BUSINESSPROCESS_TABLE", "TEST_TABLE"}, {"BUSINESSPROCESS_ID", "TEST_TEST_ID"}};
  std::set<std::set<std::string>> pairs;
  for (const auto& [text, names] : by_text)
    if (names.size() == 2) pairs.insert(names);
  for (const auto& pair : documented) EXPECT_TRUE(pairs.count(pair)) << *pair.begin();
}

TEST(NameConstants, SpotValues) {
  const struct {
    // A reference, so each row reads the exported constant itself.
    const WCHAR* const& constant;
    const char* expected;
  } cases[] = {
      {BUG_TABLE, "BUG"},
      {BUG_STATUS, "BG_STATUS"},
      {BUG_VER_STAMP, "BG_BUG_VER_STAMP"},
      {TESTSET_TABLE, "CYCLE"},
      {ATTACHMENT_TABLE, "CROS_REF"},
      {TEST_TABLE_PREFIX, "TS_"},
      {RC_REQ_ID, "RC_REQ_ID"},
      {RUN_OS_NAME, "RN_OS_NAME"},
      {RUN_OS_SP, "RN_OS_SP"},
      {RUN_OS_BUILD, "RN_OS_BUILD"},
      {RUN_VC_LOKEDBY, "RN_VC_LOKEDBY"},
      {TSTSET_OS_CONFIG, "TC_OS_CONFIG"},
      {TESTSETVER_STAMP, "CY_CYCLE_VER_STAMP"},
      {TESTSET_OS_CONFIG, "CY_OS_CONFIG"},
      {BPTOCOMPONENTS_VER_STAMP, "BC_VER_STAMP"},
      {ALL_VTS, "AL_VTS"},
      {STEP_ORIJ_TEST_ID, "ST_TEST_ID"},
      {FW_BP, "BUSINESS-PROCESS"},
      {FW_COMPONENTS, "COMPONENTS"},
      {FW_BPSCRIPT_FILENAME, "script.xml"},
      {FW_HISTORY_RECORD, "HistoryRecord"},
      {BASELINE_FREC_ITEM, "BASELINE_ID"},
      {ORACLE_VERSION_817, "8.1.7"},
      {ORACLE_VERSION_8I, "8i"},
      {AttachmentName, "ATTACHMENT"},
      {TABLE_NAME, "SF_TABLE_NAME"},
      {IS_TRANSIENT, "IS_TRANSIENT"},
      {SYSTRANS_ENGLISH, "ENGLISHVALUE"},
      {CROS_REF_CKOUT_PATH, "CROS_REF_CKOUT_PATH"},
      {PARAM_IGNORE_TSTEST_PARAMS, "SP_IGNORE_TEST_INSTANCE_PARAMETERS"},
      {APPLICATION_ENTITY_FOLDER_ID, "AEF_ITEM_ID"},
      {TASKL_TYPE_TABLE, "TASK_LOG_TYPE"},
      {ENVIRONMENT_NAME, "ENV_NAME"},
  };
  for (const auto& c : cases) EXPECT_EQ(Narrow(c.constant), c.expected);
}

TEST(NameConstants, ChangeEntryCreatorKeepsItsTrailingBlank) {
  EXPECT_EQ(Narrow(CHANGE_ENTRY_CREATED_BY), "CE_CREATED_BY ");
  // Thirteen visible characters plus the blank. The length is checked separately so that trimming
  // the text in both places above would still be noticed.
  EXPECT_EQ(std::char_traits<char16_t>::length(CHANGE_ENTRY_CREATED_BY), 14u);
}

TEST(NameConstants, ParameterValueTableIsTheParameterTable) {
  // Comparing two WCHAR pointers compares addresses, so both constants must point to the very same
  // string; an equal copy would not pass.
  EXPECT_EQ(PV_DATA_TYPE, PARAM_TABLE);
  EXPECT_EQ(Narrow(PV_DATA_TYPE), "STEP_PARAMS");
  const Entry& last = Catalog().back();
  EXPECT_STREQ(last.name, "PV_DATA_TYPE");
  EXPECT_EQ(last.alias_of, &PARAM_TABLE);
}

TEST(NameConstants, DeclarationOrderRunsTableByTable) {
  EXPECT_STREQ(Catalog().front().name, "APPLICATION_ENTITY_FOLDER_TABLE");
  EXPECT_STREQ(Catalog()[1].name, "APPLICATION_ENTITY_FOLDER_ID");
  // The last entry is the alias, so the final constant with a text of its own stands one place
  // before it.
  EXPECT_STREQ(Catalog()[Catalog().size() - 2].name, "ENVIRONMENT_NAME");
}

}  // namespace
