// Steps added to a run through the current run: the run looked up once and reused, the older object
// model's look-up through the test set, and the buffered block posted on a flush.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exports_fixture.h"

namespace {

using kxtest::Dispatch;

class RunStepsTest : public brisquet_test::ExportsTest {
 protected:
  void SetUp() override {
    brisquet_test::ExportsTest::SetUp();
    Serve(u"RunFactory", runs.object);
    runs.items[12] = Dispatch(run.run.object);
  }
  int32_t AddStep(int32_t testKey, int32_t runKey, int32_t* number) {
    return KxAPI_AddStepToRunExEx(testKey, runKey, "Login", "Passed", "ok", "C:\\t", 3, 1, 46000.5, number);
  }
  kxtest::FakeFactory runs{journal, u"Runs"};
  kxtest::FakeRun run{journal, 12};
};

TEST_F(RunStepsTest, TheRunIsLookedUpOnceAndTheStepsNumbered) {
  int32_t first = 0, second = 0;
  ASSERT_EQ(AddStep(5, 12, &first), 0) << LastError();
  ASSERT_EQ(AddStep(5, 12, &second), 0) << LastError();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
  EXPECT_EQ(journal->Matching("Runs.Item"), std::vector<std::string>{"Runs.Item[12]"});

  // The flush posts the held block of two steps.
  ASSERT_EQ(run.lists->size(), 1u);
  EXPECT_TRUE(run.lists->front().posted->empty());
  EXPECT_EQ(KxAPI_FlushRunSteps(), 0);
  EXPECT_EQ(*run.lists->front().posted, std::vector<size_t>{2});
}

TEST_F(RunStepsTest, At720AnUnrelatedTestAndRunAnswers2) {
  State().version = 720;
  connection.state->table = {{u"TC_CYCLE_ID"}, {}};
  int32_t number = -5;
  EXPECT_EQ(AddStep(5, 7, &number), 2);
  EXPECT_EQ(LastError(), "Wrong Test or Run key: 5 7");
  EXPECT_EQ(number, -5);
}

TEST_F(RunStepsTest, NoConnectionAnswers1AndAFailingFlushAnswers2) {
  int32_t number = 0;
  ASSERT_EQ(AddStep(5, 12, &number), 0) << LastError();
  *run.postFailures = 0;
  *run.lists->front().postFailures = 1;
  EXPECT_EQ(KxAPI_FlushRunSteps(), 2);
  EXPECT_EQ(LastError(), "Post failed");

  State().connection = _variant_t();
  EXPECT_EQ(AddStep(5, 12, &number), 1);
}

}  // namespace
