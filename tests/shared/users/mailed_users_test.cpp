#include "users/mailed_users.h"

#include <gtest/gtest.h>

#include "shared/users/users_doubles.h"

namespace {

using kxtest::ConnectionDouble;
using kxtest::MakeFake;

TEST(MailedUsers, LoadsTrimmedUsersFromTheCommaText) {
  CComPtr<ConnectionDouble> connection = MakeFake<ConnectionDouble>();
  connection->settings->values[u"MAILED_USERS"] = u"\"a ?? a@x\",\"b??b@x\"";
  TMailUsersList list{{u"kept", u"kept@x"}};
  LoadMailedUsers(list, *connection);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1].name, u"a");
  EXPECT_EQ(list[1].address, u"a@x");
  EXPECT_EQ(list[2].name, u"b");
  EXPECT_EQ(list[2].address, u"b@x");
  EXPECT_EQ(connection->settings->opened, std::vector<std::u16string>{u"MAILED_USERS"});
}

TEST(MailedUsers, AnEntrySplitsAtTheFirstMarker) {
  const struct {
    const char16_t* text;
    const char16_t* name;
    const char16_t* address;
  } cases[] = {
      {u"a??b??c", u"a", u"b??c"}, {u" name only ", u"name only", u""}, {u"??x", u"", u"x"}, {u"", u"", u""},
  };
  for (const auto& c : cases) {
    const TMailedUser user = MailedUserFromText(c.text);
    EXPECT_EQ(user.name, c.name);
    EXPECT_EQ(user.address, c.address);
  }
}

TEST(MailedUsers, AnEmptyValueOrAFailureLeavesTheList) {
  CComPtr<ConnectionDouble> connection = MakeFake<ConnectionDouble>();
  TMailUsersList list{{u"kept", u""}};
  LoadMailedUsers(list, *connection);
  EXPECT_EQ(list.size(), 1u);
  connection->settings->values[u"MAILED_USERS"] = u"x??y";
  connection->settings->failure = E_FAIL;
  LoadMailedUsers(list, *connection);
  EXPECT_EQ(list.size(), 1u);
}

TEST(MailedUsers, SavesCommaTextWithoutClosingOrPosting) {
  CComPtr<ConnectionDouble> connection = MakeFake<ConnectionDouble>();
  SaveMailedUsers({{u"a", u"a@x"}, {u"b c", u"b@x"}}, *connection);
  EXPECT_EQ(connection->settings->values[u"MAILED_USERS"], u"a??a@x,\"b c??b@x\"");
  EXPECT_EQ(connection->settings->calls, std::vector<std::u16string>{u"Value"});
  // What was saved loads back.
  TMailUsersList list;
  LoadMailedUsers(list, *connection);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].name, u"b c");
}

TEST(MailedUsers, AnEmptyListWritesNothing) {
  CComPtr<ConnectionDouble> connection = MakeFake<ConnectionDouble>();
  connection->settings->values[u"MAILED_USERS"] = u"old??old@x";
  SaveMailedUsers({}, *connection);
  EXPECT_EQ(connection->settings->values[u"MAILED_USERS"], u"old??old@x");
  EXPECT_EQ(connection->settings->opened, std::vector<std::u16string>{u"MAILED_USERS"});
  EXPECT_TRUE(connection->settings->calls.empty());
  connection->settings->failure = E_FAIL;
  EXPECT_NO_THROW(SaveMailedUsers({{u"a", u"b"}}, *connection));
  EXPECT_EQ(connection->settings->values[u"MAILED_USERS"], u"old??old@x");
}

}  // namespace
