// The rights a customization commit needs of the logged-in user, and the order in which the commit
// gathers the sections' changes. The rights are worked out once per commit, before the root's lock
// is entered: the action rights ask the connection, which reaches the customization again through
// the project data on its own locks.
#pragma once

#include <functional>

#include "kx/windows.h"

struct CustomizationCommitRights {
  bool fields = false;
  bool users = false;
  bool groups = false;
  bool modules = false;
  bool lists = false;
  bool mail = false;
  bool requirementTypes = false;
  bool kessa = false;
  bool reportTemplates = false;
  bool businessViews = false;
};

// Which right a section's changes need.
enum class CommitRight {
  kNone,
  kUsers,         // users, or every record is the logged-in user's own (OnlyOwnUserRecords)
  kFieldsOrMail,  // the fields' changes
  kFields,
  kModules,
  kLists,
  kGroups,
  kMail,
  kKessa,
  kBusinessViews,
  kReportTemplates,
  kRequirementTypes,
};

// One item of the commit record: the section's name, which is also the item's name.
struct CommitItem {
  const WCHAR* section;
  CommitRight right;
};

namespace Global {

// The items in the order the commit asks the sections for their changes.
extern const CommitItem kCustomizationCommitOrder[16];

// The modify permission of the permissions section on a table, and the connection's action
// permission, for the logged-in user.
typedef std::function<bool(const WCHAR* table)> TablePermission;
typedef std::function<bool(const WCHAR* action)> ActionPermission;

// The rights of a user with that group mask. Group 0 (the first bit of the mask) is the
// administrators' group: it holds every table right, and the report templates' action right.
// The groups right also gives the users and fields rights.
CustomizationCommitRights WorkOutCommitRights(const WCHAR* groupMask, const TablePermission& tablePermission,
                                              const ActionPermission& actionPermission);

// Whether the rights allow that item's changes (kUsers: the users right alone).
bool HasCommitRight(const CustomizationCommitRights& rights, CommitRight right);

// True when the changes text holds at least one record and every record's US_USERNAME equals the
// user's name without regard to case: a user may always commit changes of their own record only.
// A text that cannot be read is false.
bool OnlyOwnUserRecords(const WCHAR* changesText, const WCHAR* userName);

}  // namespace Global
