// The run information: the test sets of a test, the folder of a run's results, deleting runs of a
// name and run steps, a new run name.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "exports_fixture.h"
#include "files/file_methods.h"
#include "kx/codepage.h"

namespace {

using kxtest::Dispatch;
using kxtest::FakeEntity;
using kxtest::FakeFactory;
using kxtest::LateCall;
using kxtest::LateObject;
using kxtest::LateTable;

// Test set 5 lies in the folder Root\A, and the set with key 0 has no folder property, so paths
// come out as Root\A\Set1 and plain Default. Each test then chooses its answers to SQL through
// AnswerQueries and, where runs are reached through an instance, adds ServeInstance.
class RunInformationTest : public brisquet_test::ExportsTest {
 protected:
  void SetUp() override {
    ExportsTest::SetUp();
    Serve(u"TestSetFactory", sets.object);
    CComPtr<LateObject> folder = LateObject::Make(u"Folder", journal);
    folder->Value(u"Path", _variant_t(u"Root\\A"));
    set1.object->Value(u"TestSetFolder", Dispatch(folder));
    sets.items[5] = Dispatch(set1.object);
    sets.items[0] = Dispatch(standard.object);
  }
  // Every Execute answers the table of the first entry whose text the command text holds; else no rows.
  void AnswerQueries(std::vector<std::pair<std::u16string, LateTable>> answers) {
    // The text set last is shared by the two handlers below. They run long after this method has
    // returned, so they hold it by shared pointer and capture the answers by value.
    auto text = std::make_shared<std::u16string>();
    auto journalHeld = journal;
    connection.command->OnPut(u"CommandText", [text](LateCall& call) { *text = call.Text(0); })
        .OnMethod(u"Execute", [text, answers, journalHeld](LateCall&) {
          // Entries are tried in the order given and the first match wins, so a text that is part
          // of another must come after it.
          for (const auto& [part, table] : answers) {
            if (text->find(part) != std::u16string::npos) return Dispatch(kxtest::MakeRecordSet(table, journalHeld));
          }
          return Dispatch(kxtest::MakeRecordSet({{u"X"}, {}}, journalHeld));
        });
  }
  // Test set 5 holds test 42 with instance `instance` ("Instances.Item" takes any key) and its runs.
  void ServeInstance() {
    // The chain runs from test set to instances, instance and runs. The key is not checked here,
    // so tests that care about it read "Instances.Item" from the journal.
    instances->OnGet(u"Item", [this](LateCall&) { return Dispatch(instance); });
    instance->Value(u"RunFactory", Dispatch(runs));
    runs->OnMethod(u"RemoveItem", [](LateCall&) { return _variant_t(); });
    set1.object->Value(u"TSTestFactory", Dispatch(instances));
  }
  std::vector<std::string> Sent() const { return journal->Matching("Command.CommandText="); }

  FakeFactory sets{journal, u"Sets"};
  FakeEntity set1{journal, u"Set1", 5, u"Set1"};
  FakeEntity standard{journal, u"Standard", 0, u"Default"};
  CComPtr<LateObject> instances = LateObject::Make(u"Instances", journal);
  CComPtr<LateObject> instance = LateObject::Make(u"Instance", journal);
  CComPtr<LateObject> runs = LateObject::Make(u"Runs", journal);
};

TEST_F(RunInformationTest, TheTestSetsOfATestThroughTheCrossFilterAbove920) {
  State().version = 1000;
  // The text the test filter reports once its condition is set; it is what the test set filter
  // must receive as the last argument of the cross filter.
  tests.filter->Value(u"Text", _variant_t(u"[Filter]TS_TEST_ID:42"));
  CComPtr<LateObject> broken = LateObject::Make(u"Broken", journal);
  // A test set whose ID cannot be read is left out, and the sets before and after it are still
  // answered.
  broken->Fail(u"ID", E_FAIL, u"gone");
  std::u16string crossed;
  sets.filter->OnMethod(u"SetXFilter", [&crossed](LateCall& call) {
    crossed = call.Text(0) + u"|" + call.Text(1) + u"|" + call.Text(2);
    return _variant_t();
  });
  sets.newList = [&](const kxtest::Conditions&) {
    return std::vector<_variant_t>{Dispatch(set1.object), Dispatch(broken), Dispatch(standard.object)};
  };
  char buffer[1024];
  ASSERT_EQ(KxAPI_GetCyclesForTest(42, buffer), 0) << LastError();
  EXPECT_STREQ(buffer, "Root\\A\\Set1,Default");
  EXPECT_EQ(tests.conditions[u"TS_TEST_ID"], u"42");
  // The second argument arrives as -1, the value of VARIANT_TRUE. The filter text is passed on
  // unchanged.
  EXPECT_EQ(crossed, u"TESTSET-TEST|-1|[Filter]TS_TEST_ID:42");
}

TEST_F(RunInformationTest, TheTestSetsOfATestThroughSqlUpTo920) {
  // Of the ids 5, 9 and 0, the factory has no object for 9. The second entry serves the query for
  // names that version 750 sends.
  AnswerQueries({{u"SELECT TC_CYCLE_ID", {{u"TC_CYCLE_ID"}, {{_variant_t(5L)}, {_variant_t(9L)}, {_variant_t(0L)}}}},
                 {u"SELECT CY_CYCLE", {{u"CY_CYCLE"}, {{_variant_t(u"Set1")}, {_variant_t(u"Default")}}}}});
  char buffer[1024];
  ASSERT_EQ(KxAPI_GetCyclesForTest(42, buffer), 0) << LastError();
  // An id whose test set cannot be read is skipped.
  EXPECT_STREQ(buffer, "Root\\A\\Set1,Default");
  EXPECT_EQ(Sent(), std::vector<std::string>{
                        "Command.CommandText= SELECT TC_CYCLE_ID FROM TESTCYCL WHERE TC_TEST_ID=42 GROUP BY TC_CYCLE_ID"});
  State().version = 750;
  journal->Clear();
  ASSERT_EQ(KxAPI_GetCyclesForTest(42, buffer), 0) << LastError();
  // At 750 the names come straight from SQL, so they carry no folder path although the same test
  // set has one.
  EXPECT_STREQ(buffer, "Set1,Default");
  EXPECT_EQ(Sent(), std::vector<std::string>{
                        "Command.CommandText= SELECT CY_CYCLE FROM CYCLE,TESTCYCL WHERE TESTCYCL.TC_TEST_ID = 42 AND "
                        "TESTCYCL.TC_CYCLE_ID = CYCLE.CY_CYCLE_ID GROUP BY CY_CYCLE ORDER BY CY_CYCLE"});
}

TEST_F(RunInformationTest, TheLengthOfTheExFormIsCheckedAndTold) {
  AnswerQueries({{u"SELECT TC_CYCLE_ID", {{u"TC_CYCLE_ID"}, {{_variant_t(5L)}, {_variant_t(0L)}}}}});
  const std::string whole = "Root\\A\\Set1,Default";
  // The SQL way (900) and the cross filter way (1000) run through the same checks, so both must
  // treat the length alike. The filter fakes are set up in both rounds, though 900 reads its ids
  // by SQL.
  for (int32_t version : {900, 1000}) {
    State().version = version;
    tests.filter->Value(u"Text", _variant_t(u""));
    sets.filter->OnMethod(u"SetXFilter", [](LateCall&) { return _variant_t(); });
    sets.newList = [&](const kxtest::Conditions&) {
      return std::vector<_variant_t>{Dispatch(set1.object), Dispatch(standard.object)};
    };
    // Too short: cut, and the length needed.
    char buffer[64];
    std::memset(buffer, '#', sizeof buffer);
    int32_t length = 8;
    ASSERT_EQ(KxAPI_GetCyclesForTestEx(42, buffer, &length), 0) << version;
    // Room for 8 bytes leaves seven characters, "Root\A\", and the terminating zero.
    EXPECT_STREQ(buffer, "Root\\A\\");
    // The whole text has 19 characters, so 20 comes back as the length needed. It is changed when
    // the text was cut; with enough room it stays at 60.
    EXPECT_EQ(length, static_cast<int32_t>(whole.size()) + 1);
    // Room enough: the length stays.
    length = 60;
    ASSERT_EQ(KxAPI_GetCyclesForTestEx(42, buffer, &length), 0);
    EXPECT_EQ(buffer, whole);
    EXPECT_EQ(length, 60);
    // A length below 1 writes nothing and fails.
    for (int32_t bad : {0, -5}) {
      std::strcpy(buffer, "keep");
      length = bad;
      EXPECT_EQ(KxAPI_GetCyclesForTestEx(42, buffer, &length), 2);
      EXPECT_STREQ(buffer, "keep");
      // Arguments are counted from one: the length is the third, the buffer the second.
      EXPECT_EQ(LastError(), "Error: KxAPI_GetCyclesForTestEx: Passed illegal argument '3'.");
    }
    // The length was last set to -5, yet the message checked after the loop names argument 2: the
    // buffer is checked before the length.
    EXPECT_EQ(KxAPI_GetCyclesForTestEx(42, nullptr, &length), 2);
  }
  EXPECT_EQ(LastError(), "Error: KxAPI_GetCyclesForTestEx: Passed illegal argument '2'.");
}

TEST_F(RunInformationTest, AnUnknownRunIsAWrongRunKey) {
  // With no entries every query returns no rows, so run 99 cannot be found.
  AnswerQueries({});
  char buffer[1024];
  EXPECT_EQ(KxAPI_GetResultLocation(0, 99, buffer), 2);
  // The two exports word this differently: a space follows the colon here and none in the step's
  // message. Callers may compare the text, so the difference is held fast.
  EXPECT_EQ(LastError(), "Wrong Run key: 99");
  EXPECT_EQ(KxAPI_DeleteStep(99, 1), 2);
  EXPECT_EQ(LastError(), "Wrong Run key:99");
}

// At version 1000 run 31 is located first: its object names test 57, instance 1 and test set 5,
// and the run itself is then taken from that instance's factory. Tests change the run's result
// location or fields and see how the exports use them.
class LocatedRunTest : public RunInformationTest {
 protected:
  void SetUp() override {
    RunInformationTest::SetUp();
    State().version = 1000;
    ServeInstance();
    Serve(u"RunFactory", runFactory.object);
    located.object->Value(u"TestId", _variant_t(57L)).Value(u"TestInstance", _variant_t(1L)).Value(u"TestSetID", _variant_t(5L));
    runFactory.items[31] = Dispatch(located.object);
    runs->OnGet(u"Item", [this](LateCall& call) {
      // The check sits in the handler, so each read of a run through the instance is held to key
      // 31.
      EXPECT_EQ(call.Int(0), 31);
      return Dispatch(run.run.object);
    });
    run.run.object->Value(u"ResultLocation", _variant_t(u"\\\\srv\\res\\r1"));
    run.stepFactory->OnMethod(u"RemoveItem", [](LateCall&) { return _variant_t(); });
  }
  FakeFactory runFactory{journal, u"RunFactory"};
  FakeEntity located{journal, u"Located", 31};
  kxtest::FakeRun run{journal, 31};
};

TEST_F(LocatedRunTest, TheServersResultFolderWithATrailingBackslash) {
  char buffer[1024];
  ASSERT_EQ(KxAPI_GetResultLocation(0, 31, buffer), 0) << LastError();
  EXPECT_STREQ(buffer, "\\\\srv\\res\\r1\\");
  // This location ends in a backslash and a mark, <[EXP]>. The mark is cut off and no second
  // backslash is added; mode 1 reads the same property as mode 0.
  run.run.object->Value(u"ResultLocation", _variant_t(u"\\\\srv\\res\\r2\\<[EXP]>"));
  ASSERT_EQ(KxAPI_GetResultLocation(1, 31, buffer), 0) << LastError();
  EXPECT_STREQ(buffer, "\\\\srv\\res\\r2\\");
}

TEST_F(LocatedRunTest, TheClientFolderModeMapsTheRunPathBelowTheTestsFolder) {
  // Key 57 is the test that the located run names. Its FullPath is the prefix to take off the
  // run's path, and the ClientPath of its storage is what replaces it.
  FakeEntity test(journal, u"Test57", 57);
  CComPtr<LateObject> storage = LateObject::Make(u"Storage", journal);
  storage->Value(u"ClientPath", _variant_t(u"C:\\Client\\57"));
  test.object->Value(u"FullPath", _variant_t(u"X:\\t\\57\\")).Value(u"ExtendedStorage", Dispatch(storage));
  tests.items[57] = Dispatch(test.object);
  (*run.run.fields)[u"RN_PATH"] = _variant_t(u"X:\\t\\57\\res\\r1<[EXP]>");
  char buffer[1024];
  ASSERT_EQ(KxAPI_GetResultLocation(2, 31, buffer), 0) << LastError();
  // X:\t\57\res\r1<[EXP]> loses the mark and the prefix X:\t\57\, which leaves res\r1; that is
  // joined to C:\Client\57 and closed with a backslash.
  EXPECT_STREQ(buffer, "C:\\Client\\57\\res\\r1\\");
  EXPECT_TRUE(DirectoryExists(u"C:\\Client\\57\\res"));
  // A run path elsewhere has no client folder.
  (*run.run.fields)[u"RN_PATH"] = _variant_t(u"Y:\\other\\r1");
  EXPECT_EQ(KxAPI_GetResultLocation(2, 31, buffer), 2);
  // The call fails with 2 but gives no message, so a caller has to go by the result here.
  EXPECT_EQ(LastError(), "");
}

TEST_F(LocatedRunTest, AStepIsRemovedFromItsRun) {
  ASSERT_EQ(KxAPI_DeleteStep(31, 4), 0) << LastError();
  // The run is located first, and the step is then removed by its key, 4, from that run's own step
  // factory.
  EXPECT_EQ(journal->Matching("Steps.RemoveItem"), std::vector<std::string>{"Steps.RemoveItem(4)"});
}

TEST_F(RunInformationTest, DuplicateRunsOfANameAreRemovedWithTheNameAsALiteral) {
  ServeInstance();
  // The known test sets are kept as path=id, so the path given below resolves to 5 without a
  // search.
  State().testSetIds = {u"Root\\A\\Set1=5"};
  AnswerQueries({{u"SELECT TC_TEST_INSTANCE", {{u"TC_TEST_INSTANCE"}, {{_variant_t(2L)}, {_variant_t(1L)}}}},
                 {u"SELECT RN_RUN_ID", {{u"RN_RUN_ID"}, {{_variant_t(70L)}, {_variant_t(71L)}}}}});
  ASSERT_EQ(KxAPI_DeleteDuplicateRuns(42, "Root\\A\\Set1", "a'b"), 0) << LastError();
  // The instance rows come as 2 and then 1, and the run query uses 1, so the first row is not
  // simply taken. The quote in a'b is doubled; left single, it would end the literal early.
  EXPECT_EQ(journal->Matching("Command.CommandText= SELECT RN_RUN_ID"),
            std::vector<std::string>{"Command.CommandText= SELECT RN_RUN_ID FROM RUN WHERE RN_TEST_ID = 42 AND "
                                     "RN_TEST_INSTANCE = 1 AND RN_CYCLE_ID = 5 AND RN_RUN_NAME = 'a''b'"});
  // Both runs found are removed, one call for each key.
  EXPECT_EQ(journal->Matching("Runs.RemoveItem"),
            (std::vector<std::string>{"Runs.RemoveItem(70)", "Runs.RemoveItem(71)"}));
  // At 720 the runs of the test, without an instance.
  State().version = 720;
  journal->Clear();
  ASSERT_EQ(KxAPI_DeleteDuplicateRuns(42, "Root\\A\\Set1", "nightly"), 0) << LastError();
  EXPECT_EQ(journal->Matching("Command.CommandText= SELECT RN_RUN_ID"),
            std::vector<std::string>{"Command.CommandText= SELECT RN_RUN_ID FROM RUN WHERE RN_TEST_ID = 42 AND "
                                     "RN_CYCLE_ID = 5 AND RN_RUN_NAME = 'nightly'"});
  // At 720 the instance is asked for by the test key itself.
  EXPECT_EQ(journal->Matching("Instances.Item"), std::vector<std::string>{"Instances.Item[42]"});
}

TEST_F(RunInformationTest, DuplicateRunsOfAnUnknownSetOrAbove920) {
  AnswerQueries({});
  State().version = 750;
  sets.newList = [](const kxtest::Conditions&) { return std::vector<_variant_t>{}; };
  // An unknown test set means there is nothing to delete: the call succeeds and no run query is
  // sent.
  EXPECT_EQ(KxAPI_DeleteDuplicateRuns(42, "Nowhere", "r"), 0);
  EXPECT_TRUE(journal->Matching("Command.CommandText= SELECT RN_RUN_ID").empty());
  State().version = 1000;
  // The same arguments fail at 1000, so the version is checked before the test set is looked for.
  EXPECT_EQ(KxAPI_DeleteDuplicateRuns(42, "Nowhere", "r"), 2);
  EXPECT_EQ(LastError(),
            "Error: KxAPI_DeleteDuplicateRuns: this method is deprecated.From versions 'Harrow' (10.00) and above.");
}

TEST_F(RunInformationTest, ARunNameAndTheRunCheck) {
  char buffer[1024] = "";
  ASSERT_EQ(KxAPI_GetUniqueRunName(0, 0, buffer), 0);
  // rfind with position 0 can match at the start alone, so this tests the prefix; what follows it
  // is left open.
  EXPECT_EQ(std::string(buffer).rfind("Run ", 0), 0u) << buffer;
  EXPECT_EQ(KxAPI_ValidateRun(31, 57, 0, "C:\\x"), 0);
  State().connection = _variant_t();
  EXPECT_EQ(KxAPI_ValidateRun(31, 57, 0, "C:\\x"), 1);
  // The name is made without the connection, so this still succeeds where the run check answers 1.
  EXPECT_EQ(KxAPI_GetUniqueRunName(0, 0, buffer), 0);
}

}  // namespace
