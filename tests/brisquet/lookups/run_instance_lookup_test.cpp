// Where a run belongs and the instances of a test in a test set: SQL up to version 920, the
// factories above it.
#include <gtest/gtest.h>

#include "lookup_fixture.h"
#include "lookups/designator.h"
#include "lookups/instance_lookups.h"
#include "lookups/run_lookups.h"

namespace {

using kxtest::Conditions;
using kxtest::FakeEntity;
using kxtest::FakeFactory;

// Holds both sources the look-ups can use: the connection's table for the SQL way and the fake
// factories for the other. The tests start on the SQL way and set State().version to 1000 to
// change over.
class RunInstanceLookupTest : public brisquet_test::LookupTest {
 protected:
  void SetUp() override {
    brisquet_test::LookupTest::SetUp();
    Serve(u"RunFactory", runs.object);
    Serve(u"TestSetFactory", sets.object);
    // Instances are reached through their test set, and 9 is the only test set the factory knows;
    // another id stands for a missing one.
    set.object->Value(u"TSTestFactory", _variant_t(static_cast<IDispatch*>(instances.object)));
    sets.items[9] = _variant_t(static_cast<IDispatch*>(set.object));
  }
  // Instances with these numbers, in the order the factory hands them out.
  void Instances(std::vector<long> numbers) {
    made.clear();
    for (long n : numbers) {
      made.push_back(std::make_unique<FakeEntity>(journal, u"Instance", n));
      // The number serves both as the entity's id and as its Instance value.
      made.back()->object->Value(u"Instance", _variant_t(n));
    }
    // The list is built from the kept entities at each call, so they must live as long as the
    // factory may be asked, and a later call of Instances changes what it answers.
    instances.newList = [this](const Conditions&) {
      std::vector<_variant_t> items;
      for (const auto& entity : made) items.push_back(_variant_t(static_cast<IDispatch*>(entity->object)));
      return items;
    };
  }
  // Replaces the whole table, earlier rows included. The rows are the same whatever the SQL says,
  // so the tests check the command text separately.
  void Rows(std::vector<long> numbers) {
    connection.state->table = {{u"TC_TEST_INSTANCE"}, {}};
    for (long n : numbers) connection.state->table.rows.push_back({_variant_t(n)});
  }

  FakeFactory runs{journal, u"Runs"};
  FakeFactory sets{journal, u"TestSets"};
  FakeEntity set{journal, u"Set9", 9};
  FakeFactory instances{journal, u"Instances"};
  std::vector<std::unique_ptr<FakeEntity>> made;
};

TEST_F(RunInstanceLookupTest, LocateRunBySqlUpTo920AndByTheRunFactoryAbove) {
  // One row feeds all three results: 7 is returned as the test set, 12 becomes the test key, and
  // 12 and 3 together make the designator.
  connection.state->table = {{u"RN_CYCLE_ID", u"RN_TEST_ID", u"RN_TEST_INSTANCE"}, {{7L, 12L, 3L}}};
  _variant_t designator;
  int32_t testKey = 0;
  EXPECT_EQ(LocateRun(5, designator, testKey), 7);
  EXPECT_EQ(journal->Matching("Command.CommandText"),
            std::vector<std::string>{
                "Command.CommandText= SELECT RN_CYCLE_ID,RN_TEST_ID,RN_TEST_INSTANCE FROM RUN WHERE RN_RUN_ID = 5"});
  EXPECT_EQ(testKey, 12);
  EXPECT_EQ(DesignatorTestId(designator), 12);
  EXPECT_EQ(DesignatorInstance(designator), 3);

  // The table still holds 7, 12 and 3, so the different answers 8, 14 and 2 can only come from the
  // run factory.
  State().version = 1000;
  FakeEntity run(journal, u"Run5", 5);
  run.object->Value(u"TestId", _variant_t(14L)).Value(u"TestInstance", _variant_t(2L)).Value(u"TestSetID", _variant_t(8L));
  runs.items[5] = _variant_t(static_cast<IDispatch*>(run.object));
  EXPECT_EQ(LocateRun(5, designator, testKey), 8);
  EXPECT_EQ(testKey, 14);
  EXPECT_EQ(DesignatorTestId(designator), 14);
  EXPECT_EQ(DesignatorInstance(designator), 2);
  // An unknown run.
  EXPECT_EQ(LocateRun(6, designator, testKey), -1);
  // A failed look-up overwrites both outputs; the 14 and the designator of the run before must not
  // survive as if they belonged to run 6.
  EXPECT_EQ(testKey, -1);
  EXPECT_EQ(designator.vt, VT_EMPTY);
}

// These look-ups give no designator. LocateRunOld finds the test set and the test from the run
// alone, while FindRunTestSet is given the test as well and puts both ids in its condition.
TEST_F(RunInstanceLookupTest, TheOlderRunLookUpsAnswerTheFirstRecordOrMinusOne) {
  connection.state->table = {{u"RN_CYCLE_ID", u"RN_TEST_ID"}, {{7L, 12L}}};
  int32_t testKey = 0;
  EXPECT_EQ(LocateRunOld(5, testKey), 7);
  EXPECT_EQ(testKey, 12);
  EXPECT_EQ(FindRunTestSet(12, 5), 7);
  EXPECT_EQ(journal->Matching("Command.CommandText"),
            (std::vector<std::string>{"Command.CommandText= SELECT RN_CYCLE_ID,RN_TEST_ID FROM RUN WHERE RN_RUN_ID = 5",
                                      "Command.CommandText= SELECT RN_CYCLE_ID FROM RUN WHERE RN_TEST_ID = 12 AND "
                                      "RN_RUN_ID = 5"}));
  connection.state->table.rows.clear();
  EXPECT_EQ(LocateRunOld(5, testKey), -1);
  // The key is reset along with the result, so the 12 of the earlier call does not remain.
  EXPECT_EQ(testKey, -1);
  EXPECT_EQ(FindRunTestSet(12, 5), -1);
}

TEST_F(RunInstanceLookupTest, InstancesBothWays) {
  Rows({1, 2, 4});
  std::u16string text;
  // The separator goes only between the numbers, with none after the last. The gap at 3 shows that
  // the real instance numbers are listed, not a count from 1 to 3.
  GetTestInstancesText(9, 12, u",", text);
  EXPECT_EQ(text, u"1,2,4");
  EXPECT_EQ(CountTestInstances(9, 12), 3);
  EXPECT_EQ(journal->Matching("Command.CommandText").front(),
            "Command.CommandText= SELECT TC_TEST_INSTANCE FROM TESTCYCL WHERE TC_CYCLE_ID = 9 AND TC_TEST_ID = 12 "
            "ORDER BY TC_TEST_INSTANCE");

  State().version = 1000;
  Instances({1, 2, 4});
  GetTestInstancesText(9, 12, u",", text);
  EXPECT_EQ(text, u"1,2,4");
  // Only the test id is filtered here, because the factory asked already belongs to test set 9;
  // the SQL way has to name both ids.
  EXPECT_EQ(instances.conditions, (Conditions{{u"TC_TEST_ID", u"12"}}));
  EXPECT_EQ(journal->Matching("Instances.Filter.OrderDirection").back(),
            "Instances.Filter.OrderDirection[TC_TEST_INSTANCE]=0");
  EXPECT_EQ(CountTestInstances(9, 12), 3);
  EXPECT_EQ(CountTestInstances(10, 12), 0);  // no such test set
}

TEST_F(RunInstanceLookupTest, TheFirstInstanceIsTheLowestOrMinusOne) {
  // The lowest number stands second, so taking the first row as it is would give 4 instead of 1.
  Rows({4, 1, 2});
  EXPECT_EQ(GetFirstTestInstance(9, 12), 1);
  Rows({});
  EXPECT_EQ(GetFirstTestInstance(9, 12), -1);
  // A failure before the query ran is no instance number.
  connection.object->Fail(u"Command", E_FAIL, u"no command");
  EXPECT_EQ(GetFirstTestInstance(9, 12), -1);

  State().version = 1000;
  // The first instance need not be number 1: with 3 and 5 left, the answer is 3.
  Instances({3, 5});
  EXPECT_EQ(GetFirstTestInstance(9, 12), 3);
  Instances({});
  EXPECT_EQ(GetFirstTestInstance(9, 12), -1);
}

TEST(DesignatorTest, TheTwoFormsAndTheirFaults) {
  // A designator is "<test>~<instance>". The parts fail separately: "12~x" still gives test 12
  // with instance -1. Without the "~" neither part is read, so "12" gives -1 for both, just like
  // an empty text or an empty variant.
  const struct {
    _variant_t designator;
    int32_t testId;
    int32_t instance;
  } cases[] = {
      {_variant_t(u"12~5"), 12, 5},
      {_variant_t(u"12~x"), 12, -1},
      {_variant_t(u"12"), -1, -1},
      {_variant_t(u""), -1, -1},
      {_variant_t(), -1, -1},
      {MakeDesignator(u"7", u"2"), 7, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DesignatorTestId(c.designator), c.testId) << c.instance;
    EXPECT_EQ(DesignatorInstance(c.designator), c.instance);
  }
}

}  // namespace
