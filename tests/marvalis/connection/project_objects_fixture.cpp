/*
 * Builds the customization record that the test server hands to the project's root. The groups,
 * actions, users and modules sections are made as text, the permission sections come from a record
 * of their own, and all are joined into one record. The group masks in the sections refer to the
 * groups listed first, so a change to the groups has to be carried through to the rest.
 */
#include "project_objects_fixture.h"

#include "support/cfrec_items.h"
#include "support/marvalis/groups_actions_text.h"
#include "support/marvalis/modules_text.h"
#include "support/marvalis/permissions_doubles.h"
#include "support/marvalis/users_text.h"

namespace kxtest {

// A group mask is text with four groups to a digit, the lowest group at the digit's highest bit: 8
// is group 0, 4 group 1, 2 group 2, 1 group 3, and 08 is group 4. Bob's 3 is 2 + 1, groups 2 and
// 3. The users' masks must agree with MaskOf in the fixture.
std::u16string ProjectCustomizationText() {
  kx::test::RecordItems items = {
      {u"Groups", GroupsSectionText(u"g-1", {{u"0", u"KxAdmin", u"", u"Y", u"N"},
                                             {u"1", u"Project Manager", u"", u"Y", u"N"},
                                             {u"2", u"Developer", u"", u"N", u"N"},
                                             {u"3", u"QATester", u"", u"N", u"N"},
                                             {u"4", u"Viewer", u"", u"N", u"N"}})},
      // ac_tester: QATester; ac_owner: Developer for its own items only; ac_admin: KxAdmin only.
      {u"Actions", ActionsSectionText(u"a-1", {{u"ac_tester", u"1", u"-", u"", u"", u"N"},
                                               {u"ac_owner", u"", u"2", u"", u"", u"N"},
                                               {u"ac_admin", u"8", u"-", u"", u"", u"N"}})},
      {u"Users", UsersSectionText(u"u-1", {{.name = u"bob", .group = u"3"},
                                           {.name = u"alice", .group = u"08"},
                                           {.name = u"root", .group = u"8"}})},
      // Module 1 is visible to Developer, module 2 to Viewer.
      {u"Modules", ModulesSectionText(u"m-1", {{u"1", u"Defects", u"", u"", u"2", u"1"},
                                               {u"2", u"Reports", u"", u"", u"08", u"2"}})},
  };
  // BG_SUMMARY: Project Manager may modify, Developer its own items; BG_CLOSED: Project Manager
  // only.
  const permtest::Rows fields = {{u"SF_COLUMN_NAME", u"SF_TABLE_NAME", u"SF_IS_KEY", u"SF_GRANT_MODIFY",
                                  u"SF_OWNER_SENSIBLE", u"SF_IS_TRANSITION_LOGIC", u"SF_IS_VISIBLE_IN_NEW_BUG"},
                                 {{u"BG_BUG_ID", u"BUG", u"Y", u"C", u"", u"N", u""},
                                  {u"BG_SUMMARY", u"BUG", u"N", u"4", u"2", u"N", u""},
                                  {u"BG_CLOSED", u"BUG", u"N", u"4", u"", u"N", u""},
                                  {u"BG_RESPONSIBLE", u"BUG", u"N", u"4", u"2", u"N", u""}}};
  const kx::test::RecordItems permissions =
      kx::test::ReadWithCFRec(permtest::PermissionsRecord(fields, permtest::FixtureTables()));
  // The permissions were read back into items so that their sections stand beside the others at
  // the top level.
  items.insert(items.end(), permissions.begin(), permissions.end());
  return kx::test::WriteWithCFRec(items);
}

}  // namespace kxtest
