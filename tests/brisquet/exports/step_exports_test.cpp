// The steps of a run: added through the current run's buffer in the caller's
// mode, a step of the held block written and read in the buffer, other steps
// through the run's step factory.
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

// Run 7 of test 5, instance 2, in test set 3; its stored step 12.
class StepExportsTest : public brisquet_test::ExportsTest {
 protected:
  // Run 7 can be reached two ways, directly through the connection's run factory and down the
  // chain of test set 3, its instance and that instance's runs. Both ways give the same object, so
  // a test sees the same run whichever way the export takes.
  void SetUp() override {
    ExportsTest::SetUp();
    State().version = 1000;
    Serve(u"TestSetFactory", sets.object);
    Serve(u"RunFactory", allRuns.object);
    run.run.object->Value(u"TestId", _variant_t(5L))
        .Value(u"TestInstance", _variant_t(2L))
        .Value(u"TestSetID", _variant_t(3L));
    allRuns.items[7] = Dispatch(run.run.object);
    sets.items[3] = Dispatch(set.object);
    set.object->Value(u"TSTestFactory", Dispatch(instances));
    instances->OnGet(u"Item", [this](LateCall&) { return Dispatch(instance); });
    instance->Value(u"RunFactory", Dispatch(runs.object));
    runs.items[7] = Dispatch(run.run.object);
    // Only step 12 exists here. An export that asks the factory for a step still held in the
    // buffer, such as 31, gets a failure instead of a plausible object.
    run.stepFactory->OnGet(u"Item", [this](LateCall& call) {
      if (call.Int(0) != 12) throw kxtest::LateFailure{E_INVALIDARG, u"No such step"};
      return Dispatch(stored.object);
    });
    stored.object->OnMethod(u"Post", [](LateCall&) { return _variant_t(); });
  }
  // ASSERT_EQ needs a function that returns void, and a failure in it leaves only this helper.
  // Numbers start at 1 for the fresh run and rise by one, so a count of 35 gives steps 1 to 35.
  void AddSteps(int count) {
    for (int i = 0; i < count; ++i) {
      int32_t number = 0;
      ASSERT_EQ(KxAPI_AddStepToRun(99, 5, 7, "Step", "Passed", "", "", 0, &number), 0) << LastError();
      ASSERT_EQ(number, i + 1);
    }
  }

  FakeFactory sets{journal, u"Sets"};
  FakeFactory allRuns{journal, u"AllRuns"};
  FakeFactory runs{journal, u"Runs"};
  FakeEntity set{journal, u"Set", 3, u"Beta"};
  CComPtr<LateObject> instances = LateObject::Make(u"Instances", journal);
  CComPtr<LateObject> instance = LateObject::Make(u"Instance", journal);
  kxtest::FakeRun run{journal, 7};
  FakeEntity stored{journal, u"Stored", 12};
};

TEST_F(StepExportsTest, AStepOfTheHeldBlockIsWrittenAndReadInTheBuffer) {
  AddSteps(35);
  // The calls made while adding the steps are dropped, so the empty matches at the end speak only
  // of the writes and reads.
  journal->Clear();
  ASSERT_EQ(KxAPI_SetStepValue(7, 31, "ST_ACTUAL", "seen"), 0) << LastError();
  ASSERT_EQ(KxAPI_SetStepValue(7, 33, "ST_ACTUAL", "later"), 0) << LastError();
  char buffer[1024];
  // The reads run in the opposite order to the writes, so a buffer that kept just the last value
  // would fail on step 31.
  ASSERT_EQ(KxAPI_GetStepValue(7, 33, "ST_ACTUAL", buffer), 0) << LastError();
  EXPECT_STREQ(buffer, "later");
  ASSERT_EQ(KxAPI_GetStepValue(7, 31, "ST_ACTUAL", buffer), 0) << LastError();
  EXPECT_STREQ(buffer, "seen");
  // A number of the held block that no step has yet reads empty.
  ASSERT_EQ(KxAPI_GetStepValue(7, 40, "ST_ACTUAL", buffer), 0) << LastError();
  EXPECT_STREQ(buffer, "");
  EXPECT_TRUE(journal->Matching("Steps.").empty());
  EXPECT_TRUE(journal->Matching("StepList2.Post").empty());
}

TEST_F(StepExportsTest, AStepOutsideTheBlockGoesToTheStepFactory) {
  AddSteps(35);
  journal->Clear();
  ASSERT_EQ(KxAPI_SetStepValue(7, 12, "st_status", "Passed"), 0) << LastError();
  EXPECT_EQ(journal->Matching("Steps.Item"), std::vector<std::string>{"Steps.Item[12]"});
  EXPECT_EQ(journal->Matching("Stored.Post"), std::vector<std::string>{"Stored.Post()"});
  // The column is written in the caller's spelling. The fake's fields tell upper from lower case,
  // which is why the read of ST_STATUS below is empty until that key is filled.
  EXPECT_EQ((*stored.fields)[u"st_status"], _variant_t(u"Passed"));
  char buffer[1024];
  ASSERT_EQ(KxAPI_GetStepValue(7, 12, "ST_STATUS", buffer), 0) << LastError();
  EXPECT_STREQ(buffer, "");
  (*stored.fields)[u"ST_STATUS"] = _variant_t(u"Passed");
  ASSERT_EQ(KxAPI_GetStepValue(7, 12, "ST_STATUS", buffer), 0) << LastError();
  EXPECT_STREQ(buffer, "Passed");
}

// Run 8 is in neither factory. Both calls answer 2 with the key in the text, and the failed read
// leaves the caller's buffer as it was.
TEST_F(StepExportsTest, AnUnknownRunIsAWrongRunKey) {
  char buffer[1024] = "keep";
  EXPECT_EQ(KxAPI_SetStepValue(8, 1, "ST_STATUS", "Passed"), 2);
  EXPECT_EQ(LastError(), "Wrong Run key:8");
  EXPECT_EQ(KxAPI_GetStepValue(8, 1, "ST_STATUS", buffer), 2);
  EXPECT_EQ(LastError(), "Wrong Run key:8");
  EXPECT_STREQ(buffer, "keep");
}

// Mode 3 of the Ex form reaches step 1. The plain form's first argument does not: step 2 journals
// no CreationMode at all.
TEST_F(StepExportsTest, TheExFormPassesItsModeAndThePlainOneNone) {
  int32_t number = 0;
  ASSERT_EQ(KxAPI_AddStepToRunEx(5, 7, "Step", "Passed", "", "", 0, 3, &number), 0) << LastError();
  ASSERT_EQ(KxAPI_AddStepToRun(0, 5, 7, "Step", "Passed", "", "", 0, &number), 0) << LastError();
  EXPECT_EQ(number, 2);
  EXPECT_EQ(journal->Matching("Step1.CreationMode"), std::vector<std::string>{"Step1.CreationMode=3"});
  EXPECT_TRUE(journal->Matching("Step2.CreationMode").empty());
}

}  // namespace
