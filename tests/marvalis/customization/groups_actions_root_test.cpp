// The user groups and the actions with the real customization root, made by the project data over
// the logged-in link and loaded from the test server's answer together with the users and the
// permissions: group names resolve through the groups section, membership goes through the users,
// deleting a group reaches users and actions, and an owner-only grant of a delete action reaches
// the table permissions.
#include "connection/project_data.h"
#include "customization/users_groups_section.h"
#include "customization_fixture.h"
#include "customization_users.h"
#include "framework/list.h"
#include "support/marvalis/groups_actions_text.h"
#include "kx/codepage.h"
#include "support/marvalis/permissions_doubles.h"
#include "runtime/containers/plain_list_maker.h"
#include "support/cfrec_items.h"
#include "support/link_answers.h"
#include "support/seam_guard.h"
#include "support/marvalis/users_text.h"
#include "support/error_codes.h"

namespace custtest {
namespace {

using kxtest::kGenError;
// The low word is the decimal number beside each code: 0x0514 is 1300. The high word 0x8004 marks
// a failure in the interface-specific range.
constexpr HRESULT kNoPermission = static_cast<HRESULT>(0x80040514);    // 1300
constexpr HRESULT kUserNotFound = static_cast<HRESULT>(0x80040528);    // 1320
constexpr HRESULT kSystemGroup = static_cast<HRESULT>(0x800405C9);     // 1481
constexpr HRESULT kGroupCreate = static_cast<HRESULT>(0x800405CA);     // 1482
using kxtest::kInvalidParam;
constexpr HRESULT kInvalidRequest = static_cast<HRESULT>(0x8004145A);  // 5210
constexpr HRESULT kObjectDeleted = static_cast<HRESULT>(0x80041772);   // 6002

// Groups 0 and 1 are system groups. alice (the logged-in user, mask "1") is a QATester; bob is in
// KxAdmin and Developer; carol is a Developer.
std::u16string Answer() {
  // Masks are read from the left, four groups to a digit. For ac_x "28" is groups 2 and 4, with
  // "1" (group 3) as owner-only. For ac_plain "6" is groups 1 and 2. bob's "A" is groups 0 and 2.
  kx::test::RecordItems items = {
      {u"Groups", kxtest::GroupsSectionText(u"g-1", {{u"0", u"KxAdmin", u"", u"Y", u"N"},
                                                      {u"1", u"Project Manager", u"", u"Y", u"N"},
                                                      {u"2", u"Developer", u"", u"N", u"N"},
                                                      {u"3", u"QATester", u"", u"N", u"N"},
                                                      {u"4", u"Viewer", u"", u"N", u"N"}})},
      {u"Actions", kxtest::ActionsSectionText(u"a-1", {{u"ac_x", u"28", u"1", u"Y", u"-", u"N"},
                                                        {u"ac_plain", u"6", u"-", u"", u"", u""},
                                                        {u"ac_delete_bug", u"", u"0", u"", u"BUG", u""},
                                                        {u"ac_modify_bug", u"", u"0", u"", u"BUG", u""}})},
      {u"Users", kxtest::UsersSectionText(u"u-1", {{.name = u"alice", .group = u"1"},
                                                   {.name = u"bob", .group = u"A"},
                                                   {.name = u"carol", .group = u"2"}})},
  };
  // The permissions come as a finished record. It is taken apart and its items are appended, so
  // that one answer holds all the sections side by side.
  const kx::test::RecordItems permissions = kx::test::ReadWithCFRec(
      permtest::PermissionsRecord(permtest::FixtureFields(), permtest::FixtureTables()));
  items.insert(items.end(), permissions.begin(), permissions.end());
  return kx::test::WriteWithCFRec(items);
}

_variant_t Text(const char16_t* text) { return _variant_t(text); }

// The variant takes a reference of its own, so a temporary smart pointer may be passed in.
_variant_t Object(IDispatch* object) { return _variant_t(object); }

// Loads the whole customization once per test and keeps the root with the sections the tests
// drive. A change made through one section can then be checked through another.
class GroupsActionsRootTest : public CustomizationTest {
 protected:
  void SetUp() override {
    CustomizationTest::SetUp();
    // A fatal failure in the base SetUp ends only that function. Without this check the setup
    // would go on with no usable link.
    if (HasFatalFailure()) return;
    // The makers have to be in place before the project data is asked for its customization, which
    // is made through the first. The lists the tests read come from the second.
    seams_.Install(&Global::SetCustomizationMaker, &Global::MakeCustomization);
    seams_.Install(&Global::SetPlainListMaker, &Global::MakeFrameworkPlainList);
    // Queued before GetCustomization, whose load asks the server for this answer.
    Server().Enqueue("GetProjectCustomizationData", kxtest::TextAnswer(KxToUtf8(Answer())));
    ProjectDataRef data;
    ASSERT_EQ(CProjectData::FindForLink(ServerLink(), data), S_OK);
    CComPtr<IProjectCustomization> root;
    ASSERT_EQ(data->GetCustomization(ServerLink(), &root), S_OK);
    // The class itself is needed for Section(), which the changes texts below are read through.
    // The COM interfaces are queried separately.
    root_ = static_cast<CCustomization*>(root.p);
    CComPtr<IDispatch> dispatch;
    ASSERT_EQ(root->GetDispatch(&dispatch), S_OK);
    ASSERT_EQ(dispatch.QueryInterface(&customization_), S_OK);
    CComPtr<ICustomizationUsersGroups> groups;
    ASSERT_EQ(customization_->get_UsersGroups(&groups), S_OK);
    ASSERT_EQ(groups.QueryInterface(&groups_), S_OK);
    ASSERT_EQ(customization_->get_Actions(&actions_), S_OK);
    ASSERT_EQ(customization_->get_Users(&users_), S_OK);
  }
  // Lets go of the sections first, then of the root, and only then of the link the base fixture
  // takes down.
  void TearDown() override {
    users_.Release();
    actions_.Release();
    groups_.Release();
    customization_.Release();
    root_.Release();
    CustomizationTest::TearDown();
  }

  // A failed lookup is recorded and gives a null pointer. The lookup returns the oldest group
  // interface, so the newest is queried for the tests.
  CComPtr<ICustomizationUsersGroup3> Group(const char16_t* name) {
    CComPtr<ICustomizationUsersGroup> group;
    EXPECT_EQ(groups_->get_Group(Text(name), &group), S_OK);
    CComPtr<ICustomizationUsersGroup3> latest;
    if (group) { EXPECT_EQ(group.QueryInterface(&latest), S_OK); }
    return latest;
  }
  CComPtr<ICustomizationAction4> Action(const char16_t* name) {
    CComPtr<ICustomizationAction> action;
    EXPECT_EQ(actions_->get_Action(kxtest::Bstr(name), &action), S_OK);
    CComPtr<ICustomizationAction4> latest;
    if (action) { EXPECT_EQ(action.QueryInterface(&latest), S_OK); }
    return latest;
  }
  CComPtr<ICustomizationUser> User(const char16_t* name) {
    CComPtr<ICustomizationUser> user;
    EXPECT_EQ(users_->get_User(kxtest::Bstr(name), &user), S_OK);
    return user;
  }
  bool InGroup(const char16_t* user, const char16_t* group) {
    // Starts as neither true nor false, so a call that leaves it alone does not count as
    // membership.
    VARIANT_BOOL in = 2;
    EXPECT_EQ(User(user)->get_In_Group(Text(group), &in), S_OK);
    return in == VARIANT_TRUE;
  }
  // The names of a list of groups or users, in list order.
  static std::vector<std::u16string> Names(IList* list) {
    std::vector<std::u16string> names;
    LONG count = 0;
    // A missing list gives a text of its own, so that it cannot be mistaken for an empty one.
    if (!list || list->get_Count(&count) != S_OK) return {u"<no list>"};
    // The list counts from 1, so the last index is the count itself.
    for (LONG i = 1; i <= count; ++i) {
      _variant_t item;
      EXPECT_EQ(list->get_Item(i, &item), S_OK);
      CComPtr<ICustomizationUsersGroup> group;
      CComPtr<ICustomizationUser> user;
      BSTR name = nullptr;
      // An item is tried as a group first and then as a user, so one helper serves both kinds of
      // list. An item that is neither keeps a null name and shows up as such in the result.
      if (item.vt == VT_DISPATCH && SUCCEEDED(item.pdispVal->QueryInterface(KxIidOf<ICustomizationUsersGroup>(),
                                                                            reinterpret_cast<void**>(&group)))) {
        group->get_Name(&name);
      } else if (item.vt == VT_DISPATCH && SUCCEEDED(item.pdispVal->QueryInterface(
                                               KxIidOf<ICustomizationUser>(), reinterpret_cast<void**>(&user)))) {
        user->get_Name(&name);
      }
      names.push_back(kxtest::TakeText(name, kxtest::kNull));
    }
    return names;
  }
  std::vector<std::u16string> Granted(const char16_t* action) {
    CComPtr<IList> list;
    EXPECT_EQ(Action(action)->get_Groups(&list), S_OK);
    return Names(list);
  }
  std::vector<std::u16string> OwnerOnly(const char16_t* action) {
    CComPtr<IList> list;
    EXPECT_EQ(Action(action)->get_OwnerOnlyGroups(&list), S_OK);
    return Names(list);
  }
  static VARIANT_BOOL Flag(HRESULT (ICustomizationUsersGroup::*get)(VARIANT_BOOL*), ICustomizationUsersGroup* group) {
    VARIANT_BOOL flag = 2;
    EXPECT_EQ((group->*get)(&flag), S_OK);
    return flag;
  }

  // A section's changes text, as the commit takes it.
  CBstr Changes(CustomizationSectionId id) {
    // Asks the section directly, so a test can read what would be sent without committing
    // anything.
    CBstr changes;
    EXPECT_EQ(root_->Section(id)->GetChangesText(changes), S_OK);
    return changes;
  }

  kxtest::SeamGuards seams_;
  CComPtr<CCustomization> root_;
  CComPtr<ICustomization3> customization_;
  CComPtr<ICustomizationUsersGroups3> groups_;
  CComPtr<ICustomizationActions> actions_;
  CComPtr<ICustomizationUsers> users_;
};

TEST_F(GroupsActionsRootTest, ActionsListTheirGroupsAndWriteThemByName) {
  // Mask "28" in names: group 2 is Developer and group 4 is Viewer. The owner-only mask "1" is
  // group 3, QATester.
  EXPECT_EQ(Granted(u"ac_x"), (std::vector<std::u16string>{u"Developer", u"Viewer"}));
  EXPECT_EQ(OwnerOnly(u"ac_x"), std::vector<std::u16string>{u"QATester"});
  VARIANT_BOOL changed = VARIANT_TRUE;
  // Loading alone must not count as a change, otherwise the check after the first write would
  // prove nothing.
  ASSERT_EQ(customization_->get_IsChanged(&changed), S_OK);
  EXPECT_EQ(changed, VARIANT_FALSE);

  // A group name resolves through the groups section: QATester moves to the grant mask.
  ASSERT_EQ(Action(u"ac_x")->AddGroup(Text(u"qatester")), S_OK);
  EXPECT_EQ(Granted(u"ac_x"), (std::vector<std::u16string>{u"Developer", u"QATester", u"Viewer"}));
  EXPECT_TRUE(OwnerOnly(u"ac_x").empty());
  ASSERT_EQ(customization_->get_IsChanged(&changed), S_OK);
  EXPECT_EQ(changed, VARIANT_TRUE);
  EXPECT_EQ(Action(u"ac_x")->AddGroup(Text(u"Nobody")), kInvalidParam);
  EXPECT_EQ(TakeErrorDescription(), u"Failed to find user group.");

  // The changes text: one record per updated action in name order, the groups as numbered records.
  CComPtr<ICustomizationAction4> plain = Action(u"ac_plain");
  // Groups 1 and 2 are all that mask "6" holds, so the action ends without groups. It must then be
  // written as an empty record and not be left out.
  ASSERT_EQ(plain->RemoveGroup(Text(u"Developer")), S_OK);
  ASSERT_EQ(plain->RemoveGroup(Text(u"Project Manager")), S_OK);
  // ac_x was changed first but ac_plain is written first, which shows that the order is by name.
  // The two actions on BUG were not changed and have no record.
  CFRec records(Changes(CustomizationSectionId::kActions));
  ASSERT_EQ(records.ReadRecord(), 1);
  EXPECT_EQ(kx::test::ItemsOf(records), (kx::test::RecordItems{{u"AC_ACTION_NAME", u"ac_plain"},
                                                               {u"Groups", u"{\r\n}\r\n"},
                                                               {u"OwnerOnlyGroups", u"{\r\n}\r\n"},
                                                               {u"AC_IS_AUDIT", u"N"}}));
  ASSERT_EQ(records.ReadRecord(), 1);
  EXPECT_EQ(std::u16string(records.GetValue(u"AC_ACTION_NAME")), u"ac_x");
  // The keys count the entries from 1 and are not group ids: Viewer has id 4 but stands under "3".
  EXPECT_EQ(kx::test::ReadWithCFRec(records.GetValue(u"Groups")),
            (kx::test::RecordItems{{u"1", u"Developer"}, {u"2", u"QATester"}, {u"3", u"Viewer"}}));
  EXPECT_EQ(std::u16string(records.GetValue(u"AC_IS_AUDIT")), u"Y");
  EXPECT_EQ(records.ReadRecord(), 0);
}

TEST_F(GroupsActionsRootTest, AUserIsPermittedThroughAnyOfItsGroups) {
  struct Case {
    const char16_t* action;
    const char16_t* user;
    VARIANT_BOOL permitted;
  };
  // alice is a QATester (owner-only on ac_x); bob a Developer (granted); carol a Developer too.
  for (const Case& c : {Case{u"ac_x", u"ALICE", VARIANT_TRUE}, Case{u"ac_x", u"bob", VARIANT_TRUE},
                        Case{u"ac_plain", u"alice", VARIANT_FALSE}, Case{u"ac_plain", u"carol", VARIANT_TRUE},
                        Case{u"ac_delete_bug", u"bob", VARIANT_FALSE}}) {
    VARIANT_BOOL permitted = 2;
    EXPECT_EQ(Action(c.action)->get_IsUserPermited(Text(c.user), &permitted), S_OK);
    EXPECT_EQ(permitted, c.permitted) << kxtest::Utf8(kxtest::Bstr(c.action)) << " " << kxtest::Utf8(kxtest::Bstr(c.user));
  }
  VARIANT_BOOL permitted = 2;
  EXPECT_EQ(Action(u"ac_x")->get_IsUserPermited(Object(User(u"carol")), &permitted), S_OK);
  EXPECT_EQ(permitted, VARIANT_TRUE);
  // A text that names nobody is an unknown user. A number, or an object that is no user, is a
  // wrong argument and gets a different code.
  EXPECT_EQ(Action(u"ac_x")->get_IsUserPermited(Text(u"nobody"), &permitted), kUserNotFound);
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  number.lVal = 3;
  EXPECT_EQ(Action(u"ac_x")->get_IsUserPermited(number, &permitted), E_INVALIDARG);
  EXPECT_EQ(Action(u"ac_x")->get_IsUserPermited(Object(Group(u"Viewer")), &permitted), E_INVALIDARG);
}

TEST_F(GroupsActionsRootTest, OwnerOnlyDeleteActionsChangeTheTablesDeletePermission) {
  CComPtr<ICustomizationPermissions> permissions;
  ASSERT_EQ(customization_->get_Permissions(&permissions), S_OK);
  // Reads the table's delete permission for one group. The start value -1 makes a getter that
  // writes nothing show in the comparison.
  auto removal = [&](const char16_t* group) {
    KxAPI_GRANT_MODIFY value = static_cast<KxAPI_GRANT_MODIFY>(-1);
    EXPECT_EQ(permissions->get_CanRemoveItem(kxtest::Bstr(u"BUG"), Text(group), &value), S_OK);
    return static_cast<int>(value);
  };
  const int before = removal(u"QATester");
  // The permission must start as something else, or the check after the owner-only grant would
  // pass without any effect.
  ASSERT_NE(before, GRANT_MODIFY_BY_OWNER_ONLY);
  // Another action on the same table changes nothing.
  ASSERT_EQ(Action(u"ac_modify_bug")->AddGroupAsOwnerOnly(Text(u"QATester")), S_OK);
  EXPECT_EQ(removal(u"QATester"), before);

  CComPtr<ICustomizationAction4> remove = Action(u"ac_delete_bug");
  // For the delete action of a table the owner-only grant is carried out in the permissions
  // section. The same call on ac_modify_bug just above left this permission alone.
  ASSERT_EQ(remove->AddGroupAsOwnerOnly(Text(u"QATester")), S_OK);
  EXPECT_EQ(removal(u"QATester"), GRANT_MODIFY_BY_OWNER_ONLY);
  // The action itself is left as it was.
  VARIANT_BOOL updated = 2;
  // The change sits in the table permission, so the action is neither marked as updated nor given
  // an owner-only group.
  ASSERT_EQ(remove->get_Updated(&updated), S_OK);
  EXPECT_EQ(updated, VARIANT_FALSE);
  EXPECT_TRUE(OwnerOnly(u"ac_delete_bug").empty());
  // An unknown group is refused here as for other actions.
  EXPECT_EQ(remove->AddGroupAsOwnerOnly(Text(u"Nobody")), kInvalidParam);
}

TEST_F(GroupsActionsRootTest, AGroupNotYetCommittedHasNoBitAnywhere) {
  CComPtr<ICustomizationUsersGroup> fresh;
  ASSERT_EQ(groups_->AddGroup(kxtest::Bstr(u"Fresh"), &fresh), S_OK);
  LONG id = 0;
  ASSERT_EQ(fresh->get_ID(&id), S_OK);
  // The loaded groups have ids 0 to 4. A new one gets a negative id until the commit, and a
  // negative id has no bit in any mask.
  EXPECT_EQ(id, -5);

  // Membership: the user's own AddToGroup refuses it; bob's mask stays as it was.
  CComPtr<IList> before;
  // Read before the attempt, so that bob's groups can be compared as a whole afterwards and not
  // just for the new group.
  ASSERT_EQ(User(u"bob")->GroupsList(&before), S_OK);
  EXPECT_EQ(fresh->AddUser(Text(u"bob")), kGenError);
  EXPECT_EQ(TakeErrorDescription(), u"The parameter value is not in the predefined value set.");
  CComPtr<IList> after;
  ASSERT_EQ(User(u"bob")->GroupsList(&after), S_OK);
  EXPECT_EQ(Names(after), Names(before));
  EXPECT_FALSE(InGroup(u"bob", u"Fresh"));
  EXPECT_EQ(Flag(&ICustomizationUsersGroup::get_Updated, fresh), VARIANT_TRUE);  // new, not by AddUser
  CComPtr<IList> members;
  ASSERT_EQ(fresh->UsersList(&members), S_OK);
  EXPECT_TRUE(Names(members).empty());

  // Actions: refused by the writers, not permitted for the readers, by name and as an object.
  CComPtr<ICustomizationAction4> x = Action(u"ac_x");
  // The name and the object lead to the same id, so both ways must be refused alike. Readers do
  // not fail on such a group: they succeed and answer false.
  for (const _variant_t& group : {Text(u"Fresh"), Object(fresh)}) {
    EXPECT_EQ(x->AddGroup(group), kGenError);
    EXPECT_EQ(x->AddGroupAsOwnerOnly(group), kGenError);
    VARIANT_BOOL permitted = 2;
    ASSERT_EQ(x->get_IsGroupPermited(group, &permitted), S_OK);
    EXPECT_EQ(permitted, VARIANT_FALSE);
  }
  VARIANT_BOOL updated = 2;
  // ac_x was asked to write four times and refused each time. A refusal must not leave it marked
  // as changed.
  ASSERT_EQ(x->get_Updated(&updated), S_OK);
  EXPECT_EQ(updated, VARIANT_FALSE);
  // Deleting it touches neither users nor actions.
  ASSERT_EQ(fresh->put_Deleted(VARIANT_TRUE), S_OK);
  EXPECT_EQ(Flag(&ICustomizationUsersGroup::get_Deleted, fresh), VARIANT_TRUE);
}

TEST_F(GroupsActionsRootTest, RenamingKeepsNamesUniqueAndSystemNamesFixed) {
  CComPtr<ICustomizationUsersGroup3> tester = Group(u"QATester");
  // The new name differs from the old one in case only. The uniqueness check ignores case, so it
  // must not count the group itself as the holder of the name.
  ASSERT_EQ(tester->put_Name(kxtest::Bstr(u"qaTESTER")), S_OK);
  EXPECT_EQ(Flag(&ICustomizationUsersGroup::get_Updated, tester), VARIANT_TRUE);
  kxtest::OutBstr name;
  ASSERT_EQ(tester->get_Name(&name), S_OK);
  EXPECT_EQ(name.Text(), u"qaTESTER");
  struct Case {
    const char16_t* group;
    const char16_t* name;
    HRESULT code;
    const char16_t* message;
  };
  // Names that differ in case only are duplicates, and blanks alone count as empty. A system group
  // is refused even its present name, so that check does not depend on whether the name would
  // change.
  for (const Case& c : {Case{u"qatester", u"DEVELOPER", kInvalidParam, u"User group with the specified name already exists."},
                        Case{u"qatester", u"  ", kInvalidParam, u"Invalid user group name. User group name cannot be empty."},
                        Case{u"KxAdmin", u"Admins", kSystemGroup, u"System group name cannot be changed."},
                        Case{u"Project Manager", u"Project Manager", kSystemGroup, u"System group name cannot be changed."}}) {
    EXPECT_EQ(Group(c.group)->put_Name(kxtest::Bstr(c.name)), c.code);
    EXPECT_EQ(TakeErrorDescription(), c.message);
  }
  // A refused rename must not mark the group as updated, or it would be written with the changes.
  EXPECT_EQ(Flag(&ICustomizationUsersGroup::get_Updated, Group(u"KxAdmin")), VARIANT_FALSE);
  // The old name is free again, the new one taken.
  CComPtr<ICustomizationUsersGroup> added;
  // The renamed group is now "qaTESTER", which equals "QATESTER" without case.
  EXPECT_EQ(groups_->AddGroup(kxtest::Bstr(u"QATESTER"), &added), kGroupCreate);
}

TEST_F(GroupsActionsRootTest, DeletingAGroupTakesItOutOfItsUsersAndActions) {
  CComPtr<ICustomizationUsersGroup3> admins = Group(u"KxAdmin");
  // KxAdmin is a system group: it cannot be deleted, and the refusal leaves its flag unset.
  EXPECT_EQ(admins->put_Deleted(VARIANT_TRUE), kInvalidRequest);
  EXPECT_EQ(TakeErrorDescription(), u"Cannot delete predefined user group.");
  EXPECT_EQ(Flag(&ICustomizationUsersGroup::get_Deleted, admins), VARIANT_FALSE);

  // Held from before the removal, so that the test can look at the object afterwards. It stays
  // usable and reports itself as deleted.
  CComPtr<ICustomizationUsersGroup3> developer = Group(u"Developer");
  CComPtr<IList> members;
  ASSERT_EQ(developer->UsersList(&members), S_OK);
  EXPECT_EQ(Names(members), (std::vector<std::u16string>{u"bob", u"carol"}));
  // Developer is group 2, which is in bob's "A", in carol's "2", in "28" of ac_x and in "6" of
  // ac_plain. The one removal has to clear that bit in all four masks and leave the others alone,
  // such as bob's group 0.
  ASSERT_EQ(groups_->RemoveGroup(kxtest::Bstr(u"developer")), S_OK);
  EXPECT_EQ(Flag(&ICustomizationUsersGroup::get_Deleted, developer), VARIANT_TRUE);
  EXPECT_FALSE(InGroup(u"bob", u"Developer"));
  EXPECT_FALSE(InGroup(u"carol", u"Developer"));
  EXPECT_TRUE(InGroup(u"bob", u"KxAdmin"));
  EXPECT_EQ(Granted(u"ac_x"), std::vector<std::u16string>{u"Viewer"});
  EXPECT_EQ(Granted(u"ac_plain"), std::vector<std::u16string>{u"Project Manager"});
  // The deleted group still holds its name.
  CComPtr<ICustomizationUsersGroup> added;
  EXPECT_EQ(groups_->AddGroup(kxtest::Bstr(u"Developer"), &added), kGroupCreate);
  EXPECT_EQ(TakeErrorDescription(), u"User group with the specified name already exists.");
  // A deleted group takes no new members, even a user who exists.
  EXPECT_EQ(developer->AddUser(Text(u"alice")), kObjectDeleted);
  EXPECT_EQ(TakeErrorDescription(), u"Cannot perform actions on deleted user group.");

  // FALSE takes a group out of the actions too, a system group included, and leaves its users.
  ASSERT_EQ(Group(u"Viewer")->put_Deleted(VARIANT_FALSE), S_OK);
  EXPECT_TRUE(Granted(u"ac_x").empty());
  ASSERT_EQ(Group(u"Project Manager")->put_Deleted(VARIANT_FALSE), S_OK);
  EXPECT_TRUE(Granted(u"ac_plain").empty());
  // The owner-only grant of ac_x belongs to QATester, which was not touched, so it survives the
  // removals around it.
  EXPECT_EQ(OwnerOnly(u"ac_x"), std::vector<std::u16string>{u"QATester"});

  CFRec records(Changes(CustomizationSectionId::kGroups));
  std::vector<std::u16string> written;
  // Only the groups touched above are written, here in the order of their ids. KxAdmin, whose
  // deletion was refused, and QATester are missing. The two given FALSE are written as not
  // deleted.
  while (records.ReadRecord() == 1) {
    written.push_back(std::u16string(records.GetValue(u"GR_GROUP_NAME")) + u"/" + records.GetValue(u"Deleted") + u"/" +
                      records.GetValue(u"GR_IS_SYSTEM"));
  }
  EXPECT_EQ(written, (std::vector<std::u16string>{u"Project Manager/N/Y", u"Developer/Y/N", u"Viewer/N/N"}));
}

TEST_F(GroupsActionsRootTest, MembershipGoesThroughTheUsers) {
  CComPtr<ICustomizationUsersGroup3> tester = Group(u"QATester");
  // The group keeps no member list to write to: the user's mask changes, and both the user and the
  // group's UsersList show the result. The user is found without regard to case.
  ASSERT_EQ(tester->AddUser(Text(u"CAROL")), S_OK);
  EXPECT_TRUE(InGroup(u"carol", u"QATester"));
  EXPECT_EQ(Flag(&ICustomizationUsersGroup::get_Updated, tester), VARIANT_TRUE);
  CComPtr<IList> members;
  ASSERT_EQ(tester->UsersList(&members), S_OK);
  EXPECT_EQ(Names(members), (std::vector<std::u16string>{u"alice", u"carol"}));
  // A user object works as well as a name.
  ASSERT_EQ(tester->RemoveUser(Object(User(u"alice"))), S_OK);
  EXPECT_FALSE(InGroup(u"alice", u"QATester"));
  // The user's own refusals pass through; other arguments are no users.
  EXPECT_EQ(tester->RemoveUser(Text(u"alice")), static_cast<HRESULT>(0x8004052B));
  EXPECT_EQ(tester->AddUser(Text(u"nobody")), kUserNotFound);
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  number.lVal = 1;
  // As with the permission check on actions, a number or an object that is no user is a wrong
  // argument, while an unknown name is a user not found.
  EXPECT_EQ(tester->AddUser(number), E_INVALIDARG);
  EXPECT_EQ(tester->AddUser(Object(Group(u"Viewer"))), E_INVALIDARG);

  // alice's mask ("1") lacks the administrators' bit: the administrators' group is out of reach.
  CComPtr<ICustomizationUsersGroup3> admins = Group(u"kxadmin");
  // Adding and removing are refused with the same code and text.
  for (bool add : {true, false}) {
    EXPECT_EQ(add ? admins->AddUser(Text(u"carol")) : admins->RemoveUser(Text(u"bob")), kNoPermission);
    EXPECT_EQ(TakeErrorDescription(), u"You do not have the required permissions to get customization object.");
  }
  // bob is still in and carol still out, so the refusals came before any change.
  EXPECT_TRUE(InGroup(u"bob", u"KxAdmin"));
  EXPECT_FALSE(InGroup(u"carol", u"KxAdmin"));
}

// The same project with a logged-in administrator (mask "8": group 0).
class GroupsActionsAdminTest : public GroupsActionsRootTest {
 protected:
  // The base fixture logs in with these options. "8" is the highest bit of the first digit, group
  // 0, which is KxAdmin.
  kxtest::ServerLinkOptions Options() const override {
    kxtest::ServerLinkOptions options;
    options.group = u"8";
    return options;
  }
};

TEST_F(GroupsActionsAdminTest, AnAdministratorChangesTheAdministratorsGroup) {
  // The same two calls that are refused for alice in the test above now succeed, so it is the
  // logged-in user's group that decides.
  CComPtr<ICustomizationUsersGroup3> admins = Group(u"KxAdmin");
  ASSERT_EQ(admins->AddUser(Text(u"carol")), S_OK);
  EXPECT_TRUE(InGroup(u"carol", u"KxAdmin"));
  ASSERT_EQ(admins->RemoveUser(Text(u"bob")), S_OK);
  EXPECT_FALSE(InGroup(u"bob", u"KxAdmin"));
}

// The groups section asking the server for its own section text.
class GroupsServerTest : public kxtest::LoggedInServerLinkTest {
 protected:
  // Makes the groups section alone, without a root, so the requests the server sees come from this
  // section only.
  void SetUp() override {
    LoggedInServerLinkTest::SetUp();
    if (HasFatalFailure()) return;
    // CreateInstance hands out an object that nobody holds yet. Assigning it to the smart pointer
    // takes the first reference.
    CComObject<CCustomizationUsersGroups>* made = nullptr;
    ASSERT_EQ(CComObject<CCustomizationUsersGroups>::CreateInstance(&made), S_OK);
    groups_ = made;
    // The link has to be known before the section can ask the server. The three groups loaded
    // after it differ in number from each answer used below.
    ASSERT_EQ(groups_->InitializeSection(ServerLink(), CBstr(serverLink_.ProjectKey().c_str())), S_OK);
    ASSERT_EQ(groups_->LoadSection(CBstr(kxtest::NumberedGroupsText(u"d1", 3).c_str())), S_OK);
  }
  // The section goes before the link it was initialized with.
  void TearDown() override {
    groups_.Release();
    LoggedInServerLinkTest::TearDown();
  }
  LONG Count() {
    CComPtr<IList> all;
    EXPECT_EQ(groups_->get_Groups(&all), S_OK);
    // Stays -1 without a list, so that a failed call is not read as an empty section.
    LONG count = -1;
    if (all) all->get_Count(&count);
    return count;
  }
  CComPtr<CComObject<CCustomizationUsersGroups>> groups_;
};

TEST_F(GroupsServerTest, AnEmptyKindAsksForTheGroupsAloneAndReadsTheAnswer) {
  // get_Groups builds its list through the installed maker, which this fixture does not set up by
  // itself.
  kxtest::SeamGuard lists(&Global::SetPlainListMaker, &Global::MakeFrameworkPlainList);
  Server().Enqueue("GetProjectCustomizationData",
                   kxtest::TextAnswer(KxToUtf8(kx::test::WriteWithCFRec(
                       {{u"Groups", kxtest::NumberedGroupsText(u"srv-1", 7)}}))));
  // An empty variant makes the section fetch its own text from the server. The overload with a
  // text, used in the setup, reads what it is given.
  VARIANT empty;
  VariantInit(&empty);
  ASSERT_EQ(groups_->LoadSection(empty), S_OK);
  const auto calls = Server().CallsOf("GetProjectCustomizationData");
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_FALSE(calls[0].arguments.empty());
  // The request is a record with the section's name and an empty value, so the server is asked for
  // the groups and nothing else.
  EXPECT_EQ(kx::test::ReadWithCFRec(KxFromUtf8(calls[0].arguments[0].value)), (kx::test::RecordItems{{u"Groups", u""}}));
  // The answer replaces the earlier load as a whole, digest included: "d1" with three groups gives
  // way to "srv-1" with seven.
  EXPECT_EQ(groups_->GetDigest(), CBstr(u"srv-1"));
  EXPECT_EQ(Count(), 7);

  // An answer without the groups leaves the section empty; a failing server leaves it as it was.
  Server().Enqueue("GetProjectCustomizationData",
                   kxtest::TextAnswer(KxToUtf8(kx::test::WriteWithCFRec({{u"Fields", u"x"}}))));
  ASSERT_EQ(groups_->LoadSection(empty), S_OK);
  EXPECT_EQ(Count(), 0);
  // Filled again first, because after the empty answer a count of 0 could not tell a kept section
  // from a cleared one.
  ASSERT_EQ(groups_->LoadSection(CBstr(kxtest::NumberedGroupsText(u"d2", 2).c_str())), S_OK);
  Server().Enqueue("GetProjectCustomizationData", {.packets = {kxtest::ErrorAnswer(1234, "no groups today")}});
  EXPECT_TRUE(FAILED(groups_->LoadSection(empty)));
  EXPECT_EQ(Count(), 2);
  VARIANT number;
  VariantInit(&number);
  // A number is not a kind of request the section knows, so it is refused by its type whatever its
  // value.
  number.vt = VT_I4;
  EXPECT_EQ(groups_->LoadSection(number), E_INVALIDARG);
}

}  // namespace
}  // namespace custtest
