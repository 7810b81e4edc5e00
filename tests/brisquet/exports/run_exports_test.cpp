// The runs of a test instance: the run located by version, deleting it, its
// fields written and read, and the run list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exports_fixture.h"

namespace {

using kxtest::Dispatch;
using kxtest::FakeEntity;
using kxtest::FakeFactory;
using kxtest::LateCall;
using kxtest::LateObject;

// Run 7 of test 5, instance 2, in test set 3 ("Beta").
class RunExportsTest : public brisquet_test::ExportsTest {
 protected:
  // Lays out the way to a run at version 1000: key 7 in the connection's run factory gives an
  // object that knows its test, instance and test set; test set 3 gives the instances, the
  // instance gives its own run factory, and key 7 there is the run that is changed. Breaking one
  // link makes the run unreachable.
  void SetUp() override {
    ExportsTest::SetUp();
    State().version = 1000;
    Serve(u"TestSetFactory", sets.object);
    Serve(u"RunFactory", allRuns.object);
    located->Value(u"TestId", _variant_t(5L))
        .Value(u"TestInstance", _variant_t(2L))
        .Value(u"TestSetID", _variant_t(3L));
    allRuns.items[7] = Dispatch(located);
    sets.items[3] = Dispatch(beta.object);
    beta.object->Value(u"TSTestFactory", Dispatch(instances));
    // Any key gets the same instance, so a wrong key would go unnoticed here; the tests look at
    // the journal for the key asked.
    instances->OnGet(u"Item", [this](LateCall&) { return Dispatch(instance); });
    instance->Value(u"RunFactory", Dispatch(runs.object));
    runs.items[7] = Dispatch(run.object);
    runs.object->OnMethod(u"RemoveItem", [](LateCall&) { return _variant_t(); });
    run.object->OnMethod(u"Post", [](LateCall&) { return _variant_t(); });
  }

  FakeFactory sets{journal, u"Sets"};
  FakeFactory allRuns{journal, u"AllRuns"};
  FakeFactory runs{journal, u"Runs"};
  CComPtr<LateObject> located = LateObject::Make(u"Located", journal);
  FakeEntity beta{journal, u"Beta", 3, u"Beta"};
  CComPtr<LateObject> instances = LateObject::Make(u"Instances", journal);
  CComPtr<LateObject> instance = LateObject::Make(u"Instance", journal);
  FakeEntity run{journal, u"Run", 7, u"Run_1"};
};

TEST_F(RunExportsTest, AnUnknownRunIsAWrongTestOrRunKey) {
  // Without the first link the three exports fail alike, before they touch a field or the caller's
  // buffer.
  allRuns.items.clear();
  char buffer[256] = "keep";
  EXPECT_EQ(KxAPI_DeleteRun(5, 7), 2);
  EXPECT_EQ(LastError(), "Wrong Test or Run key:5 7");
  EXPECT_EQ(KxAPI_SetRunValue(5, 7, "RN_STATUS", "Passed"), 2);
  EXPECT_EQ(LastError(), "Wrong Test or Run key:5 7");
  EXPECT_EQ(KxAPI_GetRunValue(5, 7, "RN_STATUS", buffer), 2);
  EXPECT_EQ(LastError(), "Wrong Test or Run key:5 7");
  EXPECT_STREQ(buffer, "keep");
  // At 720 the run of another test is unknown too.
  State().version = 720;
  // At 720 the run is looked up by SQL, so an empty result takes the place of the missing item.
  connection.state->table = {{u"RN_CYCLE_ID"}, {}};
  EXPECT_EQ(KxAPI_DeleteRun(5, 7), 2);
  EXPECT_EQ(LastError(), "Wrong Test or Run key:5 7");
  EXPECT_TRUE(journal->Matching("Runs.").empty());
}

TEST_F(RunExportsTest, TheRunIsReachedThroughItsInstanceByVersion) {
  ASSERT_EQ(KxAPI_DeleteRun(5, 7), 0) << LastError();
  // 8204 is VT_ARRAY with VT_VARIANT, 8192 + 12: the instance is asked for by an array as its key.
  // At 720 the plain test key 5 is used instead.
  EXPECT_EQ(journal->Matching("Instances.Item"), std::vector<std::string>{"Instances.Item[<vt 8204>]"});
  EXPECT_EQ(journal->Matching("Runs.RemoveItem"), std::vector<std::string>{"Runs.RemoveItem(7)"});
  State().version = 720;
  // The one row names test set 3, which leads to the same instance and run as the object's
  // TestSetID did.
  connection.state->table = {{u"RN_CYCLE_ID"}, {{_variant_t(3L)}}};
  journal->Clear();
  ASSERT_EQ(KxAPI_DeleteRun(5, 7), 0) << LastError();
  EXPECT_EQ(journal->Matching("Instances.Item"), std::vector<std::string>{"Instances.Item[5]"});
  EXPECT_EQ(journal->Matching("Command.CommandText"),
            std::vector<std::string>{"Command.CommandText= SELECT RN_CYCLE_ID "
                                     "FROM RUN WHERE RN_TEST_ID = 5 AND "
                                     "RN_RUN_ID = 7"});
}

TEST_F(RunExportsTest, TheRunFieldsAreWrittenAndRead) {
  ASSERT_EQ(KxAPI_SetRunValue(5, 7, "RN_DURATION", "12"), 0) << LastError();
  EXPECT_EQ((*run.fields)[u"RN_DURATION"], _variant_t(u"12"));
  // Writing a field includes one Post; without it the value would stay in the object and not be
  // saved.
  EXPECT_EQ(journal->Matching("Run.Post"), std::vector<std::string>{"Run.Post()"});
  char buffer[256];
  ASSERT_EQ(KxAPI_GetRunValue(5, 7, "RN_DURATION", buffer), 0) << LastError();
  EXPECT_STREQ(buffer, "12");
  // The test set's name, from the set itself.
  ASSERT_EQ(KxAPI_GetRunValue(5, 7, "rn_cycle", buffer), 0) << LastError();
  EXPECT_STREQ(buffer, "Beta");
  // A long memo is cut to 254 without notice.
  (*run.fields)[u"RN_COMMENTS"] = _variant_t(std::u16string(300, u'm').c_str());
  ASSERT_EQ(KxAPI_GetRunValue(5, 7, "RN_COMMENTS", buffer), 0) << LastError();
  // 300 characters are cut to 254; with the terminating zero that makes 255 bytes, which fit the
  // buffer of 256.
  EXPECT_EQ(std::string(buffer), std::string(254, 'm'));
}

TEST_F(RunExportsTest, TheStatusPostsTheBufferedStepsFirst) {
  // A second run, 12, whose step list records what was posted. The step is added to this run,
  // while the status is set on run 7.
  kxtest::FakeRun buffered{journal, 12};
  allRuns.items[12] = Dispatch(buffered.run.object);
  int32_t number = 0;
  ASSERT_EQ(KxAPI_AddStepToRunExEx(5, 12, "Login", "Passed", "", "", 0, 1, 46000.5, &number), 0) << LastError();
  ASSERT_EQ(buffered.lists->size(), 1u);
  // Adding a step creates the list but posts nothing yet; the step waits.
  EXPECT_TRUE(buffered.lists->front().posted->empty());
  ASSERT_EQ(KxAPI_SetRunValue(5, 7, "rn_status", "Failed"), 0) << LastError();
  // Setting the status of run 7 sent the waiting step of run 12: one post with one step in it. So
  // the steps waiting are flushed whichever run the status belongs to.
  EXPECT_EQ(*buffered.lists->front().posted, std::vector<size_t>{1});
  EXPECT_EQ((*run.fields)[u"rn_status"], _variant_t(u"Failed"));
}

TEST_F(RunExportsTest, TheRunListMovesAndReadsTestAndRun) {
  State().version = 900;
  connection.state->table = {{u"RN_TEST_ID", u"RN_RUN_ID"},
                             {{_variant_t(5L), _variant_t(7L)}, {_variant_t(6L), _variant_t(9L)}}};
  int32_t size = -1;
  ASSERT_EQ(KxAPI_CreateRunList("select * from run", &size), 0) << LastError();
  EXPECT_EQ(size, 2);
  int32_t test = -1, runKey = -1;
  // Direction 4 goes to the last row, here test 6 with run 9, so the next step forward has no row
  // and answers 2.
  ASSERT_EQ(KxAPI_RunListMove(4, &test, &runKey), 0) << LastError();
  EXPECT_EQ(test, 6);
  EXPECT_EQ(runKey, 9);
  EXPECT_EQ(KxAPI_RunListMove(1, &test, &runKey), 2);
}

// The field-size exports of the test-set, instance, run and step tables: each asks its own table.
TEST_F(RunExportsTest, EachFieldSizeExportAsksItsTable) {
  std::u16string asked;
  const struct {
    int32_t (*size)(const char*, int32_t*);
    const char16_t* table;
  } cases[] = {{KxAPI_GetCycleFieldSize, u"CYCLE"},
               {KxAPI_GetTestInCycleFieldSize, u"TESTCYCL"},
               {KxAPI_GetRunFieldSize, u"RUN"},
               {KxAPI_GetStepFieldSize, u"STEP"}};
  for (const auto& c : cases) {
    const std::u16string table = c.table;
    kxtest::FakeList fields(journal, u"Fields",
                            {Dispatch(kxtest::MakeField(journal, u"Status", u"X_STATUS", true, 70))});
    const _variant_t list = Dispatch(fields.object);
    // Replaces the handler in every round, so that it hands out this round's list. The list is
    // captured by value and stays valid in the handler; the table name asked for goes to the outer
    // variable.
    connection.object->OnGet(u"Fields", [list, &asked](LateCall& call) {
      asked = call.Text(0);
      return list;
    });
    int32_t size = 0;
    // The field is called X_STATUS and asked for in small letters, so the comparison ignores case.
    // The 70 is the size given to the fake field.
    ASSERT_EQ(c.size("x_status", &size), 0) << LastError();
    EXPECT_EQ(size, 70);
    EXPECT_EQ(asked, table);
    EXPECT_EQ(c.size("X_NONE", &size), 2);
    EXPECT_EQ(LastError(), "Field not found");
  }
}

}  // namespace
