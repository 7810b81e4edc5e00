// The test sets and the tests in them: existence, adding and removing tests,
// creating sets, the fields of sets and instances with the retried field write,
// and the set and instance lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "exports_fixture.h"
#include "kx/clock.h"
#include "text/string_list.h"

namespace {

using kxtest::Dispatch;
using kxtest::FakeEntity;
using kxtest::FakeFactory;
using kxtest::LateCall;
using kxtest::LateFailure;
using kxtest::LateObject;

// The object model's general failure, code 1002 in the low 16 bits.
constexpr HRESULT kGeneralFailure = static_cast<HRESULT>(0x800403EA);

// Test set 5 holds one instance object that is returned whatever key is asked for. Tests that care
// about the key check it in the journal.
class TestSetExportsTest : public brisquet_test::ExportsTest {
 protected:
  void SetUp() override {
    ExportsTest::SetUp();
    Serve(u"TestSetFactory", sets.object);
    sets.items[5] = Dispatch(smoke.object);
    smoke.object->Value(u"TSTestFactory", Dispatch(instances));
    smoke.object->OnMethod(u"Post", [](LateCall&) { return _variant_t(); });
    instances->OnGet(u"Item", [this](LateCall&) { return Dispatch(instance.object); });
    // Each attempt is counted and announced before it may fail, so a thread waiting on the count
    // sees failed posts as well as good ones.
    instance.object->OnMethod(u"Post", [this](LateCall&) {
      {
        // The lock covers just the counter and is released before the waiting thread is woken.
        std::lock_guard<std::mutex> hold(postLock);
        ++posts;
      }
      postSeen.notify_all();
      if (postFailures > 0) {
        --postFailures;
        throw LateFailure{postFailure, u"general failure"};
      }
      return _variant_t();
    });
    // Two names lead to set 5, one of them inside a folder, so a test can use a path as the
    // argument without needing a second set.
    State().testSetIds = StringList{u"Smoke=5", u"Folder\\Regression=5"};
  }
  void TearDown() override {
    // A test that ends early may leave the test clock installed, and it would then reach into the
    // next test.
    if (KxTestClockInstalled()) KxUninstallTestClock();
    ExportsTest::TearDown();
  }
  // Runs the field write on its own thread under the test clock, letting each
  // retry wait pass once the attempt before it has posted (so the waiter
  // counted is the new one).
  int32_t SetWithWaits(int waits) {
    // The clock has to be in place before the thread starts, since the export's waits must run on
    // it and not on real time.
    KxInstallTestClock();
    posts = 0;
    int32_t result = -1;
    std::thread caller([&result] { result = KxAPI_SetTestInCycleValue("Smoke", 5, "TC_STATUS", "Failed"); });
    for (int i = 0; i < waits; ++i) {
      {
        std::unique_lock<std::mutex> hold(postLock);
        // For wait i the count must have passed i: the first wait needs one post, the second needs
        // two. The ten seconds only keep a missing post from hanging the test.
        EXPECT_TRUE(postSeen.wait_for(hold, std::chrono::seconds(10), [&] { return posts > i; }));
      }
      // The clock moves only once the caller is really waiting on it. A step taken earlier would
      // pass before that wait began.
      EXPECT_TRUE(KxWaitForTestClockWaiters(1, 10000));
      KxAdvanceTestClock(500);
    }
    // The result is written by the other thread into a local variable, so it may be read, and go
    // out of scope, only after the join.
    caller.join();
    return result;
  }
  std::vector<std::string> Calls(const std::string& prefix) const { return journal->Matching(prefix); }

  FakeFactory sets{journal, u"Sets"};
  FakeEntity smoke{journal, u"Smoke", 5, u"Smoke"};
  CComPtr<LateObject> instances = LateObject::Make(u"Instances", journal);
  FakeEntity instance{journal, u"Instance", 31};
  // The number of posts still to fail. It is set before the caller's thread starts, and the Post
  // handler counts it down.
  int postFailures = 0;
  std::mutex postLock;
  std::condition_variable postSeen;
  int posts = 0;
  // The code those failing posts throw. The default is the one that is retried.
  HRESULT postFailure = kGeneralFailure;
};

// A value of blanks and tabs for these two columns, in either case, is a success that does
// nothing: no call is made and even the last error is left alone.
TEST_F(TestSetExportsTest, ABlankExecutionDateOrTimeWritesNothingAndKeepsTheLastError) {
  for (const char* field : {"TC_EXEC_DATE", "tc_exec_time"}) {
    State().lastError = u"earlier";
    journal->Clear();
    EXPECT_EQ(KxAPI_SetTestInCycleValue("Smoke", 5, field, " \t "), 0) << field;
    EXPECT_TRUE(journal->Calls().empty()) << field;
    EXPECT_EQ(LastError(), "earlier") << field;
  }
  // A date that is given is written.
  EXPECT_EQ(KxAPI_SetTestInCycleValue("Smoke", 5, "TC_EXEC_DATE", "2026-01-02"), 0) << LastError();
  EXPECT_EQ((*instance.fields)[u"TC_EXEC_DATE"], _variant_t(u"2026-01-02"));
  EXPECT_EQ(Calls("Instance.Post"), std::vector<std::string>{"Instance.Post()"});
}

TEST_F(TestSetExportsTest, AGeneralFailureIsTriedOnceMoreAfterAWait) {
  // One failure means one wait and a second post that succeeds. With two or five failures there
  // are still just two posts, and the second failure is also followed by a wait, hence two waits
  // and result 2.
  const struct {
    int failures;
    int waits;
    int32_t result;
    size_t posts;
  } cases[] = {{1, 1, 0, 2}, {2, 2, 2, 2}, {5, 2, 2, 2}};
  for (const auto& c : cases) {
    journal->Clear();
    postFailures = c.failures;
    State().lastError = u"earlier";
    EXPECT_EQ(SetWithWaits(c.waits), c.result) << c.failures;
    EXPECT_EQ(Calls("Instance.Post").size(), c.posts) << c.failures;
    // The earlier text is cleared in every case, so a caller whose retry also failed gets result 2
    // without a message.
    EXPECT_EQ(LastError(), "") << c.failures;
    // Every round installs the clock afresh, so it is removed before the next one.
    KxUninstallTestClock();
  }
}

// Only the general failure code is retried. With E_FAIL there is one post and no wait, so the test
// needs neither a thread nor the test clock.
TEST_F(TestSetExportsTest, AnyOtherFailureEndsAtOnceWithItsMessage) {
  postFailures = 1;
  postFailure = E_FAIL;
  EXPECT_EQ(KxAPI_SetTestInCycleValue("Smoke", 5, "TC_ACTUAL_TESTER", "ann"), 2);
  EXPECT_EQ(LastError(), "general failure");
  EXPECT_EQ(Calls("Instance.Post").size(), 1u);
}

TEST_F(TestSetExportsTest, TheStatusPostsTheBufferedStepsAndRefreshesTheInstanceFirst) {
  FakeFactory runs{journal, u"Runs"};
  kxtest::FakeRun run{journal, 12};
  Serve(u"RunFactory", runs.object);
  runs.items[12] = Dispatch(run.run.object);
  int32_t number = 0;
  // The step stays in the run's buffer. Nothing has posted it when the journal is cleared.
  ASSERT_EQ(KxAPI_AddStepToRunExEx(5, 12, "Login", "Passed", "", "", 0, 1, 46000.5, &number), 0) << LastError();
  journal->Clear();
  ASSERT_EQ(KxAPI_SetTestInCycleValue("Smoke", 5, "tc_status", "Passed"), 0) << LastError();
  ASSERT_EQ(run.lists->size(), 1u);
  // One list was posted, with the one buffered step in it.
  EXPECT_EQ(*run.lists->front().posted, std::vector<size_t>{1});
  const std::vector<std::string> calls = journal->Calls();
  // Gives the position of the first call that starts with the prefix, or the number of calls if
  // there is none. A missing StepList1.Post therefore fails the first comparison.
  const auto at = [&calls](const std::string& prefix) {
    return std::find_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }) -
           calls.begin();
  };
  EXPECT_LT(at("StepList1.Post"), at("Instance.Refresh"));
  // The instance is refreshed before its field is written, as a later refresh could discard the
  // new value.
  EXPECT_LT(at("Instance.Refresh"), at("Instance.Field"));
  EXPECT_EQ((*instance.fields)[u"tc_status"], _variant_t(u"Passed"));
}

TEST_F(TestSetExportsTest, TheInstanceIsAddressedByKeyOrByTheRecordsDesignator) {
  instances->OnMethod(u"RemoveItem", [](LateCall&) { return _variant_t(); });
  // The argument is a plain set name or a record with a designator. The part before the tilde must
  // be the test's key, 5: 5~3 is used as it stands, while 9~3 gives way to the key alone.
  const struct {
    const char* argument;
    const char* item;
    const char* removal;
  } cases[] = {
      {"Smoke", "Instances.Item[5]", "Instances.RemoveItem(5)"},
      // A designator of another test is dropped.
      {"{test_set: \"Smoke\", testcycle_id: \"9~3\"}", "Instances.Item[5]", "Instances.RemoveItem(5)"},
      {"{test_set: \"Smoke\", testcycle_id: \"5~3\"}", "Instances.Item[5~3]", "Instances.RemoveItem(5~3)"},
  };
  for (const auto& c : cases) {
    journal->Clear();
    ASSERT_EQ(KxAPI_SetTestInCycleValue(c.argument, 5, "TC_PLAN_SCHEDULING_DATE", "x"), 0) << LastError();
    // Writing a field and removing the test must agree on the address, so both are checked for
    // each argument.
    EXPECT_EQ(Calls("Instances.Item"), std::vector<std::string>{c.item}) << c.argument;
    ASSERT_EQ(KxAPI_DeleteTestFromCycle(c.argument, 5), 0) << LastError();
    EXPECT_EQ(Calls("Instances.RemoveItem"), std::vector<std::string>{c.removal}) << c.argument;
  }
}

// The name is looked up before anything else, so the instances are not touched. The exports answer
// 2 with the name in the text.
TEST_F(TestSetExportsTest, AnUnknownTestSetIsAWrongTestSetName) {
  instances->OnMethod(u"RemoveItem", [](LateCall&) { return _variant_t(); });
  char buffer[1024];
  EXPECT_EQ(KxAPI_SetTestInCycleValue("Nope", 5, "TC_STATUS", "Passed"), 2);
  EXPECT_EQ(LastError(), "Wrong TestSet name:Nope");
  EXPECT_EQ(KxAPI_TestInCycleExists("Nope", 5), 2);
  EXPECT_EQ(LastError(), "Wrong TestSet name:Nope");
  EXPECT_EQ(KxAPI_AddTestToCycle("Nope", 5, "ann"), 2);
  EXPECT_EQ(LastError(), "Wrong TestSet name:Nope");
  EXPECT_EQ(KxAPI_DeleteTestFromCycle("Nope", 5), 2);
  EXPECT_EQ(LastError(), "Wrong TestSet name:Nope");
  EXPECT_EQ(KxAPI_GetTestInCycleValue("Nope", 5, "TC_CYCLE", buffer), 2);
  EXPECT_EQ(LastError(), "Wrong TestSet name:Nope");
  EXPECT_EQ(KxAPI_GetCycleValue("Nope", "CY_STATUS", buffer), 2);
  EXPECT_EQ(LastError(), "Wrong TestSet name:Nope");
  EXPECT_EQ(KxAPI_SetCycleValue("Nope", "CY_STATUS", "Open"), 2);
  // This export's text has a space after the colon, unlike the others above.
  EXPECT_EQ(LastError(), "Wrong TestSet name: Nope");
  EXPECT_TRUE(Calls("Instances").empty());
}

TEST_F(TestSetExportsTest, TheInstanceFieldsAreReadFreshAndTheSetNameFromTheArgument) {
  char buffer[1024];
  // TC_CYCLE is the last part of the argument in the caller's spelling, regression and not
  // Regression, and it is answered without any call.
  ASSERT_EQ(KxAPI_GetTestInCycleValue("folder\\regression", 5, "tc_cycle", buffer), 0) << LastError();
  EXPECT_STREQ(buffer, "regression");
  EXPECT_TRUE(journal->Calls().empty());

  (*instance.fields)[u"TC_STATUS"] = _variant_t(u"Blocked");
  ASSERT_EQ(KxAPI_GetTestInCycleValue("Smoke", 5, "TC_STATUS", buffer), 0) << LastError();
  EXPECT_STREQ(buffer, "Blocked");
  // The instance is refreshed once for the read, so a value changed on the server is seen.
  EXPECT_EQ(Calls("Instance.Refresh"), std::vector<std::string>{"Instance.Refresh()"});
  // A longer text is cut to 1022 bytes.
  (*instance.fields)[u"TC_STATUS"] = _variant_t(std::u16string(1500, u'a').c_str());
  // Cutting 1500 characters to 1022 still counts as success here, whereas KxAPI_GetTestValue
  // answers 2 for the same length.
  ASSERT_EQ(KxAPI_GetTestInCycleValue("Smoke", 5, "TC_STATUS", buffer), 0) << LastError();
  EXPECT_EQ(std::string(buffer), std::string(1022, 'a'));
}

TEST_F(TestSetExportsTest, AddingATestPostsItWithItsTester) {
  CComPtr<LateObject> added = LateObject::Make(u"Added", journal);
  added->OnPut(u"Field", [](LateCall&) {}).OnMethod(u"Post", [](LateCall&) { return _variant_t(); });
  instances->OnMethod(u"AddItem", [added](LateCall&) { return Dispatch(added); });
  ASSERT_EQ(KxAPI_AddTestToCycle("Smoke", 8, "ann"), 0) << LastError();
  // The journal matches from the start of a call, so A selects what the added instance received:
  // its tester first, then the Post.
  EXPECT_EQ(journal->Matching("A"), (std::vector<std::string>{"Added.Field[TC_TESTER_NAME]=ann", "Added.Post()"}));
  EXPECT_EQ(Calls("Instances.AddItem"), std::vector<std::string>{"Instances.AddItem(8)"});
}

TEST_F(TestSetExportsTest, ATestInTheSetIsCountedByVersion) {
  // At 720 the set's instance filter on the test.
  State().version = 720;
  CComPtr<LateObject> filter = LateObject::Make(u"InstanceFilter", journal);
  instances->Value(u"Filter", Dispatch(filter));
  // Captured by reference, so the instance pushed in later appears in the next list.
  std::vector<_variant_t> found;
  filter->OnPut(u"Filter", [](LateCall&) {}).OnMethod(u"NewList", [this, &found](LateCall&) {
    return Dispatch(kxtest::FakeList(journal, u"Found", found).object);
  });
  // A test that is not in the set gives -1, which differs from the 2 given for an unknown set.
  EXPECT_EQ(KxAPI_TestInCycleExists("Smoke", 5), -1);
  EXPECT_EQ(Calls("InstanceFilter.Filter"), std::vector<std::string>{"InstanceFilter.Filter[TC_TEST_ID]=5"});
  found.push_back(Dispatch(instance.object));
  EXPECT_EQ(KxAPI_TestInCycleExists("Smoke", 5), 0);
  // At 900 the query of the test's instances.
  State().version = 900;
  journal->Clear();
  // The table has the column names first and then the rows. No rows means that the test is not in
  // the set, and one row is enough for 0.
  connection.state->table = {{u"TC_TESTCYCL_ID"}, {}};
  EXPECT_EQ(KxAPI_TestInCycleExists("Smoke", 5), -1);
  connection.state->table = {{u"TC_TESTCYCL_ID"}, {{_variant_t(3L)}}};
  EXPECT_EQ(KxAPI_TestInCycleExists("Smoke", 5), 0);
  EXPECT_TRUE(Calls("InstanceFilter").empty());
  // One query for each of the two calls, and the instance filter is left unused.
  EXPECT_EQ(Calls("Command.CommandText").size(), 2u);
}

TEST_F(TestSetExportsTest, TheSetsExistAreCreatedAndTheirFieldsWritten) {
  State().lastError = u"earlier";
  // An unknown set is an ordinary answer here, not an error: the result is -1 and the earlier text
  // is cleared.
  EXPECT_EQ(KxAPI_CycleExists("Nope"), -1);
  EXPECT_EQ(LastError(), "");
  EXPECT_EQ(KxAPI_CycleExists("Smoke"), 0);

  CComPtr<LateObject> made = LateObject::Make(u"Made", journal);
  made->OnPut(u"Name", [](LateCall&) {}).OnMethod(u"Post", [](LateCall&) { return _variant_t(); });
  sets.object->OnMethod(u"AddItem", [made](LateCall&) { return Dispatch(made); });
  journal->Clear();
  ASSERT_EQ(KxAPI_CreateCycle("A\\B"), 0) << LastError();
  // The journal is compared as a whole, so no other call may slip in. The name A\B reaches the set
  // undivided, without being taken as a folder and a name.
  EXPECT_EQ(journal->Calls(), (std::vector<std::string>{"Connection.TestSetFactory", "Sets.AddItem(<null>)",
                                                        "Made.Name=A\\B", "Made.Post()"}));

  ASSERT_EQ(KxAPI_SetCycleValue("Smoke", "CY_STATUS", "Open"), 0) << LastError();
  EXPECT_EQ((*smoke.fields)[u"CY_STATUS"], _variant_t(u"Open"));
  char buffer[1024];
  ASSERT_EQ(KxAPI_GetCycleValue("Smoke", "CY_STATUS", buffer), 0) << LastError();
  EXPECT_STREQ(buffer, "Open");
}

TEST_F(TestSetExportsTest, TheListsMoveAndReadTheirColumns) {
  // Both lists are made from this one table, and each move reads its own column: the set's name,
  // the set's id or the test's id.
  connection.state->table = {{u"TC_TEST_ID", u"CY_CYCLE", u"CY_CYCLE_ID"},
                             {{_variant_t(11L), _variant_t(std::u16string(300, u'n').c_str()), _variant_t(4L)},
                              {_variant_t(12L), _variant_t(u"Smoke"), _variant_t(5L)}}};
  int32_t size = -1;
  ASSERT_EQ(KxAPI_CreateCycleList("select * from cycle", &size), 0) << LastError();
  EXPECT_EQ(size, 2);
  char name[256];
  ASSERT_EQ(KxAPI_CycleListMove(0, name), 0) << LastError();
  // The name has 300 characters and is cut to 254, which leaves room for the terminator in a
  // buffer of 256.
  EXPECT_EQ(std::string(name), std::string(254, 'n'));
  int32_t id = -1;
  ASSERT_EQ(KxAPI_CycleIDListMove(1, &id), 0) << LastError();
  // Move 0 read the first row, and move 1 now gives the second, whose id is 5.
  EXPECT_EQ(id, 5);
  ASSERT_EQ(KxAPI_CreateTestInCycleList("select * from testcycl", &size), 0) << LastError();
  int32_t key = -1;
  ASSERT_EQ(KxAPI_TestInCycleListMove(4, &key), 0) << LastError();
  // Move 4 gives the last row, test 12.
  EXPECT_EQ(key, 12);
  // The id move serves no old server: it answers from the cursor even with the
  // switch set.
  State().oldServer = true;
  ASSERT_EQ(KxAPI_CycleIDListMove(3, &id), 0) << LastError();
  // Move 3 goes from the second row back to the first, whose id is 4.
  EXPECT_EQ(id, 4);
  // With the same switch set, the move that reads names does not succeed, so the two moves differ
  // only in this respect here.
  EXPECT_NE(KxAPI_CycleListMove(3, name), 0);
  State().oldServer = false;
  State().connection = _variant_t();
  // Without a connection the id move answers 1, although its list was made and read before.
  EXPECT_EQ(KxAPI_CycleIDListMove(3, &id), 1);
}

}  // namespace
