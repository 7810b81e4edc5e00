// The run purge against the loopback server with the real customization root: the delete grants
// of RUN and STEP and the right to change the status of test instances decide whether anything is
// sent, and a purge that succeeded drops its runs from the project's data cache and its test
// instances from their tests' dependents.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connection/project_data.h"
#include "connection/project_subscriptions.h"
#include "kx/com/comvariant.h"
#include "kx/oledate.h"
#include "project_objects_fixture.h"
#include "subscriber_double.h"
#include "support/cfrec_items.h"
#include "support/marvalis/groups_actions_text.h"
#include "support/marvalis/permissions_doubles.h"
#include "support/marvalis/users_text.h"

namespace kxtest {
namespace {

// Each test opens a project through OpenWith, which builds the customization answer from a Grants
// value, then sets the server's answer to PurgeRuns and calls the purge on the fixture's object.
// The results are read in three places: the returned code with its error text, the requests the
// server counted or recorded, and the CProjectData that Project() finds for the object's link. The
// order matters, because the customization has to be in place before the project is opened and the
// purge's answer before the purge is sent.
constexpr HRESULT kNoRight = static_cast<HRESULT>(0x8004058E);  // 1422
constexpr LONG kTestType = 10;
constexpr LONG kTestInstanceType = 12;

// Who may do what in the purge's project; bob (mask "3") belongs to groups 2 and 3, root (mask
// "8") to the first group.
struct Grants {
  // The masks have four bits for the four groups, the first group in the highest: 8 is group 0, 4
  // group 1, 2 group 2 and 1 group 3. Bob's 3 therefore shares a bit with each default here, while
  // 4 names a group that neither user is in.
  std::u16string runDelete = u"2";
  std::u16string stepDelete = u"1";
  std::u16string statusModify = u"3";
};

UserRow User(const char16_t* name, const char16_t* group) {
  UserRow row;
  row.name = name;
  row.group = group;
  return row;
}

std::u16string PurgeCustomizationText(const Grants& grants) {
  kx::test::RecordItems items = {
      {u"Groups", GroupsSectionText(u"g-1", {{u"0", u"KxAdmin", u"", u"Y", u"N"},
                                             {u"1", u"Project Manager", u"", u"Y", u"N"},
                                             {u"2", u"Developer", u"", u"N", u"N"},
                                             {u"3", u"QATester", u"", u"N", u"N"}})},
      {u"Users", UsersSectionText(u"u-1", {User(u"bob", u"3"), User(u"root", u"8")})},
  };
  // Only the three grants under test vary. The add and modify grants of the tables, and the delete
  // grant of TESTCYCL, stay at 4, which neither user holds, so a purge that passes cannot have
  // depended on them.
  const permtest::Rows fields = {{u"SF_COLUMN_NAME", u"SF_TABLE_NAME", u"SF_IS_KEY", u"SF_GRANT_MODIFY",
                                  u"SF_OWNER_SENSIBLE", u"SF_IS_TRANSITION_LOGIC", u"SF_IS_VISIBLE_IN_NEW_BUG"},
                                 {{u"TC_TESTCYCL_ID", u"TESTCYCL", u"Y", u"C", u"", u"N", u""},
                                  {u"TC_STATUS", u"TESTCYCL", u"N", grants.statusModify, u"", u"N", u""}}};
  const permtest::Rows tables = {{u"TB_TABLE_NAME", u"TB_USER_LABEL", u"TB_GRANT_ADD", u"TB_GRANT_MODIFY",
                                  u"TB_GRANT_DELETE", u"TB_OWNER_SENSIBLE_DELETE", u"TB_OWNER_FIELD_NAME",
                                  u"TB_AUDIT_ADD", u"TB_AUDIT_DELETE"},
                                 {{u"RUN", u"Runs", u"4", u"4", grants.runDelete, u"", u"", u"", u""},
                                  {u"STEP", u"Run Steps", u"4", u"4", grants.stepDelete, u"", u"", u"", u""},
                                  {u"TESTCYCL", u"Test Instances", u"4", u"4", u"4", u"", u"", u"", u""}}};
  // The permissions come as a finished record text. Reading it back into items lets them join the
  // groups and users in one flat record instead of being nested in it.
  const kx::test::RecordItems permissions = kx::test::ReadWithCFRec(permtest::PermissionsRecord(fields, tables));
  items.insert(items.end(), permissions.begin(), permissions.end());
  return kx::test::WriteWithCFRec(items);
}

class RunPurgeTest : public ProjectObjectsTest {
 protected:
  // Opens the project as the user with the grants of the purge's tables.
  void OpenWith(const Grants& grants, const std::string& user = "bob") {
    Answer("GetProjectCustomizationData", TextAnswer(KxToUtf8(PurgeCustomizationText(grants))));
    OpenAs(user);
  }

  HRESULT PurgeOlderThan(double date, LONG unitCount) {
    CComVariant when;
    // The type tag is set by hand, since a plain double put into a variant becomes VT_R8, a number
    // and not a date.
    when.vt = VT_DATE;
    when.date = date;
    return Object().PurgeRuns(Bstr(u"1"), 2, when, unitCount, VARIANT_FALSE);
  }

  static double March5th2024() {
    SYSTEMTIME day{};
    day.wYear = 2024;
    day.wMonth = 3;
    day.wDay = 5;
    double date = 0;
    // The check is an EXPECT because a fatal assertion returns without a value and does not
    // compile in a function that returns one. After a failed conversion the date stays 0. The
    // result for this day is 45356.0, with no time part.
    EXPECT_TRUE(SystemTimeToVariantTime(&day, &date));
    return date;
  }

  // A failed lookup is recorded but does not end the test, so the caller has to check the
  // reference for null before using it.
  ProjectDataRef Project() {
    ProjectDataRef project;
    EXPECT_EQ(CProjectData::FindForLink(Object().Link(), project), S_OK);
    return project;
  }
};

struct PurgeRights {
  const char* name;
  const char* user;
  Grants grants;
  bool allowed;
};

// The parameter comes in through WithParamInterface, because the fixture already has the test base
// class and TestWithParam would add a second one.
class RunPurgeRightsTest : public RunPurgeTest, public ::testing::WithParamInterface<PurgeRights> {};

TEST_P(RunPurgeRightsTest, DecideWhetherThePurgeIsSent) {
  const PurgeRights& c = GetParam();
  OpenWith(c.grants, c.user);
  // A fatal failure inside OpenWith only leaves that helper, so the test has to stop itself here.
  ASSERT_FALSE(HasFatalFailure());
  // The answer is set for the refused cases too. A purge sent by mistake would then be answered
  // and show up in the call count, not fail for want of an answer.
  Answer("PurgeRuns", TextAnswer(""));
  if (c.allowed) {
    EXPECT_EQ(PurgeOlderThan(March5th2024(), 5), S_OK) << KxToUtf8(ErrorText());
    EXPECT_EQ(Server().CallCount("PurgeRuns"), 1u);
    return;
  }
  EXPECT_EQ(PurgeOlderThan(March5th2024(), 5), kNoRight);
  EXPECT_EQ(KxToUtf8(ErrorText()), "You do not have the required permissions to execute this action.");
  EXPECT_EQ(Server().CallCount("PurgeRuns"), 0u);
}

// The delete grants pass when empty or sharing a group with the user, and for the first group
// whatever they say; the status right is asked of the user's groups in any case.
INSTANTIATE_TEST_SUITE_P(
    Rights, RunPurgeRightsTest,
    ::testing::Values(PurgeRights{"AllGranted", "bob", {}, true},
                      PurgeRights{"NoRunDelete", "bob", {.runDelete = u"4"}, false},
                      PurgeRights{"NoStepDelete", "bob", {.stepDelete = u"4"}, false},
                      PurgeRights{"NoTestInstanceStatus", "bob", {.statusModify = u"4"}, false},
                      PurgeRights{"EmptyDeleteGrants", "bob", {.runDelete = u"", .stepDelete = u""}, true},
                      PurgeRights{"FirstGroupDeletes", "root", {.runDelete = u"4", .stepDelete = u"4", .statusModify = u"8"}, true},
                      PurgeRights{"FirstGroupWithoutStatus", "root", {.runDelete = u"4", .stepDelete = u"4", .statusModify = u"4"}, false}),
    [](const ::testing::TestParamInfo<PurgeRights>& info) { return std::string(info.param.name); });

// Runs 7, 8 and 9 are cached and the reply names 7 and 9, so 8 has to stay. Of the two instances
// subscribed as dependents of test 34 the reply names 12, so a later notification of the test's
// dependents reaches 13 alone.
TEST_F(RunPurgeTest, APurgeForgetsItsRunsAndItsTestInstances) {
  OpenWith({});
  ASSERT_FALSE(HasFatalFailure());
  ProjectDataRef project = Project();
  ASSERT_FALSE(project.IsNull());
  for (const char16_t* run : {u"7", u"8", u"9"})
    ASSERT_EQ(project->PutCachedData(CBstr(u"RUN"), CBstr(run), CBstr(u"{RN_NAME:Run}")), 0);
  // Two instances of test 34; the reply names the first.
  const CEntityKey test(kTestType, CBstr(u"34"));
  const CEntityKey purged(kTestInstanceType, CBstr(u"12")), kept(kTestInstanceType, CBstr(u"13"));
  subs_test::Subscriber purgedInstance("12"), keptInstance("13");
  ASSERT_EQ(project->Subscribe(purged, &purgedInstance, test), S_OK);
  ASSERT_EQ(project->Subscribe(kept, &keptInstance, test), S_OK);

  // A list of runs is one record per run, written one after the other. The whole text then becomes
  // the value of RUNS in the reply's outer record.
  const std::string runs = WriteFieldRecord({{"ID", "7"}}) + WriteFieldRecord({{"ID", "9"}});
  Answer("PurgeRuns", TextAnswer(WriteFieldRecord({{"RUNS", runs}, {"TSTESTS", WriteFieldRecord({{"ID", "12~34~0"}})}})));
  ASSERT_EQ(PurgeOlderThan(March5th2024(), 5), S_OK) << KxToUtf8(ErrorText());

  for (const auto& [run, gone] : {std::pair{u"7", true}, {u"8", false}, {u"9", true}}) {
    SCOPED_TRACE(KxToUtf8(run));
    CBstr text;
    // GetCachedData returns 0 when it finds the text and 1 when nothing is cached under the key.
    EXPECT_EQ(project->GetCachedData(CBstr(u"RUN"), CBstr(run), text), gone ? 1 : 0);
  }

  CBstr payload;
  project->NotifyDependents(test, 3, payload, nullptr);
  EXPECT_EQ(purgedInstance.calls.load(), 0) << "the purged instance left its test's dependents";
  EXPECT_EQ(keptInstance.calls.load(), 1);
  // The subscribers are locals declared after the project reference, so they are destroyed before
  // it is released. Both are unsubscribed first, so that the project data keeps no pointer to
  // them.
  project->Unsubscribe(kept, &keptInstance);
  project->Unsubscribe(purged, &purgedInstance);
}

TEST_F(RunPurgeTest, TheAgeIsADateOrANumberOfDays) {
  OpenWith({});
  ASSERT_FALSE(HasFatalFailure());
  Answer("PurgeRuns", TextAnswer(""));
  CComVariant date;
  date.vt = VT_DATE;
  date.date = March5th2024();
  const struct Case {
    const char* name;
    CComVariant age;
    LONG unitCount;
    std::vector<std::pair<std::string, std::string>> expected;  // OLDERDATE, KXDATE_PURGE, OLDERTHAN
  } cases[] = {
      {"date counted in 5", date, 5, {{"OLDERDATE", "3/5/2024"}, {"KXDATE_PURGE", "5"}, {"OLDERTHAN", "<absent>"}}},
      {"date counted in 3", date, 3, {{"OLDERDATE", "3/5/2024"}, {"KXDATE_PURGE", "<absent>"}, {"OLDERTHAN", "<absent>"}}},
      {"days", CComVariant(static_cast<LONG>(30)), 1,
       {{"OLDERDATE", "<absent>"}, {"KXDATE_PURGE", "<absent>"}, {"OLDERTHAN", "30"}}},
  };
  // The server keeps the requests of all rounds, and this index picks the one the current round
  // sent: 0, 1, then 2. A failed purge ends the test, so index and rounds cannot drift apart.
  size_t call = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Object().PurgeRuns(Bstr(u"1"), 2, c.age, c.unitCount, VARIANT_FALSE), S_OK) << KxToUtf8(ErrorText());
    const FieldItems sent = RecordOf("PurgeRuns", call++);
    for (const auto& [name, value] : c.expected) {
      // The marker tells an item that was not sent from one sent with an empty value. Should a
      // name occur twice, the last value counts.
      std::string found = "<absent>";
      for (const auto& item : sent)
        if (item.first == name) found = item.second;
      EXPECT_EQ(found, value) << name;
    }
  }
}

}  // namespace
}  // namespace kxtest
