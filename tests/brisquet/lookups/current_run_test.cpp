// The current run: blocks of 30 steps posted when full, when another run's step comes and on a
// flush; the step's execution time and creation mode; a failing Post keeps its block.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/export_boundary.h"
#include "frame/late_bound.h"
#include "kx/clock.h"
#include "kx/oledate.h"
#include "kxapi.h"
#include "lookups/current_run.h"
#include "lookup_fixture.h"
#include "text/date_texts.h"

namespace {

class CurrentRunTest : public brisquet_test::LookupTest {
 protected:
  // By default a step has creation mode -50, for which none is set on the step, and a time of its
  // own; a test passes -1 to have the time filled in. The result is the step's number.
  int32_t Add(kxtest::FakeRun& run, int32_t mode = -50, DATE time = 12.5) {
    return CurrentRun().add_step(_variant_t(static_cast<IDispatch*>(run.run.object)), u"step", u"Passed", u"d",
                                 u"p", 3, mode, time);
  }
  // The position counts from 0 within the given list, while step numbers start at 1.
  static _variant_t StepField(kxtest::FakeList& list, size_t position, const char16_t* field) {
    return LateGet(LateObjectOf((*list.items)[position]), u"Field", {LateArg(field)});
  }

  // The journal is a member of the base class and so is built before the runs that take it.
  kxtest::FakeRun runA{journal, 1};
  kxtest::FakeRun runB{journal, 2};
};

TEST_F(CurrentRunTest, BlocksOfThirtyArePostedWhenFullAndTheNumbersRunOn) {
  std::vector<int32_t> numbers;
  for (int i = 0; i < 65; ++i) {
    numbers.push_back(Add(runA));
    // The checks lie on both sides of each block's end. Step 30 fills the block without posting
    // it; step 31 causes the first Post and step 61 the second.
    if (i == 29 || i == 30 || i == 59 || i == 60) {
      size_t posts = 0;
      for (const kxtest::FakeList& list : *runA.lists) posts += list.posted->size();
      EXPECT_EQ(posts, i < 30 ? 0u : i < 60 ? 1u : 2u) << "after step " << i + 1;
    }
  }
  for (int i = 0; i < 65; ++i) EXPECT_EQ(numbers[static_cast<size_t>(i)], i + 1);
  ASSERT_EQ(runA.lists->size(), 3u);
  EXPECT_EQ(*(*runA.lists)[0].posted, std::vector<size_t>{30});
  EXPECT_EQ(*(*runA.lists)[1].posted, std::vector<size_t>{30});
  EXPECT_TRUE((*runA.lists)[2].posted->empty());
  EXPECT_EQ((*runA.lists)[2].items->size(), 5u);
  int32_t first = 0, last = 0;
  // The bounds describe the whole block of 30, 61 to 90, although only steps 61 to 65 are in it so
  // far.
  CurrentRun().get_block_bounds(first, last);
  EXPECT_EQ(first, 61);
  EXPECT_EQ(last, 90);
  // Step 63 lies at position 3 of the held block.
  CurrentRun().set_step_field(63, u"ST_DESCRIPTION", LateArg(u"changed"));
  std::u16string text;
  CurrentRun().get_step_field(63, u"ST_DESCRIPTION", text);
  EXPECT_EQ(text, u"changed");
  // Step 63 is at index 63 - 61 = 2, and the change is made in the held list itself, before any
  // Post.
  EXPECT_EQ(LateText(StepField((*runA.lists)[2], 2, u"ST_DESCRIPTION")), u"changed");
}

TEST_F(CurrentRunTest, AnotherRunPostsTheHeldStepsAndAFlushStartsTheNumbersAgain) {
  for (int i = 0; i < 10; ++i) Add(runA);
  // The first step of the other run posts the ten held steps and gets number 1, as numbers count
  // per run.
  EXPECT_EQ(Add(runB), 1);
  EXPECT_EQ(*(*runA.lists)[0].posted, std::vector<size_t>{10});
  EXPECT_EQ(Add(runB), 2);
  CurrentRun().flush_steps();
  EXPECT_EQ(*(*runB.lists)[0].posted, std::vector<size_t>{2});
  // The flush ends the numbering as well as the block, so the same run begins a second list at 1.
  EXPECT_EQ(Add(runB), 1);
  EXPECT_EQ(runB.lists->size(), 2u);
  // An empty variant in place of a run gives -1 instead of a step number.
  EXPECT_EQ(CurrentRun().add_step(_variant_t(), u"s", u"", u"", u"", 0, -50, -1), -1);
}

TEST_F(CurrentRunTest, TheStepGetsItsFieldsAndCreationModeAboveMinusFifty) {
  Add(runA, -50);
  Add(runA, -49);
  kxtest::FakeList& list = (*runA.lists)[0];
  EXPECT_EQ(LateText(StepField(list, 0, u"ST_STEP_NAME")), u"step");
  EXPECT_EQ(LateText(StepField(list, 0, u"ST_STATUS")), u"Passed");
  EXPECT_EQ(LateText(StepField(list, 0, u"ST_PATH")), u"p");
  EXPECT_EQ(LateInt(StepField(list, 0, u"ST_LINE_NO")), 3);
  // -50 itself is not passed on; -49 is the first value above it and is.
  EXPECT_TRUE(journal->Matching("Step1.CreationMode").empty());
  EXPECT_EQ(journal->Matching("Step2.CreationMode"), std::vector<std::string>{"Step2.CreationMode=-49"});
}

TEST_F(CurrentRunTest, WithoutATimeTheLocalClockBelow750AndTheServerTimeFrom750) {
  KxInstallTestClock();
  SYSTEMTIME utc{2026, 3, 0, 14, 9, 5, 7, 0};
  ASSERT_TRUE(KxSetTestClockSystemTime(&utc));
  SYSTEMTIME local{};
  // The expected time is read through the same local clock as the step's, so the test holds in any
  // time zone.
  GetLocalTime(&local);
  DOUBLE now = 0;
  SystemTimeToVariantTime(&local, &now);
  State().version = 700;
  Add(runA, -50, -1);
  KxUninstallTestClock();
  kxtest::FakeList& list = (*runA.lists)[0];
  // Below 750 date and time are stored as formatted texts; from 750 each holds a date value.
  EXPECT_EQ(LateText(StepField(list, 0, u"ST_EXECUTION_DATE")), FormatDateMDY(now));
  EXPECT_EQ(LateText(StepField(list, 0, u"ST_EXECUTION_TIME")), FormatTimeHMS(now));

  State().version = 900;
  _variant_t serverTime;
  // The type is set by hand, since a _variant_t made from a plain double would be VT_R8 and not a
  // date.
  serverTime.vt = VT_DATE;
  serverTime.date = 46000.25;
  connection.object->Value(u"ServerTime", serverTime);
  // The other run starts a list of its own, so its first item is the step added at version 900.
  Add(runB, -50, -1);
  kxtest::FakeList& second = (*runB.lists)[0];
  const _variant_t date = StepField(second, 0, u"ST_EXECUTION_DATE");
  ASSERT_EQ(date.vt, VT_DATE);
  EXPECT_EQ(date.date, 46000.25);
  // Both fields carry the full value, day and fraction alike; neither is cut down to its part.
  EXPECT_EQ(StepField(second, 0, u"ST_EXECUTION_TIME").date, 46000.25);
}

// A failing Post keeps the block: the step that needed the flush fails with the Post's message,
// and the next flush posts the same list again.
TEST_F(CurrentRunTest, AFailingPostKeepsTheBlockAndItsRun) {
  for (int i = 0; i < 30; ++i) Add(runA);
  *runA.postFailures = 1;
  // Step 31 needs the full block posted first. RunExport turns the exception from that Post into
  // the result 2 and keeps its message for KxAPI_GetLastErrorString.
  const int32_t result = RunExport(ExportCourse{}, [&](IDispatch*) { return Add(runA); });
  EXPECT_EQ(result, 2);
  char buffer[1024];
  KxAPI_GetLastErrorString(buffer);
  EXPECT_STREQ(buffer, "Post failed");
  // No second list and still 30 items: the step that failed was not added anywhere.
  EXPECT_EQ(runA.lists->size(), 1u);
  EXPECT_EQ((*runA.lists)[0].items->size(), 30u);
  // Only one failure was set, so this Post succeeds, and it posts the same list with all 30 steps.
  CurrentRun().flush_steps();
  EXPECT_EQ(*(*runA.lists)[0].posted, std::vector<size_t>{30});
  EXPECT_EQ(Add(runA), 1);
}

}  // namespace
