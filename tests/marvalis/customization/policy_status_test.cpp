// The template policy status and the template manager over the logged-in server link: the record
// items and their defaults, the derived states, the users' loading, the block requests, the
// manager's linked projects and answer codes.
#include <gtest/gtest.h>

#include "customization/policy_status.h"
#include "customization/project_user.h"
#include "customization/template_manager.h"
#include "framework/list.h"
#include "kx/com/comvariant.h"
#include "kx/codepage.h"
#include "kx/oledate.h"
#include "runtime/containers/plain_list_maker.h"
#include "support/com_text.h"
#include "support/error_text.h"
#include "support/link_answers.h"
#include "support/logged_in_server_link.h"
#include "support/seam_guard.h"
#include "support/server/field_record.h"

namespace {

using kxtest::FieldItems;
using kxtest::OutBstr;
using kxtest::TextAnswer;
using kxtest::WriteFieldRecord;

// Runs the status and the manager against a scripted server: a test queues the answer, makes the
// call, and then reads back the request that was sent as a list of name and value pairs.
class PolicyStatusTest : public kxtest::LoggedInServerLinkTest {
 protected:
  void SetUp() override {
    // Installed before the login so that the list maker is in place for whatever is created
    // afterwards; the administrators are returned as such a list.
    seams_.Install(&Global::SetPlainListMaker, &Global::MakeFrameworkPlainList);
    LoggedInServerLinkTest::SetUp();
  }

  // A new status loaded from the answer of "GetPolicyStatus".
  CComPtr<CPolicyStatus> Loaded(const FieldItems& items) {
    // The answer must be queued before Load, which asks the server at once. Tests that expect the
    // load to fail do their own queueing, because this helper expects S_OK.
    Server().Enqueue("GetPolicyStatus", TextAnswer(WriteFieldRecord(items)));
    CComPtr<CPolicyStatus> status;
    EXPECT_EQ(CPolicyStatus::Create(ServerLink(), nullptr, status), S_OK);
    EXPECT_EQ(status->Load(), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    return status;
  }

  FieldItems RequestOf(const std::string& function, size_t n) {
    const std::vector<kxtest::ServerCall> calls = Server().CallsOf(function);
    // n counts from zero. A missing call is reported and gives an empty record, so the comparison
    // in the test fails too and nothing is read out of range.
    if (calls.size() <= n || calls[n].arguments.empty()) {
      ADD_FAILURE() << "no " << function << " number " << n;
      return {};
    }
    return kxtest::ReadFieldRecord(calls[n].arguments[0].value);
  }

  static VARIANT_BOOL Flag(CPolicyStatus* status, HRESULT (CPolicyStatus::*getter)(VARIANT_BOOL*)) {
    // 2 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a getter that returned S_OK without
    // writing would match no expectation.
    VARIANT_BOOL value = 2;
    EXPECT_EQ((status->*getter)(&value), S_OK);
    return value;
  }
  static LONG Verification(CPolicyStatus* status) {
    LONG value = -7;
    EXPECT_EQ(status->get_VerificationStatus(&value), S_OK);
    return value;
  }

 private:
  kxtest::SeamGuards seams_;
};

TEST_F(PolicyStatusTest, AStatusWithoutVersionsKeepsTheDefaults) {
  CComPtr<CPolicyStatus> status = Loaded({{"DOMAIN_NAME", "DOM"}, {"PROJECT_NAME", "P1"}});
  LONG version = 0;
  ASSERT_EQ(status->CustomizationVersion(&version), S_OK);
  // A version missing from the record is -1, not 0. Two missing versions therefore compare as
  // equal, which is why a bare status counts as up to date.
  EXPECT_EQ(version, -1);
  EXPECT_EQ(Flag(status, &CPolicyStatus::get_IsTemplate), VARIANT_FALSE);
  EXPECT_EQ(Flag(status, &CPolicyStatus::get_IsUpToDate), VARIANT_TRUE);
  EXPECT_EQ(Verification(status), 0);
  CComPtr<IPolicyStatus> linked;
  EXPECT_EQ(status->get_LinkedTemplate(&linked), S_OK);
  EXPECT_EQ(linked, nullptr);
  OutBstr name;
  ASSERT_EQ(status->get_Name(&name), S_OK);
  EXPECT_EQ(name.Text(), u"P1");
  // The connected project's status names neither domain nor project, and asks for no users.
  EXPECT_EQ(RequestOf("GetPolicyStatus", 0), (FieldItems{{"LOAD_USERS", "NO"}}));
}

// The derived states over the four versions and the linked template.
TEST_F(PolicyStatusTest, UpToDateAndVerificationFollowTheVersions) {
  // A project is up to date when its applied version equals the linked template's own version.
  // Verification is 2 when the project or the template has moved since it was verified, otherwise
  // 1 with warnings and 0 without. With project version 8 against a verified 7 the answer is 2,
  // even though the warnings flag is set. A template is up to date whatever its linked record
  // says, as the first row's 9 shows.
  struct Case {
    const char* name;
    FieldItems items;
    VARIANT_BOOL upToDate;
    LONG verification;
  } cases[] = {
      {"template, with warnings",
       {{"IS_TEMPLATE", "Y"}, {"VERIFIED_WITH_WARNINGS", "y"}, {"LINKED_TEMPLATE", WriteFieldRecord({{"CUSTOMIZATION_VERSION", "9"}})}},
       VARIANT_TRUE, 1},
      {"linked template at the applied version",
       {{"APPLIED_TEMPLATE_VERSION", "4"}, {"CUSTOMIZATION_VERSION", "7"}, {"VERIFIED_PROJECT_VERSION", "7"},
        {"VERIFIED_TEMPLATE_VERSION", "4"}, {"LINKED_TEMPLATE", WriteFieldRecord({{"CUSTOMIZATION_VERSION", "4"}})}},
       VARIANT_TRUE, 0},
      {"linked template moved on",
       {{"APPLIED_TEMPLATE_VERSION", "4"}, {"CUSTOMIZATION_VERSION", "7"}, {"VERIFIED_PROJECT_VERSION", "7"},
        {"VERIFIED_TEMPLATE_VERSION", "4"}, {"LINKED_TEMPLATE", WriteFieldRecord({{"CUSTOMIZATION_VERSION", "5"}})}},
       VARIANT_FALSE, 2},
      {"project changed since its verification",
       {{"APPLIED_TEMPLATE_VERSION", "4"}, {"CUSTOMIZATION_VERSION", "8"}, {"VERIFIED_PROJECT_VERSION", "7"},
        {"VERIFIED_TEMPLATE_VERSION", "4"}, {"VERIFIED_WITH_WARNINGS", "Y"},
        {"LINKED_TEMPLATE", WriteFieldRecord({{"CUSTOMIZATION_VERSION", "4"}})}},
       VARIANT_TRUE, 2},
      {"template and applied versions both absent", {{"LINKED_TEMPLATE", WriteFieldRecord({{"IS_TEMPLATE", "Y"}})}},
       VARIANT_TRUE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every row gets a new status, so no version or flag left by the row before can fill in for an
    // item that is absent.
    CComPtr<CPolicyStatus> status = Loaded(c.items);
    EXPECT_EQ(Flag(status, &CPolicyStatus::get_IsUpToDate), c.upToDate);
    EXPECT_EQ(Verification(status), c.verification);
  }
}

TEST_F(PolicyStatusTest, TheLinkedTemplateIsItsOwnStatus) {
  CComPtr<CPolicyStatus> status =
      Loaded({{"PROJECT_NAME", "P1"},
              {"LINKED_TEMPLATE", WriteFieldRecord({{"PROJECT_NAME", "TPL"}, {"IS_TEMPLATE", "Y"}, {"CUSTOMIZATION_VERSION", "3"}})}});
  CComPtr<IPolicyStatus> linked;
  ASSERT_EQ(status->get_LinkedTemplate(&linked), S_OK);
  // An ASSERT, because the pointer is used in the next calls; get_LinkedTemplate answers S_OK with
  // null when there is no template.
  ASSERT_NE(linked, nullptr);
  OutBstr name;
  ASSERT_EQ(linked->get_Name(&name), S_OK);
  EXPECT_EQ(name.Text(), u"TPL");
  VARIANT_BOOL isTemplate = VARIANT_FALSE;
  ASSERT_EQ(linked->get_IsTemplate(&isTemplate), S_OK);
  EXPECT_EQ(isTemplate, VARIANT_TRUE);

  // A reload keeps the same template object and reads it again.
  Server().Enqueue("GetPolicyStatus", TextAnswer(WriteFieldRecord(
                                          {{"PROJECT_NAME", "P1"}, {"LINKED_TEMPLATE", WriteFieldRecord({{"PROJECT_NAME", "TPL2"}})}})));
  ASSERT_EQ(status->Refresh(), S_OK);
  CComPtr<IPolicyStatus> again;
  ASSERT_EQ(status->get_LinkedTemplate(&again), S_OK);
  // Clients may hold the template across a refresh, so the reload has to fill the existing object.
  // A new object would leave them with the name TPL while the status already answers TPL2.
  EXPECT_EQ(again, linked);
  ASSERT_EQ(again->get_Name(&name), S_OK);
  EXPECT_EQ(name.Text(), u"TPL2");
}

TEST_F(PolicyStatusTest, ALoadWithoutARecordFailsWith5000) {
  struct Case {
    const char* name;
    std::string answer;
  } cases[] = {
      {"empty answer", ""},
      {"linked template without a record", WriteFieldRecord({{"LINKED_TEMPLATE", "not a record"}})},
  };
  // 0x1388 is 5000. A nested template that cannot be read fails the whole load with the same code
  // as an empty answer, so a broken template is not taken for a missing one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Server().Enqueue("GetPolicyStatus", TextAnswer(c.answer));
    CComPtr<CPolicyStatus> status;
    ASSERT_EQ(CPolicyStatus::Create(ServerLink(), nullptr, status), S_OK);
    EXPECT_EQ(status->Load(), static_cast<HRESULT>(0x80041388));
    EXPECT_EQ(kxtest::TakeErrorDescription(), u"Unexpected empty parameter.");
  }
}

TEST_F(PolicyStatusTest, AdministratorsLoadAdminsThenEveryoneThenNothing) {
  // The records are out of id order, one flag is a lower-case "y", and sam is no administrator.
  // The expected list 2, 5 thus depends on sorting, on reading the flag in any case and on
  // filtering.
  const std::string users = WriteFieldRecord({{"USER_ID", "5"}, {"USER_NAME", "eve"}, {"IS_ADMIN", "Y"}}) +
                            WriteFieldRecord({{"USER_ID", "2"}, {"USER_NAME", "bob"}, {"IS_ADMIN", "y"}}) +
                            WriteFieldRecord({{"USER_ID", "3"}, {"USER_NAME", "sam"}, {"IS_ADMIN", "N"}});
  CComPtr<CPolicyStatus> status = Loaded({{"DOMAIN_NAME", "DOM"}, {"PROJECT_NAME", "P1"}});
  // From here on every load answers with all three users, even when only admins were asked for, so
  // leaving out sam is the status's own work.
  Server().SetCallHandler("GetPolicyStatus", [&](const kxtest::ServerCall&) {
    return TextAnswer(WriteFieldRecord({{"DOMAIN_NAME", "DOM"}, {"PROJECT_NAME", "P1"}, {"USERS_DATA", users}}));
  });
  // The first read asks for ADMINS, the second widens to ALL, and the third finds everyone loaded
  // and sends nothing. The element type is spelled out because the list mixes string literals with
  // nullptr.
  for (const char* expected : std::initializer_list<const char*>{"ADMINS", "ALL", nullptr}) {
    SCOPED_TRACE(expected ? expected : "none");
    // The number of calls so far is also the zero-based index of the next one, which is how the
    // new request is found below.
    const size_t before = Server().CallsOf("GetPolicyStatus").size();
    CComPtr<IList> list;
    ASSERT_EQ(status->get_Administrators(&list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    const size_t after = Server().CallsOf("GetPolicyStatus").size();
    if (expected) {
      ASSERT_EQ(after, before + 1);
      // Unlike the first load, this request names the project, under the keys DOMAIN and PROJECT;
      // the block requests use DOMAIN_NAME and PROJECT_NAME.
      EXPECT_EQ(RequestOf("GetPolicyStatus", before),
                (FieldItems{{"DOMAIN", "DOM"}, {"PROJECT", "P1"}, {"LOAD_USERS", expected}}));
    } else {
      EXPECT_EQ(after, before);
    }
    // The administrators in user-id order.
    LONG count = 0;
    ASSERT_EQ(list->get_Count(&count), S_OK);
    ASSERT_EQ(count, 2);
    std::vector<LONG> ids;
    // List items count from 1 to count, inclusive.
    for (LONG i = 1; i <= count; ++i) {
      CComVariant item;
      ASSERT_EQ(list->get_Item(i, &item), S_OK);
      ASSERT_EQ(item.vt, VT_DISPATCH);
      CComPtr<IProjectUser> user;
      ASSERT_EQ(item.pdispVal->QueryInterface(KxIidOf<IProjectUser>(), reinterpret_cast<void**>(&user)), S_OK);
      LONG id = 0;
      ASSERT_EQ(user->get_ID(&id), S_OK);
      ids.push_back(id);
    }
    EXPECT_EQ(ids, (std::vector<LONG>{2, 5}));
  }
}

TEST_F(PolicyStatusTest, BlockRequestsStoreOnlyWhatTheServerTook) {
  CComPtr<CPolicyStatus> status = Loaded({{"DOMAIN_NAME", "DOM"}, {"PROJECT_NAME", "P1"}});
  Server().Enqueue("BlockPolicyUpdate", TextAnswer(""));
  ASSERT_EQ(status->put_BlockPolicyUpdate(VARIANT_TRUE), S_OK);
  EXPECT_EQ(RequestOf("BlockPolicyUpdate", 0),
            (FieldItems{{"DOMAIN_NAME", "DOM"}, {"PROJECT_NAME", "P1"}, {"BLOCK_POLICY_UPDATE", "Y"}}));
  EXPECT_EQ(Flag(status, &CPolicyStatus::get_BlockPolicyUpdate), VARIANT_TRUE);

  // The server refuses to lift the block, so the stored flag must stay true. Storing before asking
  // would show an unblocked project that the server still blocks.
  Server().Enqueue("BlockPolicyUpdate", {.packets = {kxtest::ErrorAnswer(30100, "refused")}});
  EXPECT_TRUE(FAILED(status->put_BlockPolicyUpdate(VARIANT_FALSE)));
  EXPECT_EQ(Flag(status, &CPolicyStatus::get_BlockPolicyUpdate), VARIANT_TRUE);

  // The same rule for the comment: the request did carry "why", yet the status keeps its empty
  // comment because the call failed.
  Server().Enqueue("SetBlockPolicyUpdateComment", {.packets = {kxtest::ErrorAnswer(30100, "refused")}});
  EXPECT_TRUE(FAILED(status->put_PolicyUpdateBlockComment(kxtest::Bstr(u"why"))));
  OutBstr comment;
  ASSERT_EQ(status->get_PolicyUpdateBlockComment(&comment), S_OK);
  EXPECT_EQ(comment.Text(), u"");
  EXPECT_EQ(RequestOf("SetBlockPolicyUpdateComment", 0),
            (FieldItems{{"DOMAIN_NAME", "DOM"}, {"PROJECT_NAME", "P1"}, {"POLICY_UPDATE_BLOCK_COMMENTS", "why"}}));
}

TEST_F(PolicyStatusTest, TimesAndReports) {
  CComPtr<CPolicyStatus> status = Loaded({{"PROJECT_NAME", "P1"},
                                          {"LAST_PROPAGATION_TIME", "2024-3-5 14:30:15"},
                                          {"LAST_VERIFICATION_TIME", "yesterday"}});
  DATE date = 1;
  // The time is read with single-digit month and day. It is checked through its parts, since a
  // DATE is a floating-point count of days and an exact comparison would be fragile.
  ASSERT_EQ(status->get_LastPropagationTime(&date), S_OK);
  SYSTEMTIME time = {};
  ASSERT_NE(VariantTimeToSystemTime(date, &time), 0);
  EXPECT_EQ(std::vector<int>({time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond}),
            std::vector<int>({2024, 3, 5, 14, 30, 15}));
  // date still holds the propagation time, so 0.0 shows that the getter wrote it. Text that is no
  // time gives S_OK and 0, not an error.
  ASSERT_EQ(status->get_LastVerificationTime(&date), S_OK);
  EXPECT_EQ(date, 0.0);
  EXPECT_EQ(status->get_LastPropagationTime(nullptr), E_POINTER);

  Server().Enqueue("GetPolicyReportData", TextAnswer("<report/>"));
  OutBstr report;
  ASSERT_EQ(status->get_LastVerificationReport(&report), S_OK);
  EXPECT_EQ(report.Text(), u"<report/>");
  // The record named no domain, and the request still carries DOMAIN_NAME with an empty value
  // instead of leaving the item out.
  EXPECT_EQ(RequestOf("GetPolicyReportData", 0),
            (FieldItems{{"DOMAIN_NAME", ""}, {"PROJECT_NAME", "P1"}, {"TYPE", "VERIFICATION"}}));
}

TEST(TemplateManagerAnswers, CodesZeroToFourElseFive) {
  // The whole text has to match one digit from 0 to 4. "01" is therefore 5 and not 1, and an empty
  // answer is 5 and not 0.
  const std::pair<const char16_t*, LONG> cases[] = {{u"0", 0}, {u"3", 3}, {u"4", 4}, {u"7", 5}, {u"", 5}, {u"01", 5}};
  for (const auto& [answer, code] : cases) EXPECT_EQ(CTemplateManager::PolicyAnswerCode(CBstr(answer)), code);
}

TEST_F(PolicyStatusTest, ManagerSendsTheProjectAndReadsTheCode) {
  CComPtr<CTemplateManager> manager;
  ASSERT_EQ(CTemplateManager::Create(ServerLink(), nullptr, manager), S_OK);
  Server().Enqueue("EnforcePolicy", TextAnswer("2"));
  // -1 lies outside the codes 0 to 5, so it cannot be mistaken for an answer.
  LONG code = -1;
  ASSERT_EQ(manager->get_EnforcePolicy(kxtest::Bstr(u"DOM"), kxtest::Bstr(u"P2"), &code), S_OK);
  EXPECT_EQ(code, 2);
  EXPECT_EQ(RequestOf("EnforcePolicy", 0), (FieldItems{{"DOMAIN_NAME", "DOM"}, {"PROJECT_NAME", "P2"}}));
  // A server error comes back as a failed HRESULT and is not folded into code 5, which stands for
  // an answer that arrived but was not recognised.
  Server().Enqueue("AnalyzePolicy", {.packets = {kxtest::ErrorAnswer(30100, "no such project")}});
  EXPECT_TRUE(FAILED(manager->get_AnalyzePolicy(kxtest::Bstr(u"DOM"), kxtest::Bstr(u"P9"), &code)));
}

}  // namespace
