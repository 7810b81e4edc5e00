// One user of the users section: the guarded setters and their two rules, the own password, and
// membership through the shared group resolution (ids, names, objects; a group not committed yet).
#include <gtest/gtest.h>

#include <string>

#include "kx/dispatch/dispatch_call.h"
#include "users_fixture.h"
#include "support/error_codes.h"

namespace userstest {
namespace {

// The tests take users by name from the shared section, call their setters and membership methods,
// and then check the result code, the error description and what the user still holds. Alice is
// the logged-in user, bob starts without groups, and carol is in groups 0 and 5. A refused call
// must leave the value or the group mask as it was, whereas a successful change sets the Updated
// flag, which tests clear beforehand where they need to see it set. The two derived fixtures
// change the server link's options to open other users' properties or to log in as an
// administrator.
constexpr HRESULT kOtherUsersProperties = static_cast<HRESULT>(0x80041C22);  // 7202
// The number at the end of the line is the low word in decimal: 6002 is 0x1772, which added to
// 0x80040000 gives this code.
constexpr HRESULT kDeletedUser = static_cast<HRESULT>(0x80041772);          // 6002
constexpr HRESULT kOtherPassword = static_cast<HRESULT>(0x80040005);        // 5
constexpr HRESULT kNoPermission = static_cast<HRESULT>(0x80040514);         // 1300
constexpr HRESULT kInGroup = static_cast<HRESULT>(0x8004052B);              // 1323
using kxtest::kInvalidParam;
using kxtest::kGenError;

// Pointers to members let one loop run the same checks over each text property. They are typed on
// `ICustomizationUser`, so a property of a later interface does not fit the table.
typedef HRESULT (ICustomizationUser::*TextPut)(BSTR);
typedef HRESULT (ICustomizationUser::*TextGet)(BSTR*);

struct GuardedSetter {
  const char* name;
  TextPut put;
  TextGet get;
};

// DomainAuthentication is reached through `ICustomizationUser2`, so it has this helper instead of
// a row in the table.
HRESULT PutDomainAuthentication(ICustomizationUser* user, BSTR value) {
  CComQIPtr<ICustomizationUser2> latest(user);
  return latest->put_DomainAuthentication(value);
}

const GuardedSetter kGuardedSetters[] = {
    {"Address", &ICustomizationUser::put_Address, &ICustomizationUser::get_Address},
    {"Email", &ICustomizationUser::put_Email, &ICustomizationUser::get_Email},
    {"FullName", &ICustomizationUser::put_FullName, &ICustomizationUser::get_FullName},
    {"Phone", &ICustomizationUser::put_Phone, &ICustomizationUser::get_Phone},
};

// Membership is compared as text: the ids in the order the list gives them, joined by commas, so
// groups 3 and 5 read "3,5". A missing list gives a marker text, which keeps it apart from a user
// without groups.
std::u16string Mask(ICustomizationUser* user) {
  // The mask shows in the user's groups: their ids, read through GroupsList.
  CComPtr<IList> groups;
  EXPECT_EQ(user->GroupsList(&groups), S_OK);
  std::u16string ids;
  if (!groups) return u"<none>";
  LONG count = 0;
  EXPECT_EQ(groups->get_Count(&count), S_OK);
  // Items of the list are counted from 1, so the last index is the count itself.
  for (LONG i = 1; i <= count; ++i) {
    _variant_t item;
    EXPECT_EQ(groups->get_Item(i, &item), S_OK);
    CComQIPtr<ICustomizationUsersGroup> group(item.pdispVal);
    LONG id = -1;
    EXPECT_EQ(group->get_ID(&id), S_OK);
    ids += (ids.empty() ? u"" : u",") + std::u16string(CBstr(static_cast<int>(id)).GetString());
  }
  return ids;
}

TEST_F(UsersTest, TheOwnPropertiesChangeOnlyWhenTheTextDiffers) {
  CComPtr<ICustomizationUser2> alice = User(u"alice");
  for (const GuardedSetter& s : kGuardedSetters) {
    SCOPED_TRACE(s.name);
    // The setter tested before this one left the flag set, so it is cleared for each row;
    // otherwise the check that the same text changes nothing would fail.
    ASSERT_EQ(alice->put_Updated(VARIANT_FALSE), S_OK);
    const std::u16string before = Text(s.get, alice);
    ASSERT_EQ((alice.p->*s.put)(kxtest::Bstr(before)), S_OK);
    EXPECT_EQ(Flag(&ICustomizationUser::get_Updated, alice), VARIANT_FALSE);  // the same text
    ASSERT_EQ((alice.p->*s.put)(kxtest::Bstr(u"New Value")), S_OK);
    EXPECT_EQ(Text(s.get, alice), u"New Value");
    EXPECT_EQ(Flag(&ICustomizationUser::get_Updated, alice), VARIANT_TRUE);
    // Cleared once more, so that the flag seen next can come only from the change of letter case.
    ASSERT_EQ(alice->put_Updated(VARIANT_FALSE), S_OK);
    ASSERT_EQ((alice.p->*s.put)(kxtest::Bstr(u"NEW VALUE")), S_OK);  // letter case counts
    EXPECT_EQ(Flag(&ICustomizationUser::get_Updated, alice), VARIANT_TRUE);
    ASSERT_EQ((alice.p->*s.put)(nullptr), S_OK);  // an empty value clears
    EXPECT_EQ(Text(s.get, alice), u"");
  }
  ASSERT_EQ(PutDomainAuthentication(alice, kxtest::Bstr(u"corp\\alice")), S_OK);
  kxtest::OutBstr credentials;
  ASSERT_EQ(alice->get_DomainAuthentication(&credentials), S_OK);
  EXPECT_EQ(credentials.Text(), u"corp\\alice");
}

TEST_F(UsersTest, AnotherUsersPropertiesNeedTheLoginParameterEvenWhenDeleted) {
  // Carol is deleted before the loop, yet she is still found by name and answers as bob does. The
  // rule on other users' properties is therefore applied before the one on deleted users.
  ASSERT_EQ(users_->RemoveUser(kxtest::Bstr(u"carol")), S_OK);
  for (const char16_t* name : {u"bob", u"carol"}) {
    CComPtr<ICustomizationUser2> user = User(name);
    for (const GuardedSetter& s : kGuardedSetters) {
      SCOPED_TRACE(s.name);
      const std::u16string before = Text(s.get, user);
      EXPECT_EQ((user.p->*s.put)(kxtest::Bstr(u"changed")), kOtherUsersProperties);
      EXPECT_EQ(TakeErrorDescription(), u"You cannot change other user's properties");
      EXPECT_EQ(Text(s.get, user), before);
    }
    EXPECT_EQ(PutDomainAuthentication(user, kxtest::Bstr(u"x")), kOtherUsersProperties);
  }
  EXPECT_EQ(Flag(&ICustomizationUser::get_Updated, User(u"bob")), VARIANT_FALSE);
}

class UsersWithUpdateParameterTest : public UsersTest {
 protected:
  kxtest::ServerLinkOptions Options() const override {
    kxtest::ServerLinkOptions options;
    // The value is given as a lower-case "y", and the next test relies on it being accepted as a
    // yes.
    options.siteParameters[u"ALLOW_UPDATE_USER_PROPERTIES_FROM_CUSTOMIZATION"] = u"y";
    return options;
  }
};

TEST_F(UsersWithUpdateParameterTest, TheParameterOpensOtherUsersButNotDeletedOnes) {
  CComPtr<ICustomizationUser2> bob = User(u"bob");
  ASSERT_EQ(bob->put_Phone(kxtest::Bstr(u"555")), S_OK);
  EXPECT_EQ(Text(&ICustomizationUser::get_Phone, bob), u"555");
  ASSERT_EQ(users_->RemoveUser(kxtest::Bstr(u"bob")), S_OK);
  // With the parameter set, the first rule lets the call through and the deletion is what refuses
  // it. `bob` was fetched before the removal, so the object already held by a client has to notice
  // it.
  EXPECT_EQ(bob->put_Email(kxtest::Bstr(u"gone@example.test")), kDeletedUser);
  EXPECT_EQ(TakeErrorDescription(), u"Cannot perform actions on deleted user.");
  EXPECT_EQ(Text(&ICustomizationUser::get_Email, bob), u"bob@example.test");
  // The password stays the user's own all the same.
  EXPECT_EQ(User(u"carol")->put_Password(kxtest::Bstr(u"pw")), kOtherPassword);
}

TEST_F(UsersTest, OnlyTheLoggedInUserSetsAPasswordAndOnlyWhileNotDeleted) {
  EXPECT_EQ(User(u"bob")->put_Password(kxtest::Bstr(u"pw")), kOtherPassword);
  EXPECT_EQ(TakeErrorDescription(), u"Another user's password modification is denied");
  EXPECT_EQ(Flag(&ICustomizationUser::get_Updated, User(u"bob")), VARIANT_FALSE);
  CComPtr<ICustomizationUser2> alice = User(u"alice");
  ASSERT_EQ(alice->put_Deleted(VARIANT_TRUE), S_OK);
  EXPECT_EQ(alice->put_Password(kxtest::Bstr(u"pw")), kDeletedUser);
  ASSERT_EQ(alice->put_Deleted(VARIANT_FALSE), S_OK);
  // Cleared after the changes to Deleted, so that the flag checked below can only have been set by
  // `put_Password`.
  ASSERT_EQ(alice->put_Updated(VARIANT_FALSE), S_OK);
  ASSERT_EQ(alice->put_Password(kxtest::Bstr(u"pw")), S_OK);
  EXPECT_EQ(Flag(&ICustomizationUser::get_Updated, alice), VARIANT_TRUE);
}

TEST_F(UsersTest, MembershipByIdNameAndObject) {
  CComPtr<ICustomizationUser2> bob = User(u"bob");
  // A name in lower case stands for group 5 and an object for group 3, so the loop takes both
  // through the same resolution.
  const _variant_t viewer(u"viewer");
  const _variant_t qaTester = GroupObject(3);
  for (const _variant_t& group : {viewer, qaTester}) {
    VARIANT_BOOL in = VARIANT_TRUE;
    ASSERT_EQ(bob->get_In_Group(group, &in), S_OK);
    EXPECT_EQ(in, VARIANT_FALSE);
    ASSERT_EQ(bob->AddToGroup(group), S_OK);
    ASSERT_EQ(bob->get_In_Group(group, &in), S_OK);
    EXPECT_EQ(in, VARIANT_TRUE);
  }
  // Viewer, group 5, was joined first, yet 3 comes first: the order is that of the ids, not of
  // joining.
  EXPECT_EQ(Mask(bob), u"3,5");
  EXPECT_EQ(Flag(&ICustomizationUser::get_Updated, bob), VARIANT_TRUE);
  // Twice: 1323, the mask as it was.
  EXPECT_EQ(bob->AddToGroup(_variant_t(static_cast<LONG>(5))), kInGroup);
  EXPECT_EQ(TakeErrorDescription(), u"The user is already a member of the specified group");
  EXPECT_EQ(Mask(bob), u"3,5");
  ASSERT_EQ(bob->put_In_Group(viewer, VARIANT_FALSE), S_OK);
  // Leaving a group the user is not in gives the same code as joining one twice; the code alone
  // does not tell which of the two happened.
  EXPECT_EQ(bob->RemoveFromGroup(viewer), kInGroup);
  EXPECT_EQ(Mask(bob), u"3");
  // A short is accepted as an id just like the LONG above, and `InGroup` works on the same
  // membership as `In_Group`.
  ASSERT_EQ(bob->put_InGroup(_variant_t(static_cast<short>(5)), VARIANT_TRUE), S_OK);
  VARIANT_BOOL in = VARIANT_FALSE;
  ASSERT_EQ(bob->get_InGroup(viewer, &in), S_OK);
  EXPECT_EQ(in, VARIANT_TRUE);
}

TEST_F(UsersTest, AGroupThatCannotBeResolvedIsNotTheUsersAndCannotBeJoined) {
  CComPtr<ICustomizationUser2> bob = User(u"bob");
  VARIANT_BOOL in = VARIANT_TRUE;
  // Asking about an unknown group is no error: the call succeeds and answers no. Only the attempt
  // to join it fails.
  ASSERT_EQ(bob->get_In_Group(_variant_t(u"Nobody"), &in), S_OK);
  EXPECT_EQ(in, VARIANT_FALSE);
  for (const _variant_t& group : {_variant_t(u"Nobody"), _variant_t(2.5)}) {
    EXPECT_EQ(bob->AddToGroup(group), kInvalidParam);
    EXPECT_EQ(TakeErrorDescription(), u"Failed to find user group.");
  }
  EXPECT_EQ(Mask(bob), u"");
  EXPECT_EQ(Flag(&ICustomizationUser::get_Updated, bob), VARIANT_FALSE);
}

TEST_F(UsersTest, AGroupNotCommittedYetIsRefusedBeforeTheMaskAndIsNeverIn) {
  CComPtr<ICustomizationUser2> carol = User(u"carol");  // groups 0 and 5
  const _variant_t made(u"Made today");
  const _variant_t madeObject = GroupObject(-12);
  // The new group is given by name, by object and by its id -12, and each form must be refused
  // alike.
  for (const _variant_t& group : {made, madeObject, _variant_t(static_cast<LONG>(-12))}) {
    EXPECT_EQ(carol->AddToGroup(group), kGenError);
    EXPECT_EQ(TakeErrorDescription(), u"The parameter value is not in the predefined value set.");
    // Carol is not in this group, so a look at her mask would have given `kInGroup`. The other
    // code shows that the group itself is refused first.
    EXPECT_EQ(carol->RemoveFromGroup(group), kGenError);
    EXPECT_EQ(carol->put_In_Group(group, VARIANT_TRUE), kGenError);
    VARIANT_BOOL in = VARIANT_TRUE;
    ASSERT_EQ(carol->get_In_Group(group, &in), S_OK);
    EXPECT_EQ(in, VARIANT_FALSE);
  }
  EXPECT_EQ(Mask(carol), u"0,5");
  EXPECT_EQ(Flag(&ICustomizationUser::get_Updated, carol), VARIANT_FALSE);
}

TEST_F(UsersTest, TheAdministratorsGroupNeedsAnAdministratorAndDeletedUsersChangeNothing) {
  CComPtr<ICustomizationUser2> bob = User(u"bob");
  // Id 0 and the name KxAdmin mean the same group, so the rule cannot be passed by choosing the
  // other form.
  for (const _variant_t& group : {_variant_t(static_cast<LONG>(0)), _variant_t(u"KxAdmin")}) {
    EXPECT_EQ(bob->AddToGroup(group), kNoPermission);
    EXPECT_EQ(TakeErrorDescription(), u"You do not have the required permissions to get customization object.");
  }
  // Carol is in group 0, so this is a removal that would otherwise have an effect; taking the
  // group away needs the same right as giving it.
  EXPECT_EQ(User(u"carol")->RemoveFromGroup(_variant_t(u"KxAdmin")), kNoPermission);
  EXPECT_EQ(Mask(User(u"carol")), u"0,5");
  ASSERT_EQ(bob->put_Deleted(VARIANT_TRUE), S_OK);
  // Viewer is open to bob as long as he is not deleted, so the refusal here comes from the
  // deletion alone.
  EXPECT_EQ(bob->AddToGroup(_variant_t(u"Viewer")), kDeletedUser);
  EXPECT_EQ(bob->put_In_Group(_variant_t(u"Viewer"), VARIANT_TRUE), kDeletedUser);
  EXPECT_EQ(Mask(bob), u"");
}

class UsersAsAdministratorTest : public UsersTest {
 protected:
  kxtest::ServerLinkOptions Options() const override {
    kxtest::ServerLinkOptions options;
    // The text is a mask with one bit for each group id: 1 for group 0 and 8 for group 3 make 9.
    options.group = u"9";  // groups 0 and 3
    return options;
  }
};

TEST_F(UsersAsAdministratorTest, AnAdministratorGivesAndTakesGroupZero) {
  CComPtr<ICustomizationUser2> bob = User(u"bob");
  // The group is named in lower case here and as KxAdmin above; the mask "0" below confirms that
  // both mean group 0.
  ASSERT_EQ(bob->AddToGroup(_variant_t(u"kxadmin")), S_OK);
  EXPECT_EQ(Mask(bob), u"0");
  ASSERT_EQ(bob->RemoveFromGroup(_variant_t(static_cast<LONG>(0))), S_OK);
  EXPECT_EQ(Mask(bob), u"");
}

}  // namespace
}  // namespace userstest
