// The users section's requests to the loopback test server: the section alone from the server,
// the domain's users, new site users (their credentials kept out of the log), and the questions
// about site users by name and id.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kx/codepage.h"
#include "runtime/log/log_mq.h"
#include "runtime/log/log_record.h"
#include "runtime/records/cfrec.h"
#include "support/cfrec_items.h"
#include "support/link_answers.h"
#include "users_fixture.h"

namespace userstest {
namespace {

using kx::test::RecordItems;

// The items of the request record of the only call of a function.
RecordItems RequestOf(kxtest::ProtocolServer& server, const std::string& function, size_t index = 0) {
  // The calls are checked twice because EXPECT_GT only records the failure and goes on: the test
  // for size after it keeps the index below from reaching past the end, and the empty record
  // returned then fails the caller's comparison as well.
  const auto calls = server.CallsOf(function);
  EXPECT_GT(calls.size(), index) << function;
  if (calls.size() <= index) return {};
  // A generic call carries the function name first, then the request.
  const auto& arguments = calls[index].arguments;
  // The request is the first argument whose text starts with a brace, so the function name in
  // front is skipped without relying on a fixed position.
  for (const auto& argument : arguments) {
    const std::u16string text = KxFromUtf8(argument.value);
    if (!text.empty() && text[0] == u'{') return kx::test::ReadWithCFRec(text);
  }
  ADD_FAILURE() << "no request record in " << function;
  return {};
}

// Joins the records into one UTF-16 text and converts it once, since the server's answers are
// queued as UTF-8. An empty list gives an empty answer.
std::string Records(const std::vector<RecordItems>& records) {
  std::u16string text;
  for (const auto& items : records) text += kx::test::WriteWithCFRec(items);
  return KxToUtf8(text);
}

// Loading replaces the section as a whole: the digest moves from d-1 to d-2, zoe is found, and
// alice, who is not in the new text, is refused with an error code.
TEST_F(UsersTest, AnEmptyKindAsksForTheUsersAloneWithTheDigest) {
  Server().Enqueue("GetProjectCustomizationData",
                   kxtest::TextAnswer(KxToUtf8(kx::test::WriteWithCFRec(
                       {{u"Users", kxtest::UsersSectionText(u"d-2", {{.name = u"zoe"}})}}))));
  VARIANT empty;
  VariantInit(&empty);
  ASSERT_EQ(users_->LoadSection(empty), S_OK);
  // The request is compared after the load, when the section already holds d-2; the d-1 in it
  // shows that the digest held before the load is what was sent.
  EXPECT_EQ(RequestOf(Server(), "GetProjectCustomizationData"), (RecordItems{{u"Users", u"d-1"}}));
  EXPECT_EQ(users_->GetDigest(), CBstr(u"d-2"));
  EXPECT_TRUE(User(u"zoe"));
  CComPtr<ICustomizationUser> gone;
  EXPECT_EQ(users_->get_User(kxtest::Bstr(u"alice"), &gone), static_cast<HRESULT>(0x80040528));

  // An answer without the users leaves the section empty; a failing server leaves it as it was.
  Server().Enqueue("GetProjectCustomizationData",
                   {.packets = {kxtest::ErrorAnswer(1234, "no users today")}});
  // The failed load must leave zoe in place, so the held users may only be given up once a usable
  // answer has come.
  EXPECT_TRUE(FAILED(users_->LoadSection(empty)));
  EXPECT_TRUE(User(u"zoe"));
  // This answer is a proper record but names another section. The load still reports S_OK, and the
  // users held so far are gone.
  Server().Enqueue("GetProjectCustomizationData",
                   kxtest::TextAnswer(KxToUtf8(kx::test::WriteWithCFRec({{u"Fields", u"x"}}))));
  ASSERT_EQ(users_->LoadSection(empty), S_OK);
  CComPtr<IList> list;
  ASSERT_EQ(users_->get_Users(&list), S_OK);
  // Starts at -1 so that a get_Count that wrote nothing could not pass for an empty list.
  LONG count = -1;
  ASSERT_EQ(list->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
}

// The answer queued here is deliberately no record: it comes back word for word, which shows that
// this call hands the text on without parsing it.
TEST_F(UsersTest, DomainUsersSendsItsItemsInOrderAndHandsTheAnswerOut) {
  Server().Enqueue("GetDomainUsers", kxtest::TextAnswer("the answer, as it comes"));
  kxtest::OutBstr answer;
  ASSERT_EQ(users_->get_DomainUsers(&answer), S_OK);
  EXPECT_EQ(answer.Text(), u"the answer, as it comes");
  EXPECT_EQ(RequestOf(Server(), "GetDomainUsers"), (RecordItems{{u"DOMAIN_NAME", u"DEFAULT"},
                                                                {u"CONNECT_AS", u"2"},
                                                                {u"PROJECT_NAME", u"Demo"},
                                                                {u"SHORT", u"Y"}}));
}

// The project's users are taken out of the domain's list by name and without regard to case, so
// BOB is dropped too. What is left is returned as one text.
TEST_F(UsersTest, DomainUsersWithoutProjectUsersLeavesOutEveryProjectUser) {
  // Only the name differs between the records; id, activity and full name are the same in each, so
  // the name alone can decide who is left out.
  auto domain = [](std::vector<const char16_t*> names) {
    std::vector<RecordItems> records;
    for (const char16_t* name : names) {
      records.push_back({{u"USER_NAME", name}, {u"USER_ID", u"7"}, {u"ACC_IS_ACTIVE", u"Y"}, {u"FULL_NAME", u""}});
    }
    return Records(records);
  };
  ASSERT_EQ(users_->RemoveUser(kxtest::Bstr(u"carol")), S_OK);  // deleted users count as project users
  struct Case {
    const char* name;
    std::string answer;
    std::u16string expected;
  };
  // In the second case zed, alice and dan come in; alice is a project user and drops out, and the
  // other two come back as "dan,zed,": sorted by name, not in the answer's order, with a comma
  // after the last name too.
  const Case cases[] = {
      {"all in the project", domain({u"alice", u"BOB", u"carol"}), u""},
      {"two outside", domain({u"zed", u"alice", u"dan"}), u"dan,zed,"},
      {"no domain user", "", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Server().Enqueue("GetDomainUsers", kxtest::TextAnswer(c.answer));
    kxtest::OutBstr names;
    ASSERT_EQ(users_->get_DomainUsersWithoutProjectUsers(&names), S_OK);
    EXPECT_EQ(names.Text(), c.expected);
  }
  // Index 2 is the request of the third case. It has four items, as many as get_DomainUsers sends,
  // so taking out the project's users adds nothing to the request.
  EXPECT_EQ(RequestOf(Server(), "GetDomainUsers", 2).size(), 4u);
}

// Both methods call the same server function, AddSiteUser; the authenticated one adds US_DOM_AUTH
// after the common items. That item must reach the server in full while the log shows only a mask
// for it.
TEST_F(UsersTest, SiteUsersAreAddedWithTheirItemsAndTheirCredentialsStayOutOfTheLog) {
  CLogMQ queue(CLogMQ::kEverything);
  CLogMQ* saved = g_pLogMQ;
  g_pLogMQ = &queue;
  // One answer for each of the two calls below, as both arrive under the same function name.
  Server().Enqueue("AddSiteUser", kxtest::TextAnswer(""));
  Server().Enqueue("AddSiteUser", kxtest::TextAnswer(""));
  const HRESULT plain = users_->AddSiteUser(kxtest::Bstr(u"gil"), kxtest::Bstr(u"Gil G"), kxtest::Bstr(u"g@x.test"),
                                            kxtest::Bstr(u"new"), kxtest::Bstr(u"1"), _variant_t(u"Viewer"));
  // The group may be given as text or as a number: the LONG 5 is sent as the text "5", where the
  // call above sends "Viewer" as it is.
  const HRESULT authenticated = users_->AddSiteAuthenticatedUser(
      kxtest::Bstr(u"hal"), kxtest::Bstr(u"Hal H"), kxtest::Bstr(u"h@x.test"), kxtest::Bstr(u"d"),
      kxtest::Bstr(u"2"), kxtest::Bstr(u"corp\\hal:Secret9"), _variant_t(static_cast<LONG>(5)));
  // The global pointer goes back before any ASSERT, because a failing ASSERT returns at once and
  // would leave it pointing at the local queue after that is destroyed. For the same reason the
  // two results are kept in variables and checked only now.
  g_pLogMQ = saved;
  ASSERT_EQ(plain, S_OK);
  ASSERT_EQ(authenticated, S_OK);
  EXPECT_EQ(RequestOf(Server(), "AddSiteUser", 0),
            (RecordItems{{u"username", u"gil"}, {u"fullname", u"Gil G"}, {u"Email", u"g@x.test"},
                         {u"Description", u"new"}, {u"Phone", u"1"}, {u"Group", u"Viewer"}}));
  EXPECT_EQ(RequestOf(Server(), "AddSiteUser", 1),
            (RecordItems{{u"username", u"hal"}, {u"fullname", u"Hal H"}, {u"Email", u"h@x.test"},
                         {u"Description", u"d"}, {u"Phone", u"2"}, {u"Group", u"5"},
                         {u"US_DOM_AUTH", u"corp\\hal:Secret9"}}));
  CBstr logged;
  queue.TakeBatch(100000, logged);
  const std::u16string log = logged.GetString();
  // The item's name has to be in the log: it proves that the request was logged at all, without
  // which the missing secret further down would prove nothing.
  EXPECT_NE(log.find(u"US_DOM_AUTH"), std::u16string::npos);
  EXPECT_NE(log.find(u"***"), std::u16string::npos);
  EXPECT_EQ(log.find(u"Secret9"), std::u16string::npos);
}

// A lower-case "y" counts as yes. An answer that lacks the item means that the user does not exist
// and is not an error.
TEST_F(UsersTest, TheSiteIsAskedWhetherAUserExists) {
  struct Case {
    std::string answer;
    VARIANT_BOOL exists;
  };
  const Case cases[] = {
      {Records({{{u"ASSERT_USER_EXIST", u"y"}}}), VARIANT_TRUE},
      {Records({{{u"ASSERT_USER_EXIST", u"N"}}}), VARIANT_FALSE},
      {Records({{{u"OTHER", u"Y"}}}), VARIANT_FALSE},
  };
  for (const Case& c : cases) {
    Server().Enqueue("UserExistsInSite", kxtest::TextAnswer(c.answer));
    // The value 2 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a call that leaves the
    // output unwritten fails the comparison in each case.
    VARIANT_BOOL exists = 2;
    ASSERT_EQ(users_->UserExistsInSite(kxtest::Bstr(u"ivy"), &exists), S_OK);
    EXPECT_EQ(exists, c.exists) << c.answer;
  }
  EXPECT_EQ(RequestOf(Server(), "UserExistsInSite"), (RecordItems{{u"USER_NAME", u"ivy"}}));
}

// A null pattern leaves the NAMELIKE item out instead of sending it empty, while the flag is sent
// either way, as Y or N. The ids come back as the server wrote them.
TEST_F(UsersTest, SiteUserIdsAreAskedWithThePatternOnlyWhenGiven) {
  Server().Enqueue("GetUsersIdsInSite", kxtest::TextAnswer("1,2,3"));
  Server().Enqueue("GetUsersIdsInSite", kxtest::TextAnswer("4"));
  kxtest::OutBstr ids;
  ASSERT_EQ(users_->GetUsersIdsInSite(kxtest::Bstr(u"a%"), VARIANT_TRUE, &ids), S_OK);
  EXPECT_EQ(ids.Text(), u"1,2,3");
  ASSERT_EQ(users_->GetUsersIdsInSite(nullptr, VARIANT_FALSE, &ids), S_OK);
  EXPECT_EQ(ids.Text(), u"4");
  EXPECT_EQ(RequestOf(Server(), "GetUsersIdsInSite", 0),
            (RecordItems{{u"FORMAT", u"List"}, {u"FIELDS", u"USER_ID"}, {u"NAMELIKE", u"a%"},
                         {u"IS_EXCLUDE_USERS_IN_CURRENT_PPROJECT", u"Y"}}));
  EXPECT_EQ(RequestOf(Server(), "GetUsersIdsInSite", 1),
            (RecordItems{{u"FORMAT", u"List"}, {u"FIELDS", u"USER_ID"}, {u"IS_EXCLUDE_USERS_IN_CURRENT_PPROJECT", u"N"}}));
}

TEST_F(UsersTest, SiteUserPropertiesTakeTwoListsOfTheirOwnItemTypes) {
  // Wraps a new plain list in a variant. The variant needs a reference of its own, since the local
  // pointer gives up its one when the lambda returns.
  auto list = [](std::vector<_variant_t> items) {
    CComPtr<IList> made;
    // EXPECT is used here because ASSERT returns without a value, which does not compile in a
    // function that returns one.
    EXPECT_EQ(Global::CreatePlainList(&made), S_OK);
    for (const _variant_t& item : items) EXPECT_EQ(made->Add(item), S_OK);
    return _variant_t(static_cast<IDispatch*>(made.p));
  };
  const _variant_t fields = list({_variant_t(u"USER_NAME"), _variant_t(u"EMAIL")});
  // Ids may be text, short or LONG, even mixed in one list; these three are joined to "7,8,9" in
  // the request.
  const _variant_t ids = list({_variant_t(u"7"), _variant_t(static_cast<short>(8)), _variant_t(static_cast<LONG>(9))});
  Server().Enqueue("GetUsersPropertiesInSite", kxtest::TextAnswer("props"));
  kxtest::OutBstr answer;
  ASSERT_EQ(users_->GetUsersPropertiesInSite(fields, ids, &answer), S_OK);
  EXPECT_EQ(answer.Text(), u"props");
  EXPECT_EQ(RequestOf(Server(), "GetUsersPropertiesInSite"),
            (RecordItems{{u"FIELDS", u"USER_NAME,EMAIL"}, {u"USER_ID", u"7,8,9"}}));

  struct Case {
    const char* name;
    _variant_t fields, ids;
  };
  // Field names must be text, and ids text or whole numbers: 2.5 is refused, not rounded. A plain
  // text or an empty variant is not taken as a list of one or none.
  const Case refused[] = {
      {"a number among the fields", list({_variant_t(static_cast<LONG>(1))}), ids},
      {"a double among the ids", fields, list({_variant_t(2.5)})},
      {"a text where a list belongs", _variant_t(u"USER_NAME"), ids},
      {"no list at all", fields, _variant_t()},
  };
  for (const Case& c : refused) {
    EXPECT_EQ(users_->GetUsersPropertiesInSite(c.fields, c.ids, &answer), E_INVALIDARG) << c.name;
  }
  // The one call is the good one above, so all four refusals happen before anything is sent.
  EXPECT_EQ(Server().CallCount("GetUsersPropertiesInSite"), 1u);
}

// The server's error comes back as a failing result, and the output stays null, which a caller can
// tell from an empty answer.
TEST_F(UsersTest, AServerFailureIsTheRequestsError) {
  Server().Enqueue("GetDomainUsers", {.packets = {kxtest::ErrorAnswer(1234, "directory down")}});
  kxtest::OutBstr answer;
  EXPECT_TRUE(FAILED(users_->get_DomainUsers(&answer)));
  EXPECT_TRUE(answer.IsNull());
}

}  // namespace
}  // namespace userstest
