// The test entity: a new test's record (bound and unbound factory), the name and path rules, the
// notifications of its children and its coverage, the lock release of event 15, and the small
// readers (check-out folder, folder id, execution date).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connection/login_info.h"
#include "framework/notify_events.h"
#include "support/error_text.h"
#include "test_plan_fixture.h"

namespace {

using kxtest::FieldItems;
using plantest::TestPlanTest;

class TestEntityTest : public TestPlanTest {
 protected:
  // A test as the server holds it (a new id for every case: a record read is kept for a while).
  CComPtr<ITest3> Stored(LONG id, const FieldItems& fields) {
    AnswerTests({{id, fields}});
    return Test(id);
  }
  // Delivers an event to a test's subscription as a child would.
  LONG Notify(LONG id, LONG event, const std::u16string& text, std::u16string* answer = nullptr) {
    // The subscription is addressed by a key built from the session's domain and project, the id
    // and the type TEST, so the id must be that of a test already made by Stored.
    ProjectDataRef project;
    EXPECT_EQ(CProjectData::FindForLink(ServerLink(), project), S_OK);
    CKxUserSession* session = ServerLink().UserSession();
    const CExtensibleID key(session->DomainName(), session->ProjectName(), id, CBstr(u"TEST"));
    // A copy of the text goes out, as a subscriber may write its answer into the same string.
    // Event 7 answers that way, and the caller gets it through the optional answer.
    CBstr told(text.c_str());
    CRemApiLinkXPtr link = ServerLink();
    const LONG result = project->NotifySubscribers(CKxBaseTest::kTypeCode, key.ToString(), event, told, &link);
    if (answer) *answer = told.GetString();
    return result;
  }
  // The current text of a field as the test holds it (loaded or not).
  std::u16string Current(ITest3* test, const char16_t* field) {
    // The fields are read under the entity's lock guard and without get_Field, so the text shows
    // what a notice left behind and not what a property read would bring.
    CKxBaseTest& data = Data(test);
    CKxBaseField::LockGuard guard(data);
    CBstr text;
    data.Fields().CurrentValue(CBstr(field), text);
    return text.GetString();
  }
  // Locks a stored test on the server for the session's user.
  void LockStored(ITest3* test, LONG id) {
    // The answer nests two records: for id 101 the outer one has the single field TEST_101, whose
    // value is a record naming the lock and its owner. The owner is the session's own user, so the
    // lock counts as held by this session.
    Server().Enqueue("ObjectLock",
                     kxtest::TextAnswer(kxtest::WriteFieldRecord(
                         {{"TEST_" + std::to_string(id), kxtest::WriteFieldRecord({{"LOCKED", "Y"}, {"LK_USER", KxToUtf8(UserName())},
                                                                {"LK_LOCK_TIME_OUT", "1"}})}})));
    VARIANT_BOOL changed = VARIANT_FALSE;
    // A failed ASSERT in this helper ends only the helper; the calling test goes on without the
    // lock.
    ASSERT_EQ(test->LockObject(&changed), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    ASSERT_TRUE(Data(test).IsLocked());
  }
  std::u16string Read(ITest3* test, const char16_t* field) {
    _variant_t value;
    // The value is turned into text, so numeric fields such as TS_STEPS can be compared with
    // strings too.
    EXPECT_EQ(test->get_Field(CComBSTR(field), &value), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    return std::u16string(CBstr(value).GetString());
  }
};

TEST_F(TestEntityTest, ANewTestPostsItsSubjectTypeNameAndDesignerFirstAndNotAgainInItsNewValues) {
  struct Case {
    const char* name;
    LONG folder;  // -1: the connection's factory, bound to none
    // The expected field names of the post in their exact order; the comparison fails on a
    // different order as well as on a missing or extra name.
    std::vector<std::string> items;
  } cases[] = {
      {"bound to folder 7", 7, {"SUBJECT", "TYPE", "NAME", "TESTER", "METHOD", "NEW_VALUES"}},
      {"unbound", -1, {"TYPE", "NAME", "TESTER", "METHOD", "NEW_VALUES"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Requests are collected across cases. Without this the second case would find two posts where
    // exactly one is expected.
    Server().ClearCalls();
    CComPtr<IBaseFactory> factory = c.folder == -1 ? Factory() : FolderFactory(c.folder);
    CComPtr<ITest3> test = NewTest(factory);
    ASSERT_TRUE(test);
    ASSERT_EQ(test->put_Name(CComBSTR(u"Login")), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    // TS_TEMPLATE has no field of its own in the post, so it shows that ordinary values travel
    // inside NEW_VALUES.
    ASSERT_EQ(test->put_Field(CComBSTR(u"TS_TEMPLATE"), _variant_t(u"N")), S_OK);
    // Only the name was set here. The responsible user and the type MANUAL are already readable
    // before the post, so they come from the making of the test and not from the server's answer.
    EXPECT_EQ(Read(test, u"TS_NAME"), u"Login");
    EXPECT_EQ(Read(test, u"TS_RESPONSIBLE"), UserName());
    EXPECT_EQ(Read(test, u"TS_TYPE"), u"MANUAL");
    // The answer must be queued before Post asks for it; its ID stands for the number the server
    // gives the new test.
    Server().Enqueue("PostTest", kxtest::TextAnswer(kxtest::WriteFieldRecord({{"ID", "41"}})));
    ASSERT_EQ(test->Post(), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    const std::vector<FieldItems> posts = Requests("PostTest");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(Names(posts[0]), c.items);
    // An unbound factory sends no SUBJECT at all, which the list of names has already checked.
    if (c.folder != -1) {
      EXPECT_EQ(ValueOf(posts[0], "SUBJECT"), "7");
    }
    EXPECT_EQ(ValueOf(posts[0], "TYPE"), "MANUAL");
    EXPECT_EQ(ValueOf(posts[0], "NAME"), "Login");
    EXPECT_EQ(ValueOf(posts[0], "TESTER"), KxToUtf8(UserName()));
    EXPECT_EQ(ValueOf(posts[0], "METHOD"), "CREATE");
    // NEW_VALUES is a record inside the record and has to be read a second time before its fields
    // can be looked up.
    const FieldItems newValues = kxtest::ReadFieldRecord(ValueOf(posts[0], "NEW_VALUES"));
    EXPECT_EQ(ValueOf(newValues, "TS_TEMPLATE"), "N");
    // Values with a field of their own in the post must not be repeated. ValueOf answers
    // "<absent>" for a missing name, which keeps it apart from a field sent empty.
    for (const char* sent : {"TS_TYPE", "TS_NAME", "TS_RESPONSIBLE"})
      EXPECT_EQ(ValueOf(newValues, sent), "<absent>") << sent;
  }
}

TEST_F(TestEntityTest, TheNameAndPathRulesStoreTheCleanValueOrRefuseAndKeepTheOldOne) {
  const std::u16string repository = plantest::kRepository;
  struct Case {
    const char* name;
    const char16_t* field;
    std::u16string value;
    HRESULT expected;
    // The stored value shows the rule at work. The repository followed by "\a\b\" loses the
    // repository and the closing backslash and becomes "a\b". The repository followed by "x\d" is
    // kept whole, because the prefix has to end at a backslash.
    std::u16string stored;
    std::u16string message;
  } cases[] = {
      {"the repository itself", u"TS_PATH", repository + u"\\", KX_HR(0x80040504u), u"old\\path",
       u"The specified test path is the main Test Repository path."},
      {"two levels below it", u"TS_PATH", repository + u"\\a\\b\\", S_OK, u"a\\b", u""},
      {"below it in other letters", u"TS_PATH", u"\\\\SRV\\REPO\\tests\\c", S_OK, u"c", u""},
      {"a path that only starts alike", u"TS_PATH", repository + u"x\\d", S_OK, repository + u"x\\d", u""},
      {"a name with blanks", u"TS_NAME", u" x ", S_OK, u"x", u""},
      {"a name with a backslash", u"TS_NAME", u"a\\b", KX_HR(0x80040501u), u"old", u"The character '\\' is not allowed."},
  };
  LONG id = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Counted up before use, so the six cases run with the ids 101 to 106 and none of them meets
    // the record of another.
    ++id;
    CComPtr<ITest3> test = Stored(id, {{"TS_NAME", "old"}, {"TS_PATH", "old\\path"}, {"TS_TEST_VER_STAMP", "1"}});
    ASSERT_TRUE(test);
    // Reads the old value first, so that a refused change has something loaded to leave in place.
    // The field is compared as a string, since comparing two literals would compare their
    // addresses.
    ASSERT_EQ(Read(test, c.field), c.field == std::u16string(u"TS_NAME") ? u"old" : u"old\\path");
    // Only the changes that should succeed get a lock. The refused ones run without it and must
    // still end with their own error, not with one about locking.
    if (SUCCEEDED(c.expected)) LockStored(test, id);
    EXPECT_EQ(test->put_Field(CComBSTR(c.field), _variant_t(c.value.c_str())), c.expected);
    if (FAILED(c.expected)) {
      EXPECT_EQ(kxtest::TakeErrorDescription(), c.message);
    }
    // Checked for both outcomes: the cleaned value after a success, the old one after a refusal.
    EXPECT_EQ(Read(test, c.field), c.stored);
  }
}

TEST_F(TestEntityTest, StepCountNoticesChangeTheCountAndTellTheInstancesOnlyWhenItLeavesOrReachesZero) {
  struct Case {
    const char* name;
    const char* steps;
    LONG event;
    // The text is a tag with the number behind it: ADD_DES3 on 2 steps gives 5. EMP_DES5 on 3
    // steps gives 0 and not -2, because the count stops at zero. The tag must match in letter
    // case.
    std::u16string text;
    std::u16string after;
    // The instances hear the tag without its number. Going from 0 to 3 or from 3 to 0 is told,
    // while 2 to 5 and 3 to 2 stay silent.
    std::vector<std::u16string> told;  // "<event> <text>" heard under kind 12
  } cases[] = {
      {"steps added to none", "0", 1, u"ADD_DES3", u"3", {u"1 ADD_DES"}},
      {"steps added to some", "2", 1, u"ADD_DES3", u"5", {}},
      {"all steps removed", "3", 2, u"EMP_DES5", u"0", {u"2 EMP_DES"}},
      {"some steps removed", "3", 2, u"EMP_DES1", u"2", {}},
      {"another letter case is no step count", "3", 2, u"emp_des1", u"3", {}},
  };
  LONG id = 200;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CComPtr<ITest3> test = Stored(++id, {{"TS_STEPS", c.steps}});
    ASSERT_TRUE(test);
    // Brings the count into the test before the notice arrives, so that the notice has a number to
    // work on.
    ASSERT_EQ(Read(test, u"TS_STEPS"), KxFromUtf8(c.steps));
    // Made anew for each case and before the notice, so it hears only what this one notice sets
    // off.
    plantest::KindListener listener(ServerLink(), 12);
    EXPECT_GE(Notify(id, c.event, c.text), 0);
    LONG steps = -1;
    ASSERT_EQ(test->get_DesStepsNum(&steps), S_OK);
    EXPECT_EQ(KxFromUtf8(std::to_string(steps)), c.after);
    EXPECT_EQ(listener.Heard(), c.told);
    // Starts as true, so a getter that writes nothing would fail the check.
    VARIANT_BOOL modified = VARIANT_TRUE;
    ASSERT_EQ(test->get_Modified(&modified), S_OK);
    EXPECT_EQ(modified, VARIANT_FALSE) << "counts are loaded values";
  }
}

TEST_F(TestEntityTest, CountParameterAndComponentNoticesStoreLoadedValues) {
  struct Case {
    const char* name;
    FieldItems before;
    LONG event;
    std::u16string text;
    const char16_t* field;
    // The values after the notice: one configuration less two gives 0, as the count does not go
    // below zero, and one plus two gives 3. The other events carry the new value itself as their
    // text.
    std::u16string after;
  } cases[] = {
      {"configurations removed below none", {{"TS_CONFIGURATIONS_COUNT", "1"}}, 2, u"TEST_CONFIGS2",
       u"TS_CONFIGURATIONS_COUNT", u"0"},
      {"configurations added", {{"TS_CONFIGURATIONS_COUNT", "1"}}, 1, u"TEST_CONFIGS2", u"TS_CONFIGURATIONS_COUNT",
       u"3"},
      {"the cover count", {}, 11, u"4", u"TEST_COVER_COUNT", u"4"},
      {"parameters", {{"TS_STEP_PARAMS_DATA", "{x}"}}, 20, u"Y", u"HAS_TEST_PARAMS", u"Y"},
      {"components", {}, 27, u"N", u"TS_HAS_COMPONENTS", u"N"},
  };
  LONG id = 300;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CComPtr<ITest3> test = Stored(++id, c.before);
    ASSERT_TRUE(test);
    // Read only for its loading; the value is not needed.
    Read(test, u"TS_NAME");
    EXPECT_GE(Notify(id, c.event, c.text), 0);
    // Looks at the value the test holds, so a field that was not in the record, such as
    // TEST_COVER_COUNT, is found only if the notice stored it.
    EXPECT_EQ(Current(test, c.field), c.after);
    VARIANT_BOOL modified = VARIANT_TRUE;
    ASSERT_EQ(test->get_Modified(&modified), S_OK);
    EXPECT_EQ(modified, VARIANT_FALSE);
    // Event 20 also throws out the step parameters loaded before: "{x}" gives way to the marker
    // "Empty2".
    if (c.event == 20) {
      EXPECT_EQ(Current(test, u"TS_STEP_PARAMS_DATA"), u"Empty2");
    }
    // The count from the notice has to reach the other readers too: HasCoverage turns true and
    // CoverCount gives the same 4.
    if (c.event == 11) {
      VARIANT_BOOL has = VARIANT_FALSE;
      ASSERT_EQ(test->get_HasCoverage(&has), S_OK);
      EXPECT_EQ(has, VARIANT_TRUE);
      EXPECT_EQ(Data(test).CoverCount(), 4);
    }
  }
  CComPtr<ITest3> test = Stored(12, {{"TS_CONFIGURATIONS_COUNT", "1"}, {"TS_STEPS", "6"}});
  ASSERT_TRUE(test);
  std::u16string answer;
  // Event 7 is a question and not a change. It goes out with an empty text, and the subscriber
  // puts its step count of 6 into that text.
  EXPECT_GE(Notify(12, 7, u"", &answer), 0);
  EXPECT_EQ(answer, u"6") << "the step count is the answer of event 7";
  LONG configurations = -1;
  ASSERT_EQ(test->get_NumOfConfigurations(&configurations), S_OK);
  EXPECT_EQ(configurations, 1);
}

TEST_F(TestEntityTest, AChildsUnlockReleasesTheTestsLockOnlyWhenNothingIsModified) {
  for (bool modified : {false, true}) {
    SCOPED_TRACE(modified ? "modified" : "unmodified");
    // The unmodified case comes first and sends an unlock. Left in the record, that request would
    // break the check for none in the modified case.
    Server().ClearCalls();
    const LONG id = modified ? 402 : 401;
    CComPtr<ITest3> test = Stored(id, {{"TS_NAME", "n"}, {"TS_TEST_VER_STAMP", "2"}});
    ASSERT_TRUE(test);
    LockStored(test, id);
    if (modified) {
      ASSERT_EQ(test->put_Field(CComBSTR(u"TS_TEMPLATE"), _variant_t(u"Y")), S_OK);
    }
    // Queued in both cases, but taken only by the unmodified one, since the modified test sends no
    // unlock.
    Server().Enqueue("ObjectUnlock", kxtest::TextAnswer(""));
    EXPECT_GE(Notify(id, 15, u"Empty"), 0) << KxToUtf8(kxtest::TakeErrorDescription());
    const std::vector<FieldItems> unlocks = Requests("ObjectUnlock");
    // With a pending change the server lock must stay, because releasing it would let another user
    // change the test before this change is posted.
    if (modified) {
      EXPECT_TRUE(unlocks.empty());
    } else {
      ASSERT_EQ(unlocks.size(), 1u);
      EXPECT_EQ(unlocks[0], (FieldItems{{"TYPE", "TEST"}, {"KEY", std::to_string(id)}}));
    }
    EXPECT_FALSE(Data(test).IsLocked()) << "the cached lock state is cleared either way";
    // The step parameters are reset as well, whether or not the lock was released on the server.
    EXPECT_EQ(Current(test, u"TS_STEP_PARAMS_DATA"), u"Empty");
  }
}

TEST_F(TestEntityTest, ARenamedTestTellsTheInstancesAfterItsPost) {
  CComPtr<ITest3> test = Stored(12, {{"TS_NAME", "old"}, {"TS_TEST_VER_STAMP", "2"}});
  ASSERT_TRUE(test);
  LockStored(test, 12);
  ASSERT_EQ(test->put_Name(CComBSTR(u"new")), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  // Subscribed after the name was set and before the post. Whatever it hears is therefore caused
  // by the post and not by the change of the field.
  plantest::KindListener listener(ServerLink(), 12);
  Server().Enqueue("PostTest", kxtest::TextAnswer(kxtest::WriteFieldRecord({{"ID", "12"}})));
  ASSERT_EQ(test->Post(), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  const std::vector<std::u16string> heard = listener.Heard();
  ASSERT_EQ(heard.size(), 1u);
  // The event number and the blank take three characters, so the record with the new name starts
  // at position 3.
  ASSERT_EQ(heard[0].rfind(u"12 ", 0), 0u) << KxToUtf8(heard[0]);
  EXPECT_EQ(kxtest::ReadFieldRecord(KxToUtf8(heard[0].substr(3))), (FieldItems{{"TS_NAME", "new"}}));
  const std::vector<FieldItems> posts = Requests("PostTest");
  ASSERT_EQ(posts.size(), 1u);
  // A test that already exists posts with POST; a new one uses CREATE.
  EXPECT_EQ(ValueOf(posts[0], "METHOD"), "POST");
}

TEST_F(TestEntityTest, TheCheckOutFolderTheFolderIdAndTheExecutionDate) {
  CComPtr<ITest3> test = Stored(12, {{"TS_SUBJECT", ""}, {"TS_EXEC_STATUS", "No Run"}, {"TEST_EXEC_DATE", ""}});
  ASSERT_TRUE(test);
  CKxBaseTest& data = Data(test);
  // Without a check-out folder in the path, the folder is everything before the last backslash. A
  // bare file name has no folder, and the answer is empty.
  const struct {
    const char16_t* path;
    const char16_t* folder;
  } paths[] = {{u"C:\\x\\Ck_Out\\Test_12\\a.txt", u"C:\\x\\Ck_Out\\Test_12"},
               {u"C:\\x\\Ck_Out\\Test_120\\a.txt", u"C:\\x\\Ck_Out\\Test_12"},
               {u"C:\\x\\y\\a.txt", u"C:\\x\\y"},
               {u"a.txt", u""}};
  for (const auto& p : paths) EXPECT_EQ(std::u16string(data.GetCheckoutFolder(CBstr(p.path)).GetString()), p.folder);
  LONG folder = 0;
  ASSERT_EQ(test->get_FolderId(&folder), S_OK);
  // An empty subject gives -1, the same number the new-test cases use for a factory bound to no
  // folder.
  EXPECT_EQ(folder, -1);
  // Starts at a value other than zero, so the 0 below shows that the getter wrote it although it
  // reports S_FALSE for the empty date.
  DATE date = 5;
  EXPECT_EQ(test->get_ExecDate(&date), S_FALSE);
  EXPECT_EQ(date, 0);
  // Starts filled, so the zero length shows that the string was replaced and not just left alone.
  CComBSTR checkout(u"x");
  EXPECT_EQ(test->get_CheckoutPathIfExist(&checkout), S_OK);
  EXPECT_EQ(checkout.Length(), 0u) << "a project without version control";
}

TEST_F(TestEntityTest, OnlyAnAdministratorMakesATestFetchPastTheHidingOfData) {
  CComPtr<ITest3> test = Stored(12, {{"TS_NAME", "n"}});
  ASSERT_TRUE(test);
  VARIANT_BOOL ignore = VARIANT_TRUE;
  EXPECT_EQ(test->put_IgnoreDataHiding(VARIANT_TRUE), KX_HR(0x80040514u));
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"You do not have the required permissions to execute this action.");
  EXPECT_EQ(test->get_IgnoreDataHiding(&ignore), KX_HR(0x80040514u));
  // The flag belongs to the login info of the link and not to the test, so the old value is kept
  // and put back after the two calls.
  BYTE* bypass = ServerLink().LoginInfo()->FieldCheckBypassFlag();
  const BYTE before = *bypass;
  *bypass = 1;
  // Both calls run with the flag up. The checks do not end the test on failure, so the line that
  // restores the flag is reached either way.
  EXPECT_EQ(test->put_IgnoreDataHiding(VARIANT_TRUE), S_OK);
  EXPECT_EQ(test->get_IgnoreDataHiding(&ignore), S_OK);
  *bypass = before;
  EXPECT_EQ(ignore, VARIANT_TRUE);
  Server().ClearCalls();
  // The name is held in two places, the test's own fields and the project's cached data. Both must
  // be dropped, or the read below would be answered without a request.
  Data(test).Fields().Unload(CBstr(u"TS_NAME"));
  ProjectDataRef project;
  ASSERT_EQ(CProjectData::FindForLink(ServerLink(), project), S_OK);
  project->RemoveCachedData(CBstr(u"TEST"), CBstr(), 0);
  EXPECT_EQ(Read(test, u"TS_NAME"), u"n");
  const std::vector<FieldItems> fetches = Requests("GetTestValue");
  // Without this check the loop would pass on an empty list and prove nothing.
  ASSERT_FALSE(fetches.empty());
  for (const FieldItems& fetch : fetches) {
    EXPECT_EQ(ValueOf(fetch, "HIDING"), "Y");
    // The field is sent but empty; a missing one would read as "<absent>" and fail.
    EXPECT_EQ(ValueOf(fetch, "HAS_LINKAGE"), "");
  }
}

}  // namespace
