#include "users/user_list.h"

#include <gtest/gtest.h>

#include "shared/users/users_doubles.h"
#include "support/debug_output_capture.h"
#include "text/exceptions.h"
#include "users/fill_user_list.h"

namespace {

using kxtest::ConnectionDouble;
using kxtest::MakeFake;
using kxtest::UserDouble;

// A project with alice (alice@x, full name, phone, address) and bob.
class UsersFixture : public testing::Test {
 protected:
  UsersFixture() {
    alice = connection->AddUser(u"alice", u"alice@x");
    alice->fullName = u"Alice A.";
    alice->phone = u"555";
    alice->address = u"Main St.";
    bob = connection->AddUser(u"bob");
  }

  CComPtr<ConnectionDouble> connection = MakeFake<ConnectionDouble>();
  CComPtr<UserDouble> alice;
  CComPtr<UserDouble> bob;
};

using FillUserListTest = UsersFixture;

TEST_F(FillUserListTest, CurrentUserFirstThenTheProjectUsersInOrder) {
  TUserList users;
  users.Add(std::make_shared<TUser>());  // what was there is cleared
  FillUserList(*connection, users);
  ASSERT_EQ(users.Count(), 3);
  const UserPtr current = users.Get(0);
  EXPECT_EQ(current->Name(), u"[CurrentUser]");
  EXPECT_EQ(current->GetDisplayName(), u"[CurrentUser]");
  for (const std::u16string& text : {current->Address(), current->Email(), current->FullName(), current->GroupName(),
                                     current->Phone()})
    EXPECT_EQ(text, u"");
  EXPECT_EQ(current->GetKind(), -1);
  EXPECT_EQ(current->GetUser(), nullptr);

  const UserPtr first = users.Get(1);
  EXPECT_EQ(first->Name(), u"alice");
  EXPECT_EQ(first->Email(), u"alice@x");
  EXPECT_EQ(first->FullName(), u"Alice A.");
  EXPECT_EQ(first->Phone(), u"555");
  EXPECT_EQ(first->Address(), u"Main St.");
  EXPECT_EQ(first->GroupName(), u"");
  EXPECT_EQ(first->GetKind(), 3);
  EXPECT_EQ(first->GetGroupIndex(), -1);
  EXPECT_EQ(users.Get(2)->Name(), u"bob");
  // The running indexes continue from the entry cleared away.
  EXPECT_EQ(current->GetIndex(), 2);
  EXPECT_EQ(users.Get(2)->GetIndex(), 4);
  EXPECT_EQ(users.NextIndex(), 5);
}

TEST_F(FillUserListTest, AUserInThreeGroupsGivesThreeGroupEntries) {
  alice->AddGroup(u"QA");
  alice->AddGroup(u"Dev");
  alice->AddGroup(u"Viewer");
  TUserList users, groups;
  FillUserList(*connection, users);
  FillUserGroupList(*connection, users, groups);
  ASSERT_EQ(groups.Count(), 3);
  const std::u16string names[] = {u"QA", u"Dev", u"Viewer"};
  for (int32_t i = 0; i < 3; ++i) {
    const UserPtr entry = groups.Get(i);
    EXPECT_EQ(entry->GetGroupIndex(), i + 1);
    EXPECT_EQ(entry->Name(), u"alice");
    EXPECT_EQ(entry->GroupName(), names[i]);
    EXPECT_NE(entry->GetGroup(), nullptr);
  }
}

TEST_F(FillUserListTest, AFailingReadRaisesWithTheMember) {
  connection->customization->users->users->items.push_back(nullptr);
  TUserList users;
  EXPECT_THROW(FillUserList(*connection, users), EOleException);
  // The entries read before the failure stay.
  EXPECT_EQ(users.Count(), 3);
  try {
    TUser user;
    CComPtr<UserDouble> broken = MakeFake<UserDouble>();
    broken->groups = nullptr;
    user.SetUser(broken);
    user.SetGroupIndex(1);
    EXPECT_EQ(user.GroupName(), u"");
  } catch (...) {
    ADD_FAILURE() << "a user without a groups list has no group name";
  }
}

using TUserListTest = UsersFixture;

TEST_F(TUserListTest, ResolveRecipientsMatchesNamesAndAddressesIgnoringCase) {
  TUserList users;
  FillUserList(*connection, users);
  EXPECT_EQ(users.ResolveRecipients(u"ALICE;carol"), u"alice??alice@x; ??carol");
  EXPECT_EQ(users.ResolveRecipients(u"ALICE@X"), u"alice??alice@x");
  EXPECT_EQ(users.ResolveRecipients(u"bob; bob"), u"bob??; ?? bob");  // blanks inside entries are kept
  // An empty entry matches no user without an address.
  EXPECT_EQ(users.ResolveRecipients(u"bob;"), u"bob??; ??");
}

TEST_F(TUserListTest, FindByNameIgnoresCaseContainsDoesNot) {
  TUserList users;
  FillUserList(*connection, users);
  ASSERT_NE(users.FindByName(u"BOB"), nullptr);
  EXPECT_EQ(users.FindByName(u"BOB")->Name(), u"bob");
  EXPECT_EQ(users.FindByName(u"carol"), nullptr);
  TUser other;
  other.SetDisplayName(u"bob");
  EXPECT_TRUE(users.Contains(other));
  other.SetDisplayName(u"Bob");
  EXPECT_FALSE(users.Contains(other));
}

TEST(TUserList, AddInsertDeleteAndTheRunningIndex) {
  TUserList list;
  auto named = [](const char16_t* name) {
    auto user = std::make_shared<TUser>();
    user->SetDisplayName(name);
    return user;
  };
  list.Add(named(u"a"));
  list.Add(named(u"c"));
  list.Insert(1, named(u"b"));
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Get(1)->Name(), u"b");
  EXPECT_EQ(list.Get(0)->GetIndex(), 1);
  EXPECT_EQ(list.Get(2)->GetIndex(), 2);
  EXPECT_EQ(list.Get(1)->GetIndex(), 3);
  list.Delete(0);
  EXPECT_EQ(list.Get(0)->Name(), u"b");
  for (int32_t bad : {-1, 2}) {
    EXPECT_THROW(list.Get(bad), Exception);
    EXPECT_THROW(list.Delete(bad), Exception);
  }
  EXPECT_THROW(list.Insert(3, named(u"x")), Exception);
  EXPECT_EQ(list.Count(), 2);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.NextIndex(), 4);
  list.SetOwnerPair(7, -2);
  EXPECT_EQ(list.OwnerPair(), (std::pair<int32_t, int32_t>{7, -2}));
}

TEST(TUser, TheCustomizationUserIsSetOnce) {
  CComPtr<UserDouble> first = MakeFake<UserDouble>([](UserDouble& u) { u.name = u"first"; });
  CComPtr<UserDouble> second = MakeFake<UserDouble>([](UserDouble& u) { u.name = u"second"; });
  TUser user;
  user.SetDisplayName(u"shown");
  EXPECT_EQ(user.Name(), u"shown");
  user.SetUser(first);
  user.SetUser(second);
  EXPECT_EQ(user.Name(), u"first");
  EXPECT_EQ(user.GetKind(), 3);
}

}  // namespace
