// The rights of a customization commit: which table and action permissions give which right, the
// administrators' group, and the users' own-record rule.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "customization/commit_rights.h"
#include "kx/codepage.h"
#include "runtime/records/cfrec.h"

namespace {

typedef std::set<std::u16string> Names;

CustomizationCommitRights RightsOf(const char16_t* mask, const Names& tables, const Names& actions) {
  return Global::WorkOutCommitRights(
      mask, [&](const WCHAR* table) { return tables.count(table) > 0; },
      [&](const WCHAR* action) { return actions.count(action) > 0; });
}

// The rights as a text, so a failing case shows all of them.
std::string Flags(const CustomizationCommitRights& r) {
  std::string text;
  auto add = [&](bool on, const char* name) {
    if (on) text += std::string(text.empty() ? "" : " ") + name;
  };
  add(r.fields, "fields");
  add(r.users, "users");
  add(r.groups, "groups");
  add(r.modules, "modules");
  add(r.lists, "lists");
  add(r.mail, "mail");
  add(r.requirementTypes, "reqtypes");
  add(r.kessa, "kessa");
  add(r.reportTemplates, "reports");
  add(r.businessViews, "views");
  return text;
}

TEST(CommitRightsTest, EachRightComesFromItsTableOrAction) {
  const struct {
    const char16_t* mask;
    Names tables;
    Names actions;
    std::string expected;
  } cases[] = {
      {u"1", {}, {}, ""},
      {u"1", {u"SYSTEM_FIELD"}, {}, "fields"},
      {u"1", {u"USERS"}, {}, "users"},
      // The groups right brings the users and fields rights with it.
      {u"1", {u"GROUPS"}, {}, "fields users groups"},
      {u"1", {u"MODULES", u"LISTS"}, {}, "modules lists"},
      {u"1", {u"MAILCOND"}, {}, "mail"},
      {u"1", {u"REQ_TYPE"}, {}, "reqtypes"},
      {u"1", {}, {u"ac_KESSA_Category"}, "kessa"},
      {u"1", {}, {u"ac_reportTemplate_category"}, "reports"},
      {u"1", {}, {u"ac_business_views_category"}, "views"},
      // An administrator (group 0: the mask's first digit has its 8 bit) holds every table right
      // and the report templates' right, but still needs the actions of KPI types and views.
      {u"8", {}, {}, "fields users groups modules lists mail reqtypes reports"},
      {u"F0", {}, {}, "fields users groups modules lists mail reqtypes reports"},
      {u"80", {}, {u"ac_KESSA_Category", u"ac_business_views_category"},
       "fields users groups modules lists mail reqtypes kessa reports views"},
      // Group 1 alone is no administrator; an empty mask neither.
      {u"4", {}, {}, ""},
      {u"", {}, {}, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Flags(RightsOf(c.mask, c.tables, c.actions)), c.expected) << "mask " << KxToUtf8(c.mask);
  }
}

TEST(CommitRightsTest, AdministratorsAreNotAskedForTablePermissions) {
  int asked = 0;
  Global::WorkOutCommitRights(
      u"8",
      [&](const WCHAR*) {
        ++asked;
        return false;
      },
      [](const WCHAR*) { return false; });
  EXPECT_EQ(asked, 0);
}

TEST(CommitRightsTest, EveryItemNeedsItsRight) {
  CustomizationCommitRights none;
  CustomizationCommitRights fields;
  fields.fields = true;
  CustomizationCommitRights mail;
  mail.mail = true;
  const struct {
    const char16_t* section;
    bool withNone, withFields, withMail;
  } cases[] = {
      {u"Users", false, false, false},        {u"Fields", false, true, true},
      {u"Modules", false, false, false},      {u"Lists", false, false, false},
      {u"Groups", false, false, false},       {u"Actions", false, true, false},
      {u"Tables", false, true, false},        {u"TransitionsRules", false, true, false},
      {u"MailConditions", false, false, true}, {u"KPITypes", false, false, false},
      {u"BusinessViews", false, false, false}, {u"ReportProjectTemplates", false, false, false},
      {u"BreakdownTypes", false, false, false}, {u"Types", false, false, false},
      {u"RBT", true, true, true},             {u"Workflow", true, true, true},
  };
  ASSERT_EQ(std::size(cases), std::size(Global::kCustomizationCommitOrder));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const CommitItem& item = Global::kCustomizationCommitOrder[i];
    // The order of the commit record.
    ASSERT_EQ(std::u16string(item.section), cases[i].section) << "position " << i;
    EXPECT_EQ(Global::HasCommitRight(none, item.right), cases[i].withNone) << KxToUtf8(item.section);
    EXPECT_EQ(Global::HasCommitRight(fields, item.right), cases[i].withFields) << KxToUtf8(item.section);
    EXPECT_EQ(Global::HasCommitRight(mail, item.right), cases[i].withMail) << KxToUtf8(item.section);
  }
}

std::u16string UserRecords(std::initializer_list<const char16_t*> names) {
  std::u16string text;
  for (const char16_t* name : names) {
    CFRec record;
    record.AddItem(u"US_USERNAME", name);
    record.AddItem(u"Updated", u"Y");
    CBstr one = record.GetRecordString();
    text.append(one.GetString(), static_cast<size_t>(one.GetLength()));
  }
  return text;
}

TEST(CommitRightsTest, OwnRecordsAreEveryRecordTheLoggedInUsers) {
  const struct {
    std::u16string text;
    bool expected;
  } cases[] = {
      {UserRecords({u"alice"}), true},
      {UserRecords({u"ALICE", u"Alice"}), true},
      // The first record is the user's own, the second another user's: not only own records.
      {UserRecords({u"alice", u"bob"}), false},
      {UserRecords({u"bob", u"alice"}), false},
      {UserRecords({u""}), false},
      {u"", false},
      // A text that is not a record, or a record that breaks off, is no proof of anything.
      {u"alice", false},
      {UserRecords({u"alice"}) + u"{\r\nUS_USERNAME:", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Global::OnlyOwnUserRecords(c.text.c_str(), u"alice"), c.expected) << KxToUtf8(c.text);
  }
  EXPECT_FALSE(Global::OnlyOwnUserRecords(UserRecords({u""}).c_str(), u""));
}

}  // namespace
