// Committing the customization root: nothing to send, the workflow flags without any right, the
// rights of each section's changes, the users' own-record rule, the risk-based testing consent,
// a failing server, the project's system fields after field changes, the load semaphore in
// background mode, and the lists' commit without reload.
#include <future>

#include "connection/project_data.h"
#include "connection/system_fields_maker.h"
#include "kx/clock.h"
#include "load_fixture.h"
#include "section_doubles.h"
#include "support/seam_guard.h"

namespace custtest {
namespace {

typedef CustomizationSectionId Id;

// The background test compares this with the commit's error description word for word, so the two
// texts have to change together.
constexpr char16_t kTimeoutText[] =
    u"Asynchronous customization loading: customization in use semaphore timeout occurred.";

// Base of the commit tests. A test queues the server's answer, changes a flag or scripts a
// section's changes, commits, and then reads the record sent from the recorded call. The client
// type set here is replaced in BackgroundCommitTest, whose tests are the ones that hold the load
// semaphore.
class CommitTest : public CustomizationTest {
 protected:
  void SetUp() override {
    CustomizationTest::SetUp();
    // A fatal failure in the base SetUp returns from that function only, so without this check the
    // set-up would go on with a half-built fixture.
    if (HasFatalFailure()) return;
    SetClientType(u"Marvalis");
  }
  // Call it before the commit that is to be answered, once for each expected send. The default
  // answer is a record without fields.
  void AnswerCommit(const kxtest::FieldItems& answer = {}) {
    Server().Enqueue("SetProjectCustomizationData", RecordAnswer(answer));
  }
  // The count runs over the whole test and over all its roots, so tests that loop take it before
  // each commit and compare with that.
  size_t Commits() { return Server().CallCount("SetProjectCustomizationData"); }
  static std::vector<std::pair<std::string, std::string>> Sent(const kxtest::FieldItems& items) { return items; }
};

// The same tests for a user of the administrators' group.
class AdministratorCommitTest : public CommitTest {
 protected:
  kxtest::ServerLinkOptions Options() const override {
    // Replaces the default group, for which the permissions double is asked with mask "1" in the
    // Actions test.
    kxtest::ServerLinkOptions options;
    options.group = u"8";
    return options;
  }
};

// No answer is queued here, because neither form of the commit may reach the server when no
// section or flag has changed.
TEST_F(CommitTest, NothingChangedSendsNothing) {
  CComPtr<CCustomization> root = MakeRoot();
  EXPECT_EQ(root->Commit(), S_OK);
  EXPECT_EQ(root->Commit2(), S_OK);
  EXPECT_EQ(Commits(), 0u);
}

TEST_F(CommitTest, AWorkflowFlagIsSentWithoutAnyRightAndTheAnswerIsReadBack) {
  CComPtr<CCustomization> root = MakeRoot();
  CComPtr<ICustomizationWorkflow> workflow;
  ASSERT_EQ(root->get_Workflow(&workflow), S_OK);
  ASSERT_EQ(workflow->put_ProjectScriptsUpdated(VARIANT_TRUE), S_OK);
  // The version 12 serves as a marker: reading it from the root at the end shows that the answer
  // was loaded, not just received.
  AnswerCommit({{"VERSION", "12"}});
  ASSERT_EQ(root->Commit(), S_OK);
  const kxtest::FieldItems sent = RecordSent(Server(), "SetProjectCustomizationData");
  ASSERT_EQ(Names(sent), std::vector<std::string>{"Workflow"});
  // The value of a section is itself a field record, so the sent text is unpacked twice: first the
  // sections, then the flags in "Workflow".
  const kxtest::FieldItems flags = kxtest::ReadFieldRecord(sent[0].second);
  // Both flags go even though one was put: the changed one as "Y", the untouched one as "N".
  EXPECT_EQ(flags, (kxtest::FieldItems{{"WF_PROJECT_SCRIPTS_UPDATED", "Y"}, {"WF_TEMPLATE_SCRIPTS_UPDATED", "N"}}));
  // The answer was read as a load: the flags are back to FALSE and the version is the answer's.
  VARIANT_BOOL project = VARIANT_TRUE;
  // The variable starts as TRUE, the opposite of the expected answer, so a getter that wrote
  // nothing would fail the test.
  ASSERT_EQ(workflow->get_ProjectScriptsUpdated(&project), S_OK);
  EXPECT_EQ(project, VARIANT_FALSE);
  kxtest::OutBstr version;
  ASSERT_EQ(root->get_Version(&version), S_OK);
  EXPECT_EQ(version.Text(), u"12");
}

TEST_F(CommitTest, ActionsChangesNeedTheFieldsRight) {
  SectionDoubles doubles({Id::kActions});
  // Scripted before any root exists, so the section of every root made in the loop reports the
  // same change. Tests that change a section after MakeRoot go through Last instead.
  doubles.Script(Id::kActions).changes = ChangesRecord({{u"AC_ACTION_NAME", u"ac_x"}, {u"Updated", u"Y"}});
  InstalledPermissions permissions;
  const struct {
    std::set<std::u16string> tables;
    bool sent;
  } cases[] = {
      {{}, false},
      {{u"USERS", u"MAILCOND", u"LISTS"}, false},
      {{u"SYSTEM_FIELD"}, true},
      {{u"GROUPS"}, true},  // the groups right gives the fields right
  };
  for (const auto& c : cases) {
    // Assigned before MakeRoot so that the permissions double of this row's root gets this row's
    // tables. The lambda refers to the row, so it must be replaced for each one.
    InstalledPermissions::setup = [&](PermissionsDouble& d) { d.script.modifiableTables = c.tables; };
    CComPtr<CCustomization> root = MakeRoot();
    // Serves as count and as index: the third row sends call 0 and the fourth call 1, because the
    // recorded calls are not cleared between rows.
    const size_t before = Commits();
    if (c.sent) AnswerCommit();
    const HRESULT hr = root->Commit();
    if (c.sent) {
      EXPECT_EQ(hr, S_OK);
      // Fatal on purpose: the next line reads the call at index "before", which must exist.
      ASSERT_EQ(Commits(), before + 1);
      EXPECT_EQ(Names(RecordSent(Server(), "SetProjectCustomizationData", before)), std::vector<std::string>{"Actions"});
    } else {
      EXPECT_EQ(hr, kNoPermission);
      EXPECT_EQ(TakeErrorDescription(), kNoPermissionText);
      EXPECT_EQ(Commits(), before);
    }
    // The rights were asked of the permissions with the user's group mask.
    EXPECT_EQ(permissions.Last()->lastMask, u"1");
  }
}

// Two kinds of right in one commit: the group alone lets the Actions changes through, while KPI
// types need the action permission that the connection's service gives.
TEST_F(AdministratorCommitTest, AnAdministratorSendsTheFieldsButStillNeedsTheKpiAction) {
  SectionDoubles doubles({Id::kActions, Id::kKPITypes});
  doubles.Script(Id::kActions).changes = ChangesRecord({{u"AC_ACTION_NAME", u"ac_x"}});
  CComPtr<CCustomization> root = MakeRoot();
  AnswerCommit();
  ASSERT_EQ(root->Commit(), S_OK);
  EXPECT_EQ(Names(RecordSent(Server(), "SetProjectCustomizationData")), std::vector<std::string>{"Actions"});

  // The KPI section had no changes in the first commit, so its right made no difference there. Now
  // the root exists, and its own double is changed.
  doubles.Last(Id::kKPITypes)->script.changes = ChangesRecord({{u"KT_NAME", u"k"}});
  EXPECT_EQ(root->Commit(), kNoPermission);
  // The refusal covers the whole commit: the Actions changes, which were allowed, are held back
  // too, and the count stays at the one earlier send.
  EXPECT_EQ(Commits(), 1u);
  ConnectActionPermission();
  // The value 2 is full permission. The same root now succeeds, so the right is asked again at
  // each commit and a refusal is not remembered.
  connection_.object->service->answer = 2;
  AnswerCommit();
  ASSERT_EQ(root->Commit(), S_OK);
  // Index 1 is the second send. Actions appears again because the double keeps reporting its
  // scripted changes after a successful commit.
  EXPECT_EQ(Names(RecordSent(Server(), "SetProjectCustomizationData", 1)),
            (std::vector<std::string>{"Actions", "KPITypes"}));
}

TEST_F(CommitTest, UsersChangesOfOtherUsersNeedTheUsersRight) {
  SectionDoubles doubles({Id::kUsers});
  CComPtr<CCustomization> root = MakeRoot();
  // A section's changes are a run of records, so the cases below are built by joining these two
  // texts.
  const std::u16string own = ChangesRecord({{u"US_USERNAME", u"ALICE"}, {u"Updated", u"Y"}});
  const std::u16string other = ChangesRecord({{u"US_USERNAME", u"bob"}, {u"Updated", u"Y"}});
  // The first record is the user's own, the second another user's.
  doubles.Last(Id::kUsers)->script.changes = own + other;
  EXPECT_EQ(root->Commit(), kNoPermission);
  EXPECT_EQ(TakeErrorDescription(), kNoPermissionText);
  EXPECT_EQ(Commits(), 0u);
  // Only the user's own records go without the right.
  doubles.Last(Id::kUsers)->script.changes = own + own;
  AnswerCommit();
  ASSERT_EQ(root->Commit(), S_OK);
  EXPECT_EQ(Names(RecordSent(Server(), "SetProjectCustomizationData")), std::vector<std::string>{"Users"});
}

TEST_F(CommitTest, EverySectionsChangesGoInTheFixedOrder) {
  const std::vector<Id> ids = {Id::kUsers, Id::kFields, Id::kLists, Id::kGroups, Id::kActions, Id::kMailConditions,
                               Id::kKPITypes, Id::kBusinessViews, Id::kReportProjectTemplates, Id::kBreakdownTypes,
                               Id::kTypes};
  SectionDoubles doubles(ids);
  // Each section carries its own name as its value, so a record sent under another section's name
  // can be told apart.
  for (Id id : ids) doubles.Script(id).changes = ChangesRecord({{u"NAME", CustomizationSectionRowOf(id).sectionName}});
  InstalledPermissions permissions;
  InstalledPermissions::setup = [](PermissionsDouble& d) {
    // SYSTEM_FIELD is left out on purpose: the GROUPS right gives the fields right, as the Actions
    // test shows.
    d.script.modifiableTables = {u"GROUPS", u"MODULES", u"LISTS", u"MAILCOND", u"REQ_TYPE"};
    // The tables and the transition rules have no section double here. Their changes come from the
    // permissions double, yet they go in the same record as the sections.
    d.script.tablesChanges = ChangesRecord({{u"TB_NAME", u"BUG"}});
    d.script.transitionsChanges = ChangesRecord({{u"TR_FIELD", u"BG_STATUS"}});
  };
  ConnectActionPermission();
  connection_.object->service->answer = 2;
  CComPtr<CCustomization> root = MakeRoot();
  CComPtr<ICustomizationWorkflow> workflow;
  ASSERT_EQ(root->get_Workflow(&workflow), S_OK);
  ASSERT_EQ(workflow->put_TemplateScriptsUpdated(VARIANT_TRUE), S_OK);
  AnswerCommit();
  ASSERT_EQ(root->Commit(), S_OK);
  const kxtest::FieldItems sent = RecordSent(Server(), "SetProjectCustomizationData");
  // Fourteen names: the eleven sections, then "Tables" and "TransitionsRules" from the
  // permissions, placed right after "Actions", and "Workflow" at the end.
  EXPECT_EQ(Names(sent), (std::vector<std::string>{"Users", "Fields", "Lists", "Groups", "Actions", "Tables",
                                                   "TransitionsRules", "MailConditions", "KPITypes", "BusinessViews",
                                                   "ReportProjectTemplates", "BreakdownTypes", "Types", "Workflow"}));
  // Spot checks of the contents: index 1 is a section's record and index 6 the transition rules
  // from the permissions.
  EXPECT_EQ(kxtest::ReadFieldRecord(sent[1].second), (kxtest::FieldItems{{"NAME", "Fields"}}));
  EXPECT_EQ(kxtest::ReadFieldRecord(sent[6].second), (kxtest::FieldItems{{"TR_FIELD", "BG_STATUS"}}));
}

TEST_F(CommitTest, TheRiskBasedTestingSettingsMustConsent) {
  InstalledRbt rbt;
  // The two answers are independent: a call that succeeds with "not valid" gives the refusal code,
  // while a failing call passes its own code on even though the flag says valid.
  const struct {
    VARIANT_BOOL valid;
    HRESULT validateResult;
    HRESULT expected;
  } cases[] = {
      {VARIANT_TRUE, S_OK, S_OK},
      {VARIANT_FALSE, S_OK, kRbtRefused},
      {VARIANT_TRUE, E_ACCESSDENIED, E_ACCESSDENIED},
  };
  for (const auto& c : cases) {
    InstalledRbt::setup = [&](RbtDouble& d) {
      d.valid = c.valid;
      d.validateResult = c.validateResult;
    };
    CComPtr<CCustomization> root = MakeRoot();
    CComPtr<ICustomizationWorkflow> workflow;
    ASSERT_EQ(root->get_Workflow(&workflow), S_OK);
    // Gives the commit something to send. Without a change, a count of no sends would prove
    // nothing about the refusal.
    ASSERT_EQ(workflow->put_ProjectScriptsUpdated(VARIANT_TRUE), S_OK);
    const size_t before = Commits();
    if (c.expected == S_OK) AnswerCommit();
    EXPECT_EQ(root->Commit(), c.expected);
    // Each root gets its own double, so one question per commit is expected in every row, the
    // refused ones included.
    EXPECT_EQ(rbt.Last()->asked, 1);
    EXPECT_EQ(Commits(), before + (c.expected == S_OK ? 1 : 0));
    if (c.expected == kRbtRefused) { EXPECT_EQ(TakeErrorDescription(), kNoPermissionText); }
  }
}

TEST_F(CommitTest, RiskBasedTestingSettingsThatCannotBeAskedFailTheCommit) {
  SectionDoubles doubles({Id::kRBT});
  // No section or flag is changed, yet the commit fails, whereas a root without changes normally
  // gives S_OK. So the settings are asked before the commit decides that there is nothing to send.
  CComPtr<CCustomization> root = MakeRoot();
  EXPECT_EQ(root->Commit(), E_FAIL);
  EXPECT_EQ(Commits(), 0u);
}

TEST_F(CommitTest, AServerFailureIs7204WithTheServersTextAndKeepsTheChanges) {
  CComPtr<CCustomization> root = MakeRoot();
  CComPtr<ICustomizationWorkflow> workflow;
  ASSERT_EQ(root->get_Workflow(&workflow), S_OK);
  ASSERT_EQ(workflow->put_ProjectScriptsUpdated(VARIANT_TRUE), S_OK);
  // The server's own code -12 does not reach the caller: the commit gives its fixed failure code
  // and passes on just the text.
  Server().Enqueue("SetProjectCustomizationData",
                   {.packets = {kxtest::ErrorAnswer(-12, "The customization is locked by another user.")}});
  EXPECT_EQ(root->Commit(), kCommitFailed);
  EXPECT_EQ(TakeErrorDescription(), u"The customization is locked by another user.");
  VARIANT_BOOL project = VARIANT_FALSE;
  ASSERT_EQ(workflow->get_ProjectScriptsUpdated(&project), S_OK);
  EXPECT_EQ(project, VARIANT_TRUE);
  // The same changes go again.
  AnswerCommit();
  ASSERT_EQ(root->Commit(), S_OK);
  // Call 0 is the failed send and call 1 the repeated one. Equal records show that the failure
  // neither cleared nor altered a change.
  EXPECT_EQ(RecordSent(Server(), "SetProjectCustomizationData", 0), RecordSent(Server(), "SetProjectCustomizationData", 1));
}

// System fields that count how often the project data made them.
class SystemFieldsDouble : public IProjectSystemFields {
 public:
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  bool ServerLinkHasUserSession() override { return true; }
  void SetServerLink(const CRemApiLinkXPtr&) override {}
  HRESULT GetFieldsList(const CBstr&, const CRemApiLinkXPtr&, IList**) override { return E_NOTIMPL; }

  // Static because Make is a plain function without an object to count in. The value outlives a
  // test, so the test sets it to 0 first.
  static inline std::atomic<int> made{0};
  // The new object starts with one reference, and that reference passes to the caller, so no
  // AddRef is needed here.
  static HRESULT Make(const CRemApiLinkXPtr&, IProjectSystemFields** fields) {
    ++made;
    *fields = new SystemFieldsDouble;
    return S_OK;
  }

 private:
  // Private, so the object can end only through Release and never by a direct delete from outside.
  ~SystemFieldsDouble() override = default;
  std::atomic<ULONG> references_{1};
};

TEST_F(CommitTest, FieldsChangesDropTheProjectsSystemFieldsWhateverTheCommitGives) {
  kxtest::SeamGuard systemFields(&Global::SetSystemFieldsMaker, &SystemFieldsDouble::Make);
  SystemFieldsDouble::made = 0;
  ProjectDataRef data;
  ASSERT_EQ(CProjectData::FindForLink(ServerLink(), data), S_OK);
  // Asks the project data for the system fields and gives the reference back at once. The count of
  // made objects rises only when the project data holds none and has to make them.
  auto useSystemFields = [&] {
    IProjectSystemFields* fields = nullptr;
    ASSERT_EQ(data->SystemFields(ServerLink(), &fields), S_OK);
    fields->Release();
  };
  SectionDoubles doubles({Id::kFields, Id::kActions});
  CComPtr<CCustomization> root = MakeRoot();
  useSystemFields();
  useSystemFields();
  // Two uses but one object made: the second use got the one the project data kept.
  EXPECT_EQ(SystemFieldsDouble::made, 1);

  // No field changes: the system fields stay.
  doubles.Last(Id::kActions)->script.changes = ChangesRecord({{u"AC_ACTION_NAME", u"a"}});
  EXPECT_EQ(root->Commit(), kNoPermission);
  useSystemFields();
  EXPECT_EQ(SystemFieldsDouble::made, 1);

  // Field changes, refused for want of the right: dropped all the same.
  doubles.Last(Id::kActions)->script.changes.clear();
  doubles.Last(Id::kFields)->script.changes = ChangesRecord({{u"SF_COLUMN_NAME", u"BG_USER_01"}});
  EXPECT_EQ(root->Commit(), kNoPermission);
  useSystemFields();
  EXPECT_EQ(SystemFieldsDouble::made, 2);

  // Field changes sent by an administrator's ... here a user with the mail right: dropped after the send.
  root.Release();
  InstalledPermissions permissions;
  // The mail right is enough for changes of the Fields section, although the same right does not
  // let Actions changes through.
  InstalledPermissions::setup = [](PermissionsDouble& d) { d.script.modifiableTables = {u"MAILCOND"}; };
  root = MakeRoot();
  // The new root has a new section double, so the change scripted on the previous one has to be
  // set again.
  doubles.Last(Id::kFields)->script.changes = ChangesRecord({{u"SF_COLUMN_NAME", u"BG_USER_01"}});
  AnswerCommit();
  ASSERT_EQ(root->Commit(), S_OK);
  EXPECT_EQ(Names(RecordSent(Server(), "SetProjectCustomizationData")), std::vector<std::string>{"Fields"});
  useSystemFields();
  EXPECT_EQ(SystemFieldsDouble::made, 3);
}

class BackgroundCommitTest : public CommitTest {
 protected:
  void SetUp() override {
    CommitTest::SetUp();
    if (HasFatalFailure()) return;
    // Must come after the base SetUp, which sets the other client type.
    SetClientType(u"Zenthra Client UI");
  }
  void TearDown() override {
    // PastTheWait removes its clock itself. This catches a test that was left before it got there,
    // so the test clock does not leak into the next one.
    if (KxTestClockInstalled()) KxUninstallTestClock();
    CommitTest::TearDown();
  }
  // Runs the call on another thread with the test clock past the commit's wait of one minute.
  std::pair<HRESULT, std::u16string> PastTheWait(std::function<HRESULT()> call) {
    // Installed before the thread starts, so that the wait is measured on the test clock from its
    // beginning.
    KxInstallTestClock();
    auto result = std::async(std::launch::async, [&] {
      const HRESULT hr = call();
      // COM keeps error information per thread, so the text must be taken on the thread that made
      // the call.
      return std::make_pair(hr, hr == S_OK ? std::u16string() : TakeErrorDescription());
    });
    // The clock may move only once the call is waiting on it. Moved earlier, the minute would pass
    // before the wait began and the call would go on waiting.
    EXPECT_TRUE(KxWaitForTestClockWaiters(1, 10000));
    KxAdvanceTestClock(60000);
    auto answer = result.get();
    KxUninstallTestClock();
    return answer;
  }
};

TEST_F(BackgroundCommitTest, ACommitWaitsForARunningLoadAndFailsWhenItDoesNotEnd) {
  CComPtr<CCustomization> root = MakeRoot();
  CComPtr<ICustomizationWorkflow> workflow;
  ASSERT_EQ(root->get_Workflow(&workflow), S_OK);
  ASSERT_EQ(workflow->put_ProjectScriptsUpdated(VARIANT_TRUE), S_OK);
  // A load holds the semaphore.
  ASSERT_EQ(root->WaitLoadSemaphore(), S_OK);
  const auto [hr, text] = PastTheWait([&] { return root->Commit(); });
  EXPECT_EQ(hr, kGenError);
  EXPECT_EQ(text, kTimeoutText);
  EXPECT_EQ(Commits(), 0u);
  // The failed commit gave nothing back: the load still holds the semaphore.
  const auto [again, againText] = PastTheWait([&] { return root->WaitLoadSemaphore(); });
  // Had the failed commit released a semaphore it never got, this wait would have succeeded.
  EXPECT_EQ(again, kGenError);
  ASSERT_EQ(root->ReleaseLoadSemaphore(), S_OK);
  // Once the load ended, the commit runs and leaves the semaphore free.
  AnswerCommit();
  ASSERT_EQ(root->Commit(), S_OK);
  // Taking and releasing it again shows that the successful commit gave back what it took.
  EXPECT_EQ(root->WaitLoadSemaphore(), S_OK);
  EXPECT_EQ(root->ReleaseLoadSemaphore(), S_OK);
}

TEST_F(CommitTest, TheListsCommitWithoutReloadNeedsTheListsRightAndTakesTheAnswersLists) {
  SectionDoubles doubles({Id::kLists, Id::kGroups});
  // Scripted before both roots, so the refused one and the allowed one have the same change to
  // send.
  doubles.Script(Id::kLists).changes = ChangesRecord({{u"LS_ID", u"-1"}, {u"New", u"Y"}});
  {
    CComPtr<CCustomization> root = MakeRoot();
    EXPECT_EQ(root->CommitListsWithoutReload(), kNoPermission);
    EXPECT_EQ(TakeErrorDescription(), kNoPermissionText);
  }
  InstalledPermissions permissions;
  InstalledPermissions::setup = [](PermissionsDouble& d) { d.script.modifiableTables = {u"LISTS"}; };
  CComPtr<CCustomization> root = MakeRoot();
  // This commit uses a server call of its own, so its answers are queued and counted apart from
  // those of the full commit.
  Server().Enqueue("SetProjectCustomizationListsData", RecordAnswer({{"Lists", "new-lists"}}));
  ASSERT_EQ(root->CommitListsWithoutReload(), S_OK);
  const kxtest::FieldItems sent = RecordSent(Server(), "SetProjectCustomizationListsData");
  ASSERT_EQ(Names(sent), std::vector<std::string>{"Lists"});
  // The section's change text goes out as it is, merely turned into UTF-8.
  EXPECT_EQ(sent[0].second, Utf8(ChangesRecord({{u"LS_ID", u"-1"}, {u"New", u"Y"}})));
  const std::vector<SectionLoad> loads = doubles.Loads();
  // The Groups double is there for this check: a reload of other sections would show up as a
  // second load.
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(loads[0].section, u"Lists");
  EXPECT_EQ(loads[0].text, u"new-lists");
  // Nothing else is loaded or sent.
  EXPECT_EQ(Server().CallCount("GetProjectCustomizationData"), 0u);
  EXPECT_EQ(Commits(), 0u);

  // An answer without lists changes no section; no changes send nothing.
  Server().Enqueue("SetProjectCustomizationListsData", RecordAnswer({{"Other", "x"}}));
  // The double still reports its change, so this is a second send. The answer has no "Lists"
  // field, and the number of loads stays at one.
  ASSERT_EQ(root->CommitListsWithoutReload(), S_OK);
  EXPECT_EQ(doubles.Loads().size(), 1u);
  doubles.Last(Id::kLists)->script.changes.clear();
  ASSERT_EQ(root->CommitListsWithoutReload(), S_OK);
  // Still two calls after three successful commits: the last one had no changes left to send.
  EXPECT_EQ(Server().CallCount("SetProjectCustomizationListsData"), 2u);
}

}  // namespace
}  // namespace custtest
