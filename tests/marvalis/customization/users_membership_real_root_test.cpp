// Membership between the real users and user-groups sections of a root made by the project data
// and loaded from the test server's answer: a group's AddUser and RemoveUser go through the user,
// a group made by AddGroup and not committed yet is refused before any mask changes, and the
// changes text names the user's groups as the groups section knows them.
#include "customization_fixture.h"
#include "customization/users_section.h"
#include "framework/list.h"
#include "runtime/containers/plain_list_maker.h"
#include "support/marvalis/groups_actions_text.h"
#include "runtime/records/cfrec.h"
#include "support/cfrec_items.h"
#include "support/marvalis/real_customization.h"
#include "support/seam_guard.h"
#include "support/marvalis/users_text.h"
#include "support/error_codes.h"

namespace custtest {
namespace {

constexpr HRESULT kNoPermission = static_cast<HRESULT>(0x80040514);  // 1300

// Takes both sections from one customization root, so that a user can look up groups and a group
// can look up users. A section created alone, as in the tests of the groups section, could not
// show this.
class UsersMembershipTest : public CustomizationTest {
 protected:
  void SetUp() override {
    CustomizationTest::SetUp();
    // A failed ASSERT in the base SetUp leaves only that function, so the failure has to be
    // checked here before the link is used.
    if (HasFatalFailure()) return;
    seams_.Install(&Global::SetPlainListMaker, &Global::MakeFrameworkPlainList);
    // In a user's group mask each digit stands for four groups, the highest bit for the lowest id.
    // "84" is 1000 0100, groups 0 and 5; "1" is 0001, group 3; "0" is no group.
    kxtest::LoadRealCustomization(
        Server(), ServerLink(),
        {{u"Groups", kxtest::GroupsSectionText(u"g-1", {{u"0", u"KxAdmin", u"", u"Y", u"N"},
                                                        {u"3", u"QATester", u"", u"N", u"N"},
                                                        {u"5", u"Viewer", u"", u"N", u"N"}})},
         {u"Users", kxtest::UsersSectionText(u"u-1", {{.name = u"alice", .group = u"1"},
                                                      {.name = u"bob", .group = u"0"},
                                                      {.name = u"carol", .group = u"84"}})}},
        seams_, customization_);
    if (HasFatalFailure()) return;
    ASSERT_EQ(customization_->get_Users(&users_), S_OK);
    ASSERT_EQ(customization_->get_UsersGroups(&groups_), S_OK);
  }
  // The two sections are let go before the root they came from, and the root before the base class
  // takes down the link and the server.
  void TearDown() override {
    users_.Release();
    groups_.Release();
    customization_.Release();
    CustomizationTest::TearDown();
  }
  CComPtr<ICustomizationUser> User(const char16_t* name) {
    CComPtr<ICustomizationUser> user;
    EXPECT_EQ(users_->get_User(kxtest::Bstr(name), &user), S_OK);
    return user;
  }
  CComPtr<ICustomizationUsersGroup> Group(const char16_t* name) {
    CComPtr<ICustomizationUsersGroup> group;
    EXPECT_EQ(groups_->get_Group(_variant_t(name), &group), S_OK);
    return group;
  }
  // The group may be given as a name, an id or an object. A failed call is recorded as a test
  // failure and, as the flag then stays at 2, reads as "not in the group".
  static bool In(ICustomizationUser* user, const _variant_t& group) {
    VARIANT_BOOL in = 2;
    EXPECT_EQ(user->get_In_Group(group, &in), S_OK);
    return in == VARIANT_TRUE;
  }
  // The names in the Groups record of the user's changes.
  std::u16string ChangedGroupsOf(const char16_t* name) {
    BSTR text = nullptr;
    // The changes text is read through the implementing class. The casts are not checked at run
    // time and hold only because the root's users section is a CCustomizationUsers.
    auto* section = static_cast<CCustomizationUsers*>(static_cast<ICustomizationUsers*>(users_.p));
    EXPECT_EQ(section->GetChangesText(&text), S_OK);
    const std::u16string changes = kxtest::TakeText(text);
    CFRec records(changes.c_str());
    while (records.ReadRecord() == 1) {
      if (std::u16string(records.GetValue(u"US_USERNAME")) != name) continue;
      std::u16string names;
      // The Groups item is a record of its own, numbered from 1. With groups 0 and 5 the result is
      // "1=KxAdmin;2=Viewer;".
      for (const auto& [position, group] : kx::test::ReadWithCFRec(records.GetValue(u"Groups"))) {
        names += position + u"=" + group + u";";
      }
      return names;
    }
    // Differs from an empty result, which means that the user has a record but belongs to no
    // group.
    return u"<no record>";
  }

  kxtest::SeamGuards seams_;
  CComPtr<ICustomization3> customization_;
  CComPtr<ICustomizationUsers> users_;
  CComPtr<ICustomizationUsersGroups> groups_;
};

TEST_F(UsersMembershipTest, AGroupJustMadeCannotTakeAUserAndHoldsNone) {
  CComPtr<ICustomizationUsersGroup> made;
  ASSERT_EQ(groups_->AddGroup(kxtest::Bstr(u"Made today"), &made), S_OK);
  LONG id = 0;
  ASSERT_EQ(made->get_ID(&id), S_OK);
  EXPECT_EQ(id, -3);  // minus the number of groups
  CComPtr<ICustomizationUser> bob = User(u"bob");
  // The refusal is the same from both sides, the group's AddUser here and the user's AddToGroup
  // below, because the negative id has no place in a mask.
  EXPECT_EQ(made->AddUser(_variant_t(u"bob")), kxtest::kGenError);
  EXPECT_EQ(TakeErrorDescription(), u"The parameter value is not in the predefined value set.");
  EXPECT_EQ(bob->AddToGroup(_variant_t(static_cast<IDispatch*>(made.p))), kxtest::kGenError);
  // Asking about such a group is allowed: In() expects S_OK, and the answer is simply no.
  EXPECT_FALSE(In(bob, _variant_t(u"Made today")));
  VARIANT_BOOL updated = VARIANT_TRUE;
  ASSERT_EQ(bob->get_Updated(&updated), S_OK);
  EXPECT_EQ(updated, VARIANT_FALSE);  // the mask as it was
  EXPECT_EQ(made->RemoveUser(_variant_t(static_cast<IDispatch*>(bob.p))), kxtest::kGenError);
}

TEST_F(UsersMembershipTest, AGroupsAddUserAndRemoveUserGoThroughTheUser) {
  CComPtr<ICustomizationUsersGroup> viewer = Group(u"Viewer");
  CComPtr<ICustomizationUser> bob = User(u"bob");
  ASSERT_EQ(viewer->AddUser(_variant_t(u"BOB")), S_OK);
  EXPECT_TRUE(In(bob, _variant_t(u"viewer")));
  EXPECT_TRUE(In(bob, _variant_t(static_cast<LONG>(5))));
  // Bob's mask was "0", so Viewer is his one group and takes position 1. The addition has also
  // marked him as updated, or he would have no record.
  EXPECT_EQ(ChangedGroupsOf(u"bob"), u"1=Viewer;");
  EXPECT_EQ(ChangedGroupsOf(u"carol"), u"<no record>");  // not updated
  // The user can be passed as an object as well as by name.
  ASSERT_EQ(viewer->RemoveUser(_variant_t(static_cast<IDispatch*>(bob.p))), S_OK);
  EXPECT_FALSE(In(bob, _variant_t(u"Viewer")));
  // The administrators' group: alice (group 3 alone) may not give it.
  EXPECT_EQ(Group(u"KxAdmin")->AddUser(_variant_t(u"bob")), kNoPermission);
  EXPECT_FALSE(In(bob, _variant_t(u"KxAdmin")));
}

TEST_F(UsersMembershipTest, TheUsersGroupsAreTheGroupsSectionsAndADeletedGroupLeavesTheUsers) {
  CComPtr<ICustomizationUser> carol = User(u"carol");
  // Marks carol as updated without touching her mask, so that her groups appear in the changes
  // text as they were loaded.
  ASSERT_EQ(carol->put_Updated(VARIANT_TRUE), S_OK);
  EXPECT_EQ(ChangedGroupsOf(u"carol"), u"1=KxAdmin;2=Viewer;");
  // Deleting the group ends carol's membership in it without a call on carol. Her other group,
  // KxAdmin, must stay as it is.
  ASSERT_EQ(Group(u"Viewer")->put_Deleted(VARIANT_TRUE), S_OK);
  EXPECT_FALSE(In(carol, _variant_t(u"Viewer")));
  EXPECT_TRUE(In(carol, _variant_t(u"KxAdmin")));
}

}  // namespace
}  // namespace custtest
