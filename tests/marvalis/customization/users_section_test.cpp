// The users section: reading its section text, the users by name, AddUser and RemoveUser, the
// changes text with the scrambled password, and what reaches the object model's log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/log/log_mq.h"
#include "runtime/log/log_record.h"
#include "runtime/protect/protected_string.h"
#include "runtime/records/cfrec.h"
#include "runtime/utils/password_obfuscation.h"
#include "support/cfrec_items.h"
#include "users_fixture.h"
#include "support/error_codes.h"

namespace userstest {
namespace {

using kxtest::kInvalidParam;
constexpr HRESULT kUserNotFound = static_cast<HRESULT>(0x80040528);   // 1320
constexpr HRESULT kUserExists = static_cast<HRESULT>(0x80040529);     // 1321
constexpr HRESULT kRemoveHimself = static_cast<HRESULT>(0x8004145A);  // 5210
using kxtest::kUnexpected;

// Every record of a changes text, item by item.
std::vector<kx::test::RecordItems> Records(const std::u16string& text) {
  std::vector<kx::test::RecordItems> records;
  CFRec reader(text.c_str());
  while (reader.ReadRecord() == 1) records.push_back(kx::test::ItemsOf(reader));
  return records;
}

// The expected value comes from the same function that the section is tested against, so no
// scrambled text is written out here. The comparisons rely on equal passwords giving equal
// results.
std::u16string Scrambled(const std::u16string& password) {
  CBstr scrambled;
  EXPECT_EQ(Global::ObfuscatePassword(scrambled, password.c_str(), static_cast<int>(password.size())), S_OK);
  return scrambled.GetString();
}

// A log queue of the test's own as the object model's log, for one test.
class OwnLog {
 public:
  // The old queue is saved in the initializer, before the body replaces the global pointer. The
  // destructor puts it back before queue_ is destroyed, so the global pointer does not outlive the
  // queue it points to.
  OwnLog() : saved_(g_pLogMQ) { g_pLogMQ = &queue_; }
  ~OwnLog() { g_pLogMQ = saved_; }
  std::u16string Texts() {
    CBstr all;
    queue_.TakeBatch(100000, all);
    return all.GetString();
  }

 private:
  CLogMQ queue_{CLogMQ::kEverything};
  CLogMQ* saved_;
};

TEST_F(UsersTest, TheSectionTextGivesEveryUserWithItsColumns) {
  EXPECT_EQ(users_->GetDigest(), CBstr(u"d-1"));
  // The search ignores case, but the name returned is the stored one, "carol".
  CComPtr<ICustomizationUser2> carol = User(u"CAROL");
  ASSERT_TRUE(carol);
  EXPECT_EQ(Text(&ICustomizationUser::get_Name, carol), u"carol");
  EXPECT_EQ(Flag(&ICustomizationUser::get_Updated, carol), VARIANT_FALSE);
  // Starts as true, the opposite of what is expected, so a getter that writes nothing fails the
  // check.
  VARIANT_BOOL active = VARIANT_TRUE;
  ASSERT_EQ(carol->get_IsActive(&active), S_OK);
  EXPECT_EQ(active, VARIANT_FALSE);  // "n"
  kxtest::OutBstr expiration;
  ASSERT_EQ(carol->get_ExpirationDate(&expiration), S_OK);
  EXPECT_EQ(expiration.Text(), u"2027-01-31");
  CComPtr<ICustomizationUser2> bob = User(u"Bob");
  EXPECT_EQ(Text(&ICustomizationUser::get_Email, bob), u"bob@example.test");
  kxtest::OutBstr credentials;
  ASSERT_EQ(bob->get_DomainAuthentication(&credentials), S_OK);
  EXPECT_EQ(credentials.Text(), u"corp\\bob");
  ASSERT_EQ(bob->get_IsActive(&active), S_OK);
  EXPECT_EQ(active, VARIANT_TRUE);

  CComPtr<ICustomizationUser> nobody;
  EXPECT_EQ(users_->get_User(kxtest::Bstr(u"nobody"), &nobody), kUserNotFound);
  EXPECT_EQ(TakeErrorDescription(), u"The specified user does not exist.");
  EXPECT_FALSE(nobody);
}

// Three rows give two users: the second "amy" row replaces the first, email included. "zed" comes
// first in the text but last in the list, which is in name order.
TEST_F(UsersTest, ALaterRowOfANameReplacesTheEarlierAndUsersListsThemInNameOrder) {
  ASSERT_EQ(users_->ParseSectionText(
                kxtest::UsersSectionText(u"d-2", {{.name = u"zed"}, {.name = u"amy", .email = u"first"},
                                                  {.name = u"amy", .email = u"second"}})
                    .c_str()),
            S_OK);
  CComPtr<IList> list;
  ASSERT_EQ(users_->get_Users(&list), S_OK);
  LONG count = 0;
  ASSERT_EQ(list->get_Count(&count), S_OK);
  ASSERT_EQ(count, 2);
  std::vector<std::u16string> names;
  for (LONG i = 1; i <= count; ++i) {
    _variant_t item;
    ASSERT_EQ(list->get_Item(i, &item), S_OK);
    CComQIPtr<ICustomizationUser> user(item.pdispVal);
    ASSERT_TRUE(user);
    names.push_back(Text(&ICustomizationUser::get_Name, user));
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"amy", u"zed"}));
  EXPECT_EQ(Text(&ICustomizationUser::get_Email, User(u"amy")), u"second");
}

// The last case has one sound row before the broken one and a new digest, "d-9". Neither may take
// effect, so the rows have to be read in full before the present users are replaced.
TEST_F(UsersTest, AFailedParseLeavesTheUsersAndTheDigestAsTheyWere) {
  struct Case {
    const char* name;
    std::u16string text;
    HRESULT hr;
  };
  const std::u16string rows = kxtest::UsersSectionText(u"d-9", {{.name = u"dave"}});
  const Case cases[] = {
      {"no record", u"", kUnexpected},
      {"malformed record", u"{DIGEST:", kInvalidParam},
      {"malformed rows", kx::test::WriteWithCFRec({{u"DIGEST", u"d-9"}, {u"DATA", u"{US_USERNAME:u1}\r\n{u1:"}}),
       kInvalidParam},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(users_->ParseSectionText(c.text.c_str()), c.hr);
    EXPECT_EQ(users_->GetDigest(), CBstr(u"d-1"));
    EXPECT_TRUE(User(u"alice"));
  }
  EXPECT_EQ(users_->ParseSectionText(u""), kUnexpected);
  EXPECT_EQ(TakeErrorDescription(), u"Unexpected empty parameter.");
  // A variant that holds a number is not a section text and is refused as a bad argument, before
  // any parsing error can arise.
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  EXPECT_EQ(users_->LoadSection(number), E_INVALIDARG);
}

// This is a static function that needs no section: it builds a user from the first row and ignores
// the second. The section of the fixture keeps its users and its digest.
TEST_F(UsersTest, LoadUserFromTextBuildsTheFirstUserAlone) {
  CComPtr<CCustomizationUser> user;
  ASSERT_EQ(CCustomizationUsers::LoadUserFromText(
                kxtest::UsersSectionText(u"x", {{.name = u"erin", .group = u"8"}, {.name = u"frank"}}).c_str(),
                ServerLink(), CBstr(serverLink_.ProjectKey().c_str()), user),
            S_OK);
  ASSERT_TRUE(user);
  EXPECT_EQ(std::u16string(user->UserName().GetString()), u"erin");
  CComPtr<ICustomizationUser> notAdded;
  EXPECT_EQ(users_->get_User(kxtest::Bstr(u"erin"), &notAdded), kUserNotFound);
  EXPECT_EQ(users_->GetDigest(), CBstr(u"d-1"));
  CComPtr<CCustomizationUser> none;
  // With no rows there is no first user to build, which is an error and not a success with a null
  // user.
  EXPECT_EQ(CCustomizationUsers::LoadUserFromText(kxtest::UsersSectionText(u"x", {}).c_str(), ServerLink(),
                                                  CBstr(u"k"), none),
            kUnexpected);
  EXPECT_EQ(TakeErrorDescription(), u"Unexpected empty parameter.");
}

// Blanks are cut from both ends before the checks, so " bob2 " is stored as "bob2" and "   " is
// empty. A name is refused as a filter only if it has both brackets: "[x]" and "[]" fail, "[x"
// passes.
TEST_F(UsersTest, AddUserTrimsTheNameAndRefusesEmptyAndFilterNames) {
  struct Case {
    const char16_t* given;
    HRESULT hr;
    const char16_t* stored;
  };
  const Case cases[] = {
      {u" bob2 ", S_OK, u"bob2"}, {u"   ", kInvalidParam, nullptr}, {u"", kInvalidParam, nullptr},
      {u"[x]", kInvalidParam, nullptr}, {u"[x", S_OK, u"[x"}, {u"[]", kInvalidParam, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kxtest::Utf8(kxtest::Bstr(c.given)));
    CComPtr<ICustomizationUser> user;
    EXPECT_EQ(users_->AddUser(kxtest::Bstr(c.given), &user), c.hr);
    if (FAILED(c.hr)) {
      // Names in brackets get the same message as empty ones, although they are not empty.
      EXPECT_EQ(TakeErrorDescription(), u"Invalid user name. User name cannot be empty.");
      EXPECT_FALSE(user);
      continue;
    }
    ASSERT_TRUE(user);
    EXPECT_EQ(Text(&ICustomizationUser::get_Name, user), c.stored);
    EXPECT_EQ(Flag(&ICustomizationUser::get_Updated, user), VARIANT_TRUE);
    EXPECT_EQ(Text(&ICustomizationUser::get_Email, user), u"");
    CComPtr<ICustomizationUser> found;
    ASSERT_EQ(users_->get_User(kxtest::Bstr(c.stored), &found), S_OK);
    // A search returns the very object that AddUser gave out, so changes made through either
    // pointer reach the same user.
    EXPECT_EQ(found.p, user.p);
  }
}

// A removed user stays in the section with its Deleted flag set. Adding the name again clears the
// flag on the same object instead of making a new one, so pointers handed out earlier stay good
// and the old data come back.
TEST_F(UsersTest, AddUserUndeletesADeletedUserAndRefusesALiveOne) {
  CComPtr<ICustomizationUser> bob;
  EXPECT_EQ(users_->AddUser(kxtest::Bstr(u"BOB"), &bob), kUserExists);
  EXPECT_EQ(TakeErrorDescription(), u"User with the specified name already exists.");
  ASSERT_EQ(users_->RemoveUser(kxtest::Bstr(u"bob")), S_OK);
  CComPtr<ICustomizationUser2> before = User(u"bob");
  EXPECT_EQ(Flag(&ICustomizationUser::get_Deleted, before), VARIANT_TRUE);
  ASSERT_EQ(users_->AddUser(kxtest::Bstr(u" bob "), &bob), S_OK);
  EXPECT_EQ(static_cast<ICustomizationUser*>(before.p), bob.p);  // the same object
  EXPECT_EQ(Flag(&ICustomizationUser::get_Deleted, bob), VARIANT_FALSE);
  EXPECT_EQ(Text(&ICustomizationUser::get_Email, bob), u"bob@example.test");  // its data as they were
}

TEST_F(UsersTest, RemoveUserMarksAnotherUserDeletedButNeverTheLoggedInUser) {
  // The logged-in user is recognised without regard to case, so "ALICE" is refused as well.
  EXPECT_EQ(users_->RemoveUser(kxtest::Bstr(u"ALICE")), kRemoveHimself);
  EXPECT_EQ(TakeErrorDescription(), u"User has no permissions to remove himself.");
  EXPECT_EQ(Flag(&ICustomizationUser::get_Deleted, User(u"alice")), VARIANT_FALSE);
  EXPECT_EQ(users_->RemoveUser(kxtest::Bstr(u"nobody")), kUserNotFound);
  // Starts as true so that the call has to write false. The two refused removals above must not
  // count as changes.
  bool changed = true;
  ASSERT_EQ(users_->IsSectionChanged(changed), S_OK);
  EXPECT_FALSE(changed);
  ASSERT_EQ(users_->RemoveUser(kxtest::Bstr(u"Carol")), S_OK);
  CComPtr<ICustomizationUser2> carol = User(u"carol");
  // Removal sets both flags: Deleted says what happened, and Updated brings the user into the
  // changes text.
  EXPECT_EQ(Flag(&ICustomizationUser::get_Deleted, carol), VARIANT_TRUE);
  EXPECT_EQ(Flag(&ICustomizationUser::get_Updated, carol), VARIANT_TRUE);
  ASSERT_EQ(users_->IsSectionChanged(changed), S_OK);
  EXPECT_TRUE(changed);
}

TEST_F(UsersTest, WithoutAnUpdatedUserTheChangesTextIsNull) {
  EXPECT_EQ(Changes(), u"<null>");
  // The overload that fills a CBstr must clear what the string held before; "stale" would
  // otherwise pass for changes.
  CBstr changes(u"stale");
  ASSERT_EQ(users_->GetChangesText(changes), S_OK);
  EXPECT_TRUE(changes.IsEmpty());
}

// Carol is marked first and bob removed second, yet bob's record comes first, since the order is
// by name. Alice is not updated and has no record.
TEST_F(UsersTest, TheChangesTextHoldsEachUpdatedUserInNameOrderWithItsGroupNames) {
  ASSERT_EQ(User(u"carol")->put_Updated(VARIANT_TRUE), S_OK);
  ASSERT_EQ(users_->RemoveUser(kxtest::Bstr(u"bob")), S_OK);
  const auto records = Records(Changes());
  ASSERT_EQ(records.size(), 2u);
  // Bob's mask "0" names no group, but the Groups item is still written, empty. There are eight
  // items because no password was set.
  EXPECT_EQ(records[0], (kx::test::RecordItems{{u"US_USERNAME", u"bob"},
                                               {u"US_ADDRESS", u""},
                                               {u"US_MAIL_ADDRESS", u"bob@example.test"},
                                               {u"US_FULLNAME", u""},
                                               {u"US_PHONE", u""},
                                               {u"US_DOM_AUTH", u"corp\\bob"},
                                               {u"Groups", u""},
                                               {u"Deleted", u"Y"}}));
  ASSERT_EQ(records[1].size(), 8u);
  EXPECT_EQ(records[1][0].second, u"carol");
  EXPECT_EQ(records[1][6].first, u"Groups");
  // Groups 0 and 5 as one record numbered from 1, in id order.
  EXPECT_EQ(kx::test::ReadWithCFRec(records[1][6].second),
            (kx::test::RecordItems{{u"1", u"KxAdmin"}, {u"2", u"Viewer"}}));
  EXPECT_EQ(records[1][7], (std::pair<std::u16string, std::u16string>{u"Deleted", u"N"}));
}

TEST_F(UsersTest, TheOwnPasswordLeavesOnlyScrambledAndTheLogShowsStars) {
  // The queue is put in place before the first call, so that put_Password is logged into it as
  // well.
  OwnLog log;
  CBstr secret(u"S3cr3t!pw");
  ASSERT_EQ(User(u"alice")->put_Password(kxtest::Bstr(secret.GetString())), S_OK);
  CBstr sealed(u"Sealed#2");
  ASSERT_EQ(Global::ProtectString(sealed), 0);
  ASSERT_TRUE(Global::IsProtectedText(sealed.GetString()));
  // A protected text is unprotected before it is kept.
  ASSERT_EQ(User(u"bob")->put_Updated(VARIANT_TRUE), S_OK);
  const std::u16string changes = Changes();
  const auto records = Records(changes);
  ASSERT_EQ(records.size(), 2u);
  const auto& alice = records[0];
  ASSERT_EQ(alice.size(), 9u);
  // A password adds a ninth item in front of Groups. Position 6, which holds Groups in a record
  // without a password, is US_PASSWORD here.
  EXPECT_EQ(alice[6], (std::pair<std::u16string, std::u16string>{u"US_PASSWORD", Scrambled(u"S3cr3t!pw")}));
  EXPECT_EQ(records[1].size(), 8u);  // no password set for bob: no US_PASSWORD item
  EXPECT_EQ(changes.find(u"S3cr3t!pw"), std::u16string::npos);

  const std::u16string logged = log.Texts();
  EXPECT_NE(logged.find(u"***"), std::u16string::npos);
  EXPECT_NE(logged.find(u"put_Password"), std::u16string::npos);
  // These positive checks matter: without proof that the call and the changes were logged, the
  // searches for secrets below would also pass on an empty log.
  EXPECT_NE(logged.find(u"US_USERNAME"), std::u16string::npos);  // the changes were logged ...
  EXPECT_EQ(logged.find(u"S3cr3t!pw"), std::u16string::npos);     // ... without any secret
  // The scrambled form must stay out of the log too, and so must bob's domain login checked below.
  EXPECT_EQ(logged.find(Scrambled(u"S3cr3t!pw")), std::u16string::npos);
  EXPECT_EQ(logged.find(u"corp\\bob"), std::u16string::npos);

  ASSERT_EQ(User(u"alice")->put_Password(kxtest::Bstr(sealed.GetString())), S_OK);
  const auto resealed = Records(Changes());
  ASSERT_FALSE(resealed.empty());
  // The result equals the scrambled "Sealed#2", the plain text from before ProtectString, so the
  // protected form was not scrambled as if it were the password.
  EXPECT_EQ(resealed[0][6].second, Scrambled(u"Sealed#2"));
}

// Alice is fetched before the link changes, so the test shows that users already handed out follow
// the section's link. With the empty link her put_Email fails; once the real one is back, the same
// call on the same object succeeds.
TEST_F(UsersTest, TheSectionHandsANewLinkToEveryUser) {
  CComPtr<ICustomizationUser2> alice = User(u"alice");
  CRemApiLinkXPtr none;
  users_->SetSectionLink(none, CBstr(serverLink_.ProjectKey().c_str()));
  // Without a session the user cannot tell whose properties these are.
  EXPECT_TRUE(FAILED(alice->put_Email(kxtest::Bstr(u"x@example.test"))));
  users_->SetSectionLink(ServerLink(), CBstr(serverLink_.ProjectKey().c_str()));
  EXPECT_EQ(alice->put_Email(kxtest::Bstr(u"x@example.test")), S_OK);
}

}  // namespace
}  // namespace userstest
