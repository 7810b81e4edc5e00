/*
 * Decides which customization changes a user may commit. WorkOutCommitRights turns the group mask
 * and the two permission callbacks into a set of flags, and HasCommitRight tests one item's
 * requirement against them. OnlyOwnUserRecords judges the changes text itself instead of the
 * flags.
 */
#include "customization/commit_rights.h"

#include "runtime/permissions/hex_mask.h"
#include "runtime/records/cfrec.h"

namespace Global {

// Several items share one right, and those with kNone pass HasCommitRight for everybody. The size
// is fixed at 16, so an item removed without changing it would leave a trailing entry with a null
// section.
const CommitItem kCustomizationCommitOrder[16] = {
    {u"Users", CommitRight::kUsers},
    {u"Fields", CommitRight::kFieldsOrMail},
    {u"Modules", CommitRight::kModules},
    {u"Lists", CommitRight::kLists},
    {u"Groups", CommitRight::kGroups},
    {u"Actions", CommitRight::kFields},
    {u"Tables", CommitRight::kFields},
    {u"TransitionsRules", CommitRight::kFields},
    {u"MailConditions", CommitRight::kMail},
    {u"KPITypes", CommitRight::kKessa},
    {u"BusinessViews", CommitRight::kBusinessViews},
    {u"ReportProjectTemplates", CommitRight::kReportTemplates},
    {u"BreakdownTypes", CommitRight::kKessa},
    {u"Types", CommitRight::kRequirementTypes},
    {u"RBT", CommitRight::kNone},
    {u"Workflow", CommitRight::kNone},
};

CustomizationCommitRights WorkOutCommitRights(const WCHAR* groupMask, const TablePermission& tablePermission,
                                              const ActionPermission& actionPermission) {
  const bool administrator = HexMaskFirstBitSet(groupMask);
  // For an administrator the callback is not asked at all. An empty callback counts as a refusal,
  // as calling an empty std::function would throw.
  auto table = [&](const WCHAR* name) { return administrator || (tablePermission && tablePermission(name)); };
  auto action = [&](const WCHAR* name) { return actionPermission && actionPermission(name); };
  CustomizationCommitRights rights;
  rights.fields = table(u"SYSTEM_FIELD");
  rights.users = table(u"USERS");
  rights.groups = table(u"GROUPS");
  rights.modules = table(u"MODULES");
  rights.lists = table(u"LISTS");
  rights.mail = table(u"MAILCOND");
  rights.requirementTypes = table(u"REQ_TYPE");
  // The action lambda has no administrator shortcut, so this right and businessViews depend on the
  // callback even for administrators.
  rights.kessa = action(u"ac_KESSA_Category");
  rights.reportTemplates = administrator || action(u"ac_reportTemplate_category");
  rights.businessViews = action(u"ac_business_views_category");
  // This must follow the table look-ups, which would otherwise overwrite it. A user granted only
  // GROUPS ends with groups, users and fields, but not mail.
  if (rights.groups) rights.users = rights.fields = true;
  return rights;
}

bool HasCommitRight(const CustomizationCommitRights& rights, CommitRight right) {
  switch (right) {
    case CommitRight::kNone: return true;
    case CommitRight::kUsers: return rights.users;
    case CommitRight::kFieldsOrMail: return rights.fields || rights.mail;
    case CommitRight::kFields: return rights.fields;
    case CommitRight::kModules: return rights.modules;
    case CommitRight::kLists: return rights.lists;
    case CommitRight::kGroups: return rights.groups;
    case CommitRight::kMail: return rights.mail;
    case CommitRight::kKessa: return rights.kessa;
    case CommitRight::kBusinessViews: return rights.businessViews;
    case CommitRight::kReportTemplates: return rights.reportTemplates;
    case CommitRight::kRequirementTypes: return rights.requirementTypes;
  }
  // Reached only by a value outside the enumerators, which is refused.
  return false;
}

bool OnlyOwnUserRecords(const WCHAR* changesText, const WCHAR* userName) {
  if (!changesText || !*changesText || !userName || !*userName) return false;
  CFRec reader(changesText);
  int records = 0;
  for (;;) {
    const int read = reader.ReadRecord();
    if (read == 0) break;
    if (read < 0) return false;
    const WCHAR* name = reader.GetValue(u"US_USERNAME");
    // One record without a name, or with another user's, refuses the whole text, even after
    // earlier records matched.
    if (!name || lstrcmpiW(name, userName) != 0) return false;
    ++records;
  }
  return records > 0;
}

}  // namespace Global
