// The list cursor: the test and step lists of an SQL query and their moves.
#include <gtest/gtest.h>

#include "exports_fixture.h"

namespace {

// The tests share one table of three rows, which answers whatever query text is sent, so a bare
// "q" works as well as a real select. The step list must pick its columns by name: reading the
// first two by position would give 11 and 7 for the first row, not 7 and 70.
class ListCursorTest : public brisquet_test::ExportsTest {
 protected:
  void SetUp() override {
    ExportsTest::SetUp();
    connection.state->table = {{u"TS_TEST_ID", u"ST_RUN_ID", u"ST_ID"},
                               {{_variant_t(11L), _variant_t(7L), _variant_t(70L)},
                                {_variant_t(12L), _variant_t(7L), _variant_t(71L)},
                                {_variant_t(13L), _variant_t(8L), _variant_t(80L)}}};
  }
};

TEST_F(ListCursorTest, TheTestListRunsTheQueryAndEveryDirectionMoves) {
  int32_t size = -1;
  ASSERT_EQ(KxAPI_CreateTestList("select ts_test_id from test", &size), 0);
  EXPECT_EQ(size, 3);
  EXPECT_EQ(journal->Matching("Command.CommandText"),
            std::vector<std::string>{"Command.CommandText=select ts_test_id from test"});
  // From First: each direction, then the key read; 0 and 9 read the row again.
  const struct {
    int32_t direction;
    int32_t key;
  } moves[] = {{0, 11}, {1, 12}, {1, 13}, {2, 12}, {9, 12}, {4, 13}, {3, 11}};
  // Codes as the keys show them: 1 goes forward, 2 back, 3 to the first row and 4 to the last,
  // while 0 and 9 stay. The steps build on each other, so their order matters: 11, 12, 13, back to
  // 12, 12 again, last 13, first 11.
  for (const auto& move : moves) {
    int32_t key = -1;
    EXPECT_EQ(KxAPI_TestListMove(move.direction, &key), 0) << move.direction;
    EXPECT_EQ(key, move.key) << move.direction;
  }
}

TEST_F(ListCursorTest, AMovePastTheEndOrWithoutAListFails) {
  int32_t key = -1;
  // No list was created yet, so even the move that stays in place has no row to read and answers
  // 2.
  EXPECT_EQ(KxAPI_TestListMove(0, &key), 2);
  EXPECT_FALSE(LastError().empty());
  int32_t size = 0;
  ASSERT_EQ(KxAPI_CreateTestList("q", &size), 0);
  EXPECT_EQ(KxAPI_TestListMove(4, &key), 0);
  EXPECT_EQ(KxAPI_TestListMove(1, &key), 2);
  EXPECT_EQ(LastError(), "No current record");
}

TEST_F(ListCursorTest, TheStepListReadsRunAndStep) {
  int32_t size = -1;
  ASSERT_EQ(KxAPI_CreateStepList("select st_run_id, st_id from step", &size), 0);
  EXPECT_EQ(size, 3);
  int32_t run = -1, step = -1;
  ASSERT_EQ(KxAPI_StepListMove(0, &run, &step), 0);
  EXPECT_EQ(run, 7);
  EXPECT_EQ(step, 70);
  ASSERT_EQ(KxAPI_StepListMove(4, &run, &step), 0);
  EXPECT_EQ(run, 8);
  EXPECT_EQ(step, 80);
  // The cursor stands on the last row after direction 4, so one step forward leaves the table.
  EXPECT_EQ(KxAPI_StepListMove(1, &run, &step), 2);
  EXPECT_EQ(LastError(), "No current record");
}

TEST_F(ListCursorTest, AboveVersion920TheListIsRetiredAndTheCursorKept) {
  int32_t size = 0;
  ASSERT_EQ(KxAPI_CreateTestList("first", &size), 0);
  int32_t key = -1;
  // Puts the cursor on the second row, key 12. A refused creation that reset or dropped the list
  // could not lead to 13 below.
  ASSERT_EQ(KxAPI_TestListMove(1, &key), 0);
  State().version = 1000;
  // Forgets the first creation's command, so that an entry found below could come from the refused
  // call alone.
  journal->Clear();
  EXPECT_EQ(KxAPI_CreateTestList("second", &size), 2);
  EXPECT_EQ(LastError(),
            "Error: KxAPI_CreateTestList: this method is deprecated.From versions 'Harrow' (10.00) and above.");
  EXPECT_TRUE(journal->Matching("Command").empty());
  // The old list goes on where it was.
  ASSERT_EQ(KxAPI_TestListMove(1, &key), 0);
  EXPECT_EQ(key, 13);
}

TEST_F(ListCursorTest, WithoutAConnectionNothingToWorkOn) {
  State().connection = _variant_t();
  int32_t size = 0;
  EXPECT_EQ(KxAPI_CreateTestList("q", &size), 1);
  int32_t run = 0, step = 0;
  // There is no step list here either, yet the answer is 1 and not 2: the connection is checked
  // before the list.
  EXPECT_EQ(KxAPI_StepListMove(1, &run, &step), 1);
}

}  // namespace
