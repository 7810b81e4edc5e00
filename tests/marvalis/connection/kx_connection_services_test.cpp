// The connection's server services against the loopback server: mail, run purging, the password
// change, follow-up synchronisation, parameters and extensions.
#include <gtest/gtest.h>

#include <map>

#include "connection/extension_data.h"
#include "connection/extension_data_maker.h"
#include "connection/kx_connection.h"
#include "connection/login_info.h"
#include "connection/project_data.h"
#include "connection/remapi_context.h"
#include "kx/com/comvariant.h"
#include "kx/safearray.h"
#include "framework/list.h"
#include "kx_connection_session_fixture.h"
#include "runtime/containers/plain_list_maker.h"
#include "support/seam_guard.h"
#include "support/marvalis/users_text.h"
#include "support/error_codes.h"

namespace kxtest {
namespace {

using kxtest::kNotConnected;
// These codes are failure HRESULTs of the interface facility (0x8004....), and the low word is the
// decimal number noted beside each one: 0x13EF is 5103 and 0x03EC is 1004.
constexpr HRESULT kWrongElements = static_cast<HRESULT>(0x800413EF);    // 5103
constexpr HRESULT kNoRight = static_cast<HRESULT>(0x8004058E);          // 1422
constexpr HRESULT kWrongPassword = static_cast<HRESULT>(0x800403EC);    // 1004
using kxtest::kGenError;
constexpr HRESULT kNotInValueSet = static_cast<HRESULT>(0x800413F1);    // 5105

// Keeps the record's order and any repeated names, so a comparison with a literal list checks the
// order of the fields as well as their presence.
std::vector<std::string> NamesOf(const FieldItems& items) {
  std::vector<std::string> names;
  for (const auto& item : items) names.push_back(item.first);
  return names;
}

// Returns the first match. The marker "<absent>" lets a test tell a field that was left out from
// one that was sent with an empty value.
std::string ValueOf(const FieldItems& items, const std::string& name) {
  for (const auto& item : items)
    if (item.first == name) return item.second;
  return "<absent>";
}

// A VARIANT holding an array of file names with the bounds lower .. lower + count - 1.
class AttachmentArray {
 public:
  // With lower 1 and three names the elements get the indices 1, 2 and 3. An empty vector gives an
  // array of zero elements, which is still an array and not a missing argument.
  AttachmentArray(LONG lower, const std::vector<std::u16string>& names) {
    SAFEARRAYBOUND bound{static_cast<ULONG>(names.size()), lower};
    value_.vt = VT_ARRAY | VT_VARIANT;
    value_.parray = SafeArrayCreate(VT_VARIANT, 1, &bound);
    for (size_t i = 0; i < names.size(); ++i) {
      // SafeArrayPutElement takes the absolute index, counted from the lower bound, not an offset
      // from zero.
      LONG index = lower + static_cast<LONG>(i);
      CComVariant item(names[i].c_str());
      // The array stores its own copy of the element, so the local item may be destroyed at the
      // end of each pass.
      SafeArrayPutElement(value_.parray, &index, &item);
    }
  }
  const VARIANT& Value() const { return value_; }

 private:
  CComVariant value_;
};

// Base of the tests below. It scripts the mail answers up front, so a test about mail only has to
// log in or open a project and then read back the record that was sent.
class ServicesTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    // A failed ASSERT in the base SetUp leaves only that function, so the failure has to be asked
    // for here before going on with a half-built session.
    if (HasFatalFailure()) return;
    Answer("SendMail", {.packets = {FinalAnswer({TypedItem::Pint(0)})}});
    Answer("SendFramedMail", TextAnswer(""));
  }

  // Fixes the recipient, subject and body, so that a test varies just the sender, the option, the
  // attachments and the format. The recorded fields can then differ between calls only through
  // these.
  HRESULT SendMailEx(const char16_t* from, LONG option, const VARIANT& attachments, const char16_t* format = u"html") {
    return Object().SendMailEx(Bstr(u"ann@x"), Bstr(from), Bstr(u"Subject"), Bstr(u"Body"), option, attachments,
                               Bstr(format));
  }

  // VT_ERROR with DISP_E_PARAMNOTFOUND is the Automation convention for an optional argument the
  // caller omitted. It is different from an empty array, which the mail call refuses.
  static CComVariant NoAttachments() {
    CComVariant missing;
    missing.vt = VT_ERROR;
    missing.scode = DISP_E_PARAMNOTFOUND;
    return missing;
  }
};

// Login alone is not enough for an empty sender: the call answers kNotConnected, and the zero call
// count shows that it stops before anything reaches the server.
TEST_F(ServicesTest, MailWithoutSenderNeedsAProject) {
  Init();
  ScriptLogin("bob");
  ASSERT_EQ(Connection()->Login(Bstr(u"bob"), Bstr(u"pw")), S_OK);
  EXPECT_EQ(SendMailEx(u"", 0, NoAttachments()), kNotConnected);
  EXPECT_EQ(Server().CallCount("SendMail"), 0u);
}

TEST_F(ServicesTest, PlainMailRecordEndsWithItsFormat) {
  OpenProject("bob");
  ASSERT_FALSE(HasFatalFailure());
  // The lower bound is 1 here, and the ATTACHMENT field is itself a record that numbers the files
  // from "1" in array order.
  AttachmentArray files(1, {u"a.txt", u"b.txt", u"c.txt"});
  // 0x4000 is the bit that adds SEND_TO_OWNER_ON_ASYNC_FAIL to the record. The second mail below
  // goes through an interface without an option, and its record lacks the field.
  ASSERT_EQ(SendMailEx(u"", 0x4000, files.Value()), S_OK) << KxToUtf8(ErrorText());
  const FieldItems sent = RecordOf("SendMail");
  EXPECT_EQ(NamesOf(sent), (std::vector<std::string>{"TO", "CC", "FROM", "SUBJECT", "MESSAGE", "ATTACHMENT",
                                                     "ASYNC_MAIL_ENABLED", "SEND_TO_OWNER_ON_ASYNC_FAIL", "FORMAT"}));
  EXPECT_EQ(ValueOf(sent, "FROM"), "bob");  // the login's user for an empty sender
  EXPECT_EQ(ValueOf(sent, "SEND_TO_OWNER_ON_ASYNC_FAIL"), "Y");
  EXPECT_EQ(ValueOf(sent, "FORMAT"), "html");
  EXPECT_EQ(ReadFieldRecord(ValueOf(sent, "ATTACHMENT")), (FieldItems{{"1", "a.txt"}, {"2", "b.txt"}, {"3", "c.txt"}}));

  // Copy recipients through their own interface.
  CComPtr<IKxConnection_SendMailWithCC> withCc;
  ASSERT_EQ(Connection()->QueryInterface(KxIidOf<IKxConnection_SendMailWithCC>(), reinterpret_cast<void**>(&withCc)),
            S_OK);
  ASSERT_EQ(withCc->SendMailWithCC(Bstr(u"ann@x"), Bstr(u"cc@x"), Bstr(u"me@x"), Bstr(u"S"), Bstr(u"M"),
                                   NoAttachments(), Bstr(u"text")),
            S_OK)
      << KxToUtf8(ErrorText());
  // The index counts calls from zero, so 1 picks the second mail of this test.
  const FieldItems second = RecordOf("SendMail", 1);
  EXPECT_EQ(ValueOf(second, "CC"), "cc@x");
  EXPECT_EQ(ValueOf(second, "FROM"), "me@x");
  EXPECT_EQ(NamesOf(second).back(), "FORMAT");
  EXPECT_EQ(ValueOf(second, "SEND_TO_OWNER_ON_ASYNC_FAIL"), "<absent>");
}

// Only the bit 0x4000 of the option is read: every other bit leaves the record as option 0 has it.
TEST_F(ServicesTest, OnlyTheOwnerBitOfTheOptionChangesTheRecord) {
  OpenProject("bob");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(SendMailEx(u"me@x", 0, NoAttachments()), S_OK) << KxToUtf8(ErrorText());
  const FieldItems plain = RecordOf("SendMail");
  ASSERT_EQ(ValueOf(plain, "SEND_TO_OWNER_ON_ASYNC_FAIL"), "<absent>");
  // The last value has each bit set except 0x4000, so it covers the bits not listed singly, the
  // sign bit among them.
  const LONG options[] = {0x1, 0x20, 0x2000, 0x8000, 0x10000, static_cast<LONG>(~0x4000)};
  // Call 0 was the plain mail. The six options use the calls 1 to 6, which leaves call at 7 for
  // the mail sent after the loop.
  size_t call = 1;
  for (LONG option : options) {
    // Names the option in the message of any failure inside the loop, which would otherwise give
    // the same line for all six values.
    SCOPED_TRACE(option);
    ASSERT_EQ(SendMailEx(u"me@x", option, NoAttachments()), S_OK) << KxToUtf8(ErrorText());
    EXPECT_EQ(RecordOf("SendMail", call++), plain);
  }
  // -1 sets all bits. Together with ~0x4000 above, which left the record unchanged, this pins the
  // extra field to the single bit between the two values.
  ASSERT_EQ(SendMailEx(u"me@x", -1, NoAttachments()), S_OK) << KxToUtf8(ErrorText());
  const FieldItems all = RecordOf("SendMail", call);
  EXPECT_EQ(NamesOf(all), (std::vector<std::string>{"TO", "CC", "FROM", "SUBJECT", "MESSAGE", "ATTACHMENT",
                                                    "ASYNC_MAIL_ENABLED", "SEND_TO_OWNER_ON_ASYNC_FAIL", "FORMAT"}));
}

// The framed variant takes the same option bit but no format argument, so its record ends with the
// owner field instead of FORMAT. The option 0x4001 also carries a bit that adds nothing to the
// record.
TEST_F(ServicesTest, FramedMailHasNoFormat) {
  OpenProject("bob");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(Object().SendFramedMailEx(Bstr(u"ann@x"), Bstr(u"me@x"), Bstr(u"S"), Bstr(u"M"), 0x4001, NoAttachments()),
            S_OK)
      << KxToUtf8(ErrorText());
  const std::vector<ServerCall> calls = Server().CallsOf("GenericFRecCall");
  // Stays empty unless a call recorded under the function's own name is found, and that decides
  // whether the generic calls are searched as well. Were there several matches, the last one would
  // be kept.
  FieldItems sent;
  for (const ServerCall& call : Server().Calls())
    if (call.function == "SendFramedMail" && !call.arguments.empty()) sent = ReadFieldRecord(call.arguments[0].value);
  if (sent.empty()) {
    // Generic calls may name their function in the first argument.
    for (const ServerCall& call : calls)
      if (call.arguments.size() > 1 && call.arguments[0].value == "SendFramedMail")
        sent = ReadFieldRecord(call.arguments[1].value);
  }
  EXPECT_EQ(NamesOf(sent), (std::vector<std::string>{"TO", "CC", "FROM", "SUBJECT", "MESSAGE", "ATTACHMENT",
                                                     "ASYNC_MAIL_ENABLED", "SEND_TO_OWNER_ON_ASYNC_FAIL"}));
  // CC is present with an empty value, as the list of names above shows; a missing field would
  // give "<absent>".
  EXPECT_EQ(ValueOf(sent, "CC"), "");
}

TEST_F(ServicesTest, AnEmptyAttachmentArrayFailsBeforeSending) {
  OpenProject("bob");
  ASSERT_FALSE(HasFatalFailure());
  // A real array of zero elements. Contrast NoAttachments(), with which the same call succeeds.
  AttachmentArray none(0, {});
  EXPECT_EQ(SendMailEx(u"me@x", 0, none.Value()), kWrongElements);
  EXPECT_EQ(KxToUtf8(ErrorText()), "Wrong number of array elements.");
  EXPECT_EQ(Server().CallCount("SendMail"), 0u);
}

TEST_F(ServicesTest, PurgeIsRefusedWithoutTheRightToChangeTestInstances) {
  // A system user passes the delete checks of RUN and STEP without asking the table grants.
  Init();
  // The system flag is what takes the call past the table checks, so that the refusal seen below
  // comes from the later check on TC_STATUS. Without it the test would stop at the earlier failure
  // that the next test covers.
  ScriptLogin("bob", {{"IS_SYSTEM", "Y"}});
  ASSERT_EQ(Connection()->Login(Bstr(u"bob"), Bstr(u"pw")), S_OK);
  ScriptConnect("DOM", "PROJ");
  ASSERT_EQ(Connection()->Connect(Bstr(u"DOM"), Bstr(u"PROJ")), S_OK) << KxToUtf8(ErrorText());
  CComVariant days(static_cast<LONG>(30));
  // No user record in the customization: none of the user's groups may change TC_STATUS.
  EXPECT_EQ(Object().PurgeRuns(Bstr(u"1"), 2, days, 1, VARIANT_FALSE), kNoRight);
  EXPECT_EQ(KxToUtf8(ErrorText()), "You do not have the required permissions to execute this action.");
  EXPECT_EQ(Server().CallCount("PurgeRuns"), 0u);
}

// Here the login carries no IS_SYSTEM flag, so the table grants are asked. The test requires some
// failure, not a particular code, and that no purge request was sent.
TEST_F(ServicesTest, PurgeWithoutTableGrantsFailsBeforeSending) {
  OpenProject("bob");
  ASSERT_FALSE(HasFatalFailure());
  CComVariant days(static_cast<LONG>(30));
  // The customization read no table permissions: the check cannot pass and nothing is purged.
  EXPECT_TRUE(FAILED(Object().PurgeRuns(Bstr(u"1"), 2, days, 1, VARIANT_FALSE)));
  EXPECT_EQ(Server().CallCount("PurgeRuns"), 0u);
}

TEST_F(ServicesTest, PasswordChecks) {
  // Without a project nothing happens.
  Init();
  // The authentication parameter comes with the login's answer, so it is already known when the
  // project is opened later in the test.
  ScriptLogin("bob", {{"KxParams", WriteFieldRecord({{"PARAM_NAME", "AUTHENTICATION"}, {"PARAM_VALUE", "LDAP"}})}});
  ASSERT_EQ(Connection()->Login(Bstr(u"bob"), Bstr(u"pw")), S_OK);
  // S_OK here does not mean that the password was changed: even a wrong old password is accepted
  // without a project, and the stored credential stays "pw".
  EXPECT_EQ(Object().ChangePassword(Bstr(u"wrong"), Bstr(u"new")), S_OK);
  EXPECT_EQ(KxToUtf8(Object().Link().LoginInfo()->Credential().GetString()), "pw");
  // An external authentication refuses, before the old password is compared.
  ScriptConnect("DOM", "PROJ");
  ASSERT_EQ(Connection()->Connect(Bstr(u"DOM"), Bstr(u"PROJ")), S_OK) << KxToUtf8(ErrorText());
  // The old password is wrong on purpose. Getting kGenError and not kWrongPassword shows which of
  // the two checks comes first.
  EXPECT_EQ(Object().ChangePassword(Bstr(u"wrong"), Bstr(u"new")), kGenError);
  EXPECT_EQ(KxToUtf8(ErrorText()), "Cannot change password when external authentication is used.");
  EXPECT_EQ(Server().CallCount("SetProjectCustomizationData"), 0u);
}

TEST_F(ServicesTest, WrongOldPasswordIsRefused) {
  OpenProject("bob");
  ASSERT_FALSE(HasFatalFailure());
  // "PW" differs from the login's "pw" only in case, so the refusal shows that the comparison is
  // case-sensitive.
  EXPECT_EQ(Object().ChangePassword(Bstr(u"PW"), Bstr(u"new")), kWrongPassword);
  EXPECT_EQ(KxToUtf8(ErrorText()), "Wrong password.");
  EXPECT_EQ(Server().CallCount("SetProjectCustomizationData"), 0u);
  EXPECT_EQ(KxToUtf8(Object().Link().LoginInfo()->Credential().GetString()), "pw");
}

TEST_F(ServicesTest, AFailedCommitKeepsTheOldPassword) {
  OpenProject("bob");
  ASSERT_FALSE(HasFatalFailure());
  // The customization has no user "bob": putting the password cannot happen, nothing is stored.
  Answer("ObjectLock", TextAnswer(WriteFieldRecord({{"LOCKED", "Y"}})));
  EXPECT_TRUE(FAILED(Object().ChangePassword(Bstr(u"pw"), Bstr(u"new"))));
  // The credential held by the login must change only together with the stored password; after a
  // failure it still has to be the old one.
  EXPECT_EQ(KxToUtf8(Object().Link().LoginInfo()->Credential().GetString()), "pw");
}

// The customization's lock granted to the user.
std::string CustomizationLockAnswer(const std::string& user) {
  // The lock answer is nested: the outer field names the locked object, and its value is a record
  // of its own with the lock's state and holder.
  return WriteFieldRecord({{"CUSTOMIZATION_0", WriteFieldRecord({{"LOCKED", "Y"},
                                                                 {"LK_USER", user},
                                                                 {"LK_CLIENT_MACHINE_NAME", "pc"},
                                                                 {"LK_LOCK_TIME_OUT", "2"}})}});
}

// Adds what a password change needs to get as far as the commit: a customization that contains the
// user, a granted lock and an accepted unlock. The commit itself is left unscripted, so each test
// decides whether it succeeds.
class PasswordChangeTest : public ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    // The answers below belong to a session that exists, so a fatal failure in the base ends the
    // set-up here.
    if (HasFatalFailure()) return;
    // The project's users: bob.
    Answer("GetProjectCustomizationData",
           TextAnswer(WriteFieldRecord({{"VERSION", "1"}, {"Users", KxToUtf8(UsersSectionText(u"d-1", {{.name = u"bob"}}))}})));
    Answer("ObjectLock", TextAnswer(CustomizationLockAnswer("bob")));
    Answer("ObjectUnlock", TextAnswer(""));
  }
};

TEST_F(PasswordChangeTest, ACommittedPasswordIsKept) {
  OpenProject("bob");
  ASSERT_FALSE(HasFatalFailure());
  // Scripting this answer is what makes the commit succeed; the next test leaves it out and gets a
  // failure from the same steps.
  Answer("SetProjectCustomizationData", TextAnswer(WriteFieldRecord({{"VERSION", "2"}})));
  ASSERT_EQ(Object().ChangePassword(Bstr(u"pw"), Bstr(u"n3w")), S_OK) << KxToUtf8(ErrorText());
  ASSERT_EQ(Server().CallCount("SetProjectCustomizationData"), 1u);
  const FieldItems users = ReadFieldRecord(ValueOf(RecordOf("SetProjectCustomizationData"), "Users"));
  const std::string password = ValueOf(users, "US_PASSWORD");
  // rfind with position 0 can match only at the start, so the result 0 means that the value begins
  // with this prefix.
  EXPECT_EQ(password.rfind("OBFUSCATED", 0), 0u) << password;  // scrambled, never clear
  // After the commit the login's credential follows the new password, so later uses of it in this
  // session agree with what was stored.
  EXPECT_EQ(KxToUtf8(Object().Link().LoginInfo()->Credential().GetString()), "n3w");
}

TEST_F(PasswordChangeTest, AFailingCommitKeepsTheOldPassword) {
  OpenProject("bob");
  ASSERT_FALSE(HasFatalFailure());
  // SetProjectCustomizationData is not scripted: the server answers with an error.
  EXPECT_TRUE(FAILED(Object().ChangePassword(Bstr(u"pw"), Bstr(u"n3w"))));
  // The count of 1 shows that the failure came from the commit itself and not from an earlier
  // check, which would have sent nothing.
  EXPECT_EQ(Server().CallCount("SetProjectCustomizationData"), 1u);
  EXPECT_EQ(KxToUtf8(Object().Link().LoginInfo()->Credential().GetString()), "pw");
  EXPECT_EQ(Server().CallCount("ObjectUnlock"), 1u);  // the lock is given back all the same
}

// With a project open but no IS_SYSTEM flag both calls answer kWrongPassword, although "pw" is the
// login's own password. The code therefore stands for the missing privilege here too.
TEST_F(ServicesTest, FollowUpsNeedThePrivilegedFlag) {
  OpenProject("bob");
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(Object().SynchronizeFollowUps(Bstr(u"pw")), kWrongPassword);
  EXPECT_EQ(Server().CallCount("SynchronizeFollowUps"), 0u);
  EXPECT_EQ(Object().ConnectToVCSAs(Bstr(u"u"), Bstr(u"p"), Bstr(u"Y")), kWrongPassword);
  EXPECT_EQ(Server().CallCount("UpdateVCSUser"), 0u);
}

TEST_F(ServicesTest, PrivilegedFollowUpsSendTheScrambledPassword) {
  Init();
  ScriptLogin("bob", {{"IS_SYSTEM", "Y"}});
  ASSERT_EQ(Connection()->Login(Bstr(u"bob"), Bstr(u"pw")), S_OK);
  // Without a project: "Wrong password." for the follow-ups, 1021 for the version-control login.
  EXPECT_EQ(Object().SynchronizeFollowUps(Bstr(u"secret")), kWrongPassword);
  EXPECT_EQ(Object().ConnectToVCSAs(Bstr(u"u"), Bstr(u"p"), Bstr(u"Y")), kNotConnected);
  ScriptConnect("DOM", "PROJ");
  ASSERT_EQ(Connection()->Connect(Bstr(u"DOM"), Bstr(u"PROJ")), S_OK) << KxToUtf8(ErrorText());
  // Scripted after the project is open and before the calls that use them; the two earlier
  // attempts were refused locally and needed no answer.
  Answer("SynchronizeFollowUps", EmptyAnswer());
  Answer("UpdateVCSUser", EmptyAnswer());
  ASSERT_EQ(Object().SynchronizeFollowUps(Bstr(u"secret")), S_OK) << KxToUtf8(ErrorText());
  const std::vector<ServerCall> calls = Server().CallsOf("SynchronizeFollowUps");
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_FALSE(calls[0].arguments.empty());
  EXPECT_EQ(calls[0].arguments[0].value.rfind("OBFUSCATED", 0), 0u) << calls[0].arguments[0].value;
  // The prefix alone would not show that the text was changed, so the clear password must not
  // appear anywhere in the argument either.
  EXPECT_EQ(calls[0].arguments[0].value.find("secret"), std::string::npos);
  ASSERT_EQ(Object().ConnectToVCSAs(Bstr(u"vcs"), Bstr(u"vpw"), Bstr(u"Y")), S_OK) << KxToUtf8(ErrorText());
  EXPECT_EQ(RecordOf("UpdateVCSUser"), (FieldItems{{"USER", "vcs"}, {"PASSW", "vpw"}, {"COPYDESSTEP", "Y"}}));
}

TEST_F(ServicesTest, ParametersVersionsAndExtensionModes) {
  Init();
  // Before login the parameter is asked of the server, whose transport refuses it without a
  // session: the failure is answered, not an empty value.
  CComBSTR value;
  EXPECT_TRUE(FAILED(Object().get_KxParams(Bstr(u"MAX_ROWS"), &value)));
  EXPECT_EQ(static_cast<BSTR>(value), nullptr);
  // After login from the login's parameters, without asking.
  ScriptLogin("bob", {{"KxParams", WriteFieldRecord({{"PARAM_NAME", "MAX_ROWS"}, {"PARAM_VALUE", "7"}})}});
  ASSERT_EQ(Connection()->Login(Bstr(u"bob"), Bstr(u"pw")), S_OK);
  // Clears the string before its address is passed as an out parameter again, since an old value
  // would be overwritten without being freed.
  value.Empty();
  // The login delivered the name as MAX_ROWS and the question is put in lower case, so the lookup
  // ignores case.
  ASSERT_EQ(Object().get_KxParams(Bstr(u"max_rows"), &value), S_OK);
  EXPECT_EQ(KxToUtf8(value.View()), "7");
  // The count covers the whole test: the refused question before login was not recorded by the
  // server either.
  EXPECT_EQ(Server().CallCount("GetKxParam"), 0u);

  // The versions are the product information's numbers as decimal texts (or its failure).
  CComPtr<IProductInfo2> info;
  ASSERT_EQ(Object().ProductInfo(&info), S_OK);
  // Preset to -1 so that a number that was not written would show up in the comparison as "-1".
  LONG numbers[4] = {-1, -1, -1, -1};
  // The result is not required to be a success. Both version calls must give the same HRESULT, and
  // the texts are then checked according to it.
  const HRESULT expected = info->get_ZnVersionEx(&numbers[0], &numbers[1], &numbers[2], &numbers[3]);
  CComBSTR major, minor, minorMinor, build, major2, build2;
  EXPECT_EQ(Object().GetKxVersionEx(&major, &minor, &minorMinor, &build), expected);
  // The short form gives just the first and the last of the four numbers, so it is compared with
  // major and build.
  EXPECT_EQ(Object().GetKxVersion(&major2, &build2), expected);
  if (SUCCEEDED(expected)) {
    EXPECT_EQ(KxToUtf8(major.View()), std::to_string(numbers[0]));
    EXPECT_EQ(KxToUtf8(minor.View()), std::to_string(numbers[1]));
    EXPECT_EQ(KxToUtf8(minorMinor.View()), std::to_string(numbers[2]));
    EXPECT_EQ(KxToUtf8(build.View()), std::to_string(numbers[3]));
    EXPECT_EQ(major.View(), major2.View());
    EXPECT_EQ(build.View(), build2.View());
  } else {
    EXPECT_EQ(static_cast<BSTR>(major), nullptr);
    EXPECT_EQ(static_cast<BSTR>(build2), nullptr);
  }

  ScriptConnect("DOM", "PROJ");
  ASSERT_EQ(Connection()->Connect(Bstr(u"DOM"), Bstr(u"PROJ")), S_OK) << KxToUtf8(ErrorText());
  CComPtr<IList> list;
  // The tests below use 0 for all extensions and 1 for the enabled ones; 2 lies outside this set
  // and must leave the list pointer null.
  EXPECT_EQ(Object().GetExtensions(2, &list), kNotInValueSet);
  EXPECT_EQ(KxToUtf8(ErrorText()), "The parameter value is not in the predefined value set.");
  EXPECT_EQ(list.get(), nullptr);
}

// Extension data made by the test's maker: its dispatch is a plain list holding the extension's
// name, and the names of the dependencies it was given are kept by name.
std::map<std::string, std::vector<std::string>>& GivenDependencies() {
  // Lives as long as the program and is shared by all tests, so it has to be cleared before each
  // use or names from an earlier test would remain.
  static std::map<std::string, std::vector<std::string>> given;
  return given;
}

std::string FirstText(IDispatch* object) {
  CComPtr<IList> list;
  if (!object || FAILED(object->QueryInterface(KxIidOf<IList>(), reinterpret_cast<void**>(&list)))) return "<none>";
  CComVariant item;
  // List items are counted from 1.
  if (FAILED(list->get_Item(1, &item)) || item.vt != VT_BSTR) return "<none>";
  return KxToUtf8(std::u16string_view(item.bstrVal, SysStringLen(item.bstrVal)));
}

// Stands in for the extension data behind IExtensionDataInternal. The connection gets a list from
// GetDispatch as the visible object, while SetDependencies writes down what it was given, so a
// test can check both sides by name.
class FakeExtensionData final : public IExtensionDataInternal {
 public:
  explicit FakeExtensionData(const CBstr& name) : name_(KxToUtf8(std::u16string_view(name.GetString(), name.GetLength()))) {
    // GoogleTest's ASSERT macros cannot be used in a constructor because they return from the
    // function, so EXPECT is used. The call needs a list maker installed beforehand.
    EXPECT_EQ(Global::CreatePlainList(&list_), S_OK);
    CComVariant item(name.GetString());
    EXPECT_EQ(list_->Add(item), S_OK);
  }
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override {
    // The new count is kept in a local, since after delete the member may no longer be read.
    const ULONG left = --count_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT GetDispatch(IDispatch** data) override {
    // QueryInterface adds a reference for the caller, who has to release it; the list can
    // therefore outlive this object.
    return list_->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(data));
  }
  HRESULT SetDependencies(IList* dependencies) override {
    // The subscript creates an entry even when the list is empty, so an extension without
    // dependencies still appears in the map. Names are appended, so a second call for the same
    // extension would show up as duplicates.
    std::vector<std::string>& names = GivenDependencies()[name_];
    LONG count = 0;
    EXPECT_EQ(dependencies->get_Count(&count), S_OK);
    for (LONG i = 1; i <= count; ++i) {
      CComVariant item;
      EXPECT_EQ(dependencies->get_Item(i, &item), S_OK);
      names.push_back(item.vt == VT_DISPATCH ? FirstText(item.pdispVal) : "<not an object>");
    }
    return S_OK;
  }

 private:
  std::string name_;
  CComPtr<IList> list_;
  // Starts at zero, so whoever creates the object must take the first reference;
  // MakeFakeExtensionData does so before handing it out.
  ULONG count_ = 0;
};

// Has the signature the extension data maker seam expects. The caller receives one reference and
// owns it.
HRESULT MakeFakeExtensionData(const CExtensionDescription& description, IExtensionDataInternal** data) {
  *data = new FakeExtensionData(description.name);
  (*data)->AddRef();
  return S_OK;
}

class ExtensionListTest : public ServicesTest {
 protected:
  void SetUp() override {
    // The lists in these tests, including the one each FakeExtensionData builds, come from this
    // maker, so it is installed before anything else runs.
    seams_.Install(&Global::SetPlainListMaker, &Global::MakeFrameworkPlainList);
    ServicesTest::SetUp();
    GivenDependencies().clear();
  }

  // The project lists three extensions; B depends on A and on an extension it does not list.
  void OpenProjectWithExtensions() {
    // Several records placed one after the other form the list, and the dependencies of B are such
    // a list nested in one field. The enabled extensions are a separate answer that holds only C.
    const std::string all = WriteFieldRecord({{"EXTENSION_NAME", "A"}}) +
                            WriteFieldRecord({{"EXTENSION_NAME", "B"},
                                              {"EXTENSION_DEPENDS_ON", WriteFieldRecord({{"EXTENSION_NAME", "A"}}) +
                                                                           WriteFieldRecord({{"EXTENSION_NAME", "X"}})}}) +
                            WriteFieldRecord({{"EXTENSION_NAME", "C"}});
    OpenProject("bob", {{"GetExtensionsAll", all}, {"GetExtensionsEnabled", WriteFieldRecord({{"EXTENSION_NAME", "C"}})}});
  }
};

TEST_F(ExtensionListTest, EveryListedExtensionWithItsDependencies) {
  OpenProjectWithExtensions();
  ASSERT_FALSE(HasFatalFailure());
  CComPtr<IList> list;
  // No maker installed: a clear error, no list.
  EXPECT_EQ(Object().GetExtensions(0, &list), E_NOTIMPL);
  EXPECT_EQ(KxToUtf8(ErrorText()), "Extension data objects are not available.");
  EXPECT_EQ(list.get(), nullptr);

  // Installed only after the failing call above, so that one project shows both outcomes.
  kxtest::SeamGuard dataMaker(&Global::SetExtensionDataMaker, &MakeFakeExtensionData);
  ASSERT_EQ(Object().GetExtensions(0, &list), S_OK) << KxToUtf8(ErrorText());
  LONG count = 0;
  ASSERT_EQ(list->get_Count(&count), S_OK);
  std::vector<std::string> names;
  for (LONG i = 1; i <= count; ++i) {
    CComVariant item;
    ASSERT_EQ(list->get_Item(i, &item), S_OK);
    ASSERT_EQ(item.vt, VT_DISPATCH);
    names.push_back(FirstText(item.pdispVal));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C"}));
  // X is missing because the project does not list it, and B has its one name once. The empty
  // entries for A and C show that SetDependencies is called for them too, with an empty list.
  EXPECT_EQ(GivenDependencies(), (std::map<std::string, std::vector<std::string>>{{"A", {}}, {"B", {"A"}}, {"C", {}}}));

  // Drops the names recorded by the first request before the same extensions are made again.
  GivenDependencies().clear();
  CComPtr<IList> enabled;
  ASSERT_EQ(Object().GetExtensions(1, &enabled), S_OK) << KxToUtf8(ErrorText());
  ASSERT_EQ(enabled->get_Count(&count), S_OK);
  // Mode 1 follows the enabled answer, which names just C, and not the three entries of the full
  // list.
  EXPECT_EQ(count, 1);
}

// The module's maker: real description objects, each naming the extensions it depends on.
TEST_F(ExtensionListTest, TheDescriptionObjectsNameTheirDependencies) {
  OpenProjectWithExtensions();
  ASSERT_FALSE(HasFatalFailure());
  kxtest::SeamGuard dataMaker(&Global::SetExtensionDataMaker, &Global::MakeExtensionData);
  CComPtr<IList> list;
  ASSERT_EQ(Object().GetExtensions(0, &list), S_OK) << KxToUtf8(ErrorText());
  LONG count = 0;
  ASSERT_EQ(list->get_Count(&count), S_OK);
  ASSERT_EQ(count, 3);
  CComVariant second;
  // Index 2 is B, the one extension with dependencies, because the list keeps the order of the
  // server's answer.
  ASSERT_EQ(list->get_Item(2, &second), S_OK);
  ASSERT_EQ(second.vt, VT_DISPATCH);
  // The temporary pointer takes its own reference for the query, and the result is null if the
  // object lacks the interface, which the next line checks.
  CComPtr<IExtensionData3> data = CComPtr<IDispatch>(second.pdispVal).try_as<IExtensionData3>();
  ASSERT_TRUE(data);
  CComBSTR name;
  ASSERT_EQ(data->get_Name(&name), S_OK);
  EXPECT_EQ(KxToUtf8(static_cast<BSTR>(name)), "B");
  CComPtr<IDispatch> dependsOn;
  ASSERT_EQ(data->get_DependsOn(&dependsOn), S_OK);
  CComPtr<IList> dependencies = dependsOn.try_as<IList>();
  ASSERT_TRUE(dependencies);
  ASSERT_EQ(dependencies->get_Count(&count), S_OK);
  ASSERT_EQ(count, 1);  // "X" is not listed by the project
  CComVariant first;
  ASSERT_EQ(dependencies->get_Item(1, &first), S_OK);
  ASSERT_EQ(first.vt, VT_DISPATCH);
  // The dependency is a full description object and not just a name, so it can be asked for its
  // properties like an entry of the main list.
  CComPtr<IExtensionData3> a = CComPtr<IDispatch>(first.pdispVal).try_as<IExtensionData3>();
  ASSERT_TRUE(a);
  CComBSTR aName;
  ASSERT_EQ(a->get_Name(&aName), S_OK);
  EXPECT_EQ(KxToUtf8(static_cast<BSTR>(aName)), "A");
}

}  // namespace
}  // namespace kxtest
