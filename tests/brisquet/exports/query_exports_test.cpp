// SQL queries answered as field records, the lock query above version 920, and BLOB fields.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "exports_fixture.h"
#include "kx/codepage.h"
#include "records/kx_file_rec.h"
#include "support/brisquet/lock_interfaces.h"

namespace {

using kxtest::Dispatch;
using kxtest::FakeEntity;
using kxtest::FakeFactory;
using kxtest::LateCall;
using kxtest::LateObject;

using Record = std::map<std::string, std::string>;

// The records of a field-record text, item by item.
std::vector<Record> Records(const char* text) {
  // Reads record after record until ReadRecord answers false. The item names are the column
  // numbers as text, "1" for the first column; because they become map keys, a name repeated
  // within one record would keep its last value.
  TKxFileRec reader;
  reader.SetText(KxFromUtf8(text));
  std::vector<Record> records;
  while (reader.ReadRecord()) {
    Record record;
    for (int i = 0; i < reader.Record().Count(); ++i) {
      record[KxToUtf8(reader.Record().GetNameAt(i))] = KxToUtf8(reader.Record().GetValueAt(i));
    }
    records.push_back(record);
  }
  return records;
}

// Holds the two output buffers and their lengths, which Run passes to the export, so a test reads
// the answer from the members afterwards. The buffers keep their content between calls; tests that
// compare two answers copy the first one.
class QueryExportsTest : public brisquet_test::ExportsTest {
 protected:
  // Runs the query with buffers of 4096 bytes.
  int32_t Run(const char* sql, int32_t* maxRecCount, int32_t fullBlobs = 0) {
    // The lengths go in as the room available and come out as the length needed, so they are set
    // anew for every call. Without this a short answer would leave too little room for the next
    // one.
    dataLength = sizeof data;
    structureLength = sizeof structure;
    return KxAPI_RunQuery(sql, maxRecCount, fullBlobs, structure, data, &dataLength, &structureLength);
  }
  std::vector<std::string> Sent() const { return journal->Matching("Command.CommandText="); }

  char structure[4096] = {};
  char data[4096] = {};
  int32_t dataLength = 0;
  int32_t structureLength = 0;
};

class SqlQueryTest : public QueryExportsTest {
 protected:
  // Column 2 has type 4 and is treated as a memo, so its length stands in for its text unless full
  // BLOB texts are asked for. The first memo has 1200 characters, too long to be mistaken for a
  // short text. The types 8 and 4 come back in the structure records.
  void SetUp() override {
    QueryExportsTest::SetUp();
    const std::u16string memo(1200, u'm');
    connection.state->table = {{u"TS_NAME", u"TS_DESCRIPTION"},
                               {{_variant_t(u"Login"), _variant_t(memo.c_str())},
                                {_variant_t(u"Logout"), _variant_t(u"short")},
                                {_variant_t(u"Search"), _variant_t(u"")}}};
    connection.state->columnTypes = {8, 4};
  }
};

TEST_F(SqlQueryTest, RowsUpToTheCountAskedAndTheCountOfAll) {
  // The count goes both ways: 2 rows are wanted on the way in, and the 3 rows of the table are
  // told on the way out, though the data holds two records.
  int32_t count = 2;
  ASSERT_EQ(Run("select ts_name, ts_description from test", &count), 0) << LastError();
  EXPECT_EQ(count, 3);
  EXPECT_EQ(Sent(), std::vector<std::string>{"Command.CommandText=select ts_name, ts_description from test"});
  EXPECT_EQ(Records(structure),
            (std::vector<Record>{{{"1", "TS_NAME : 8 : 32"}, {"2", "TS_DESCRIPTION : 4 : 32"}}}));
  // The memo column answers its length.
  EXPECT_EQ(Records(data), (std::vector<Record>{{{"1", "Login"}, {"2", "1200"}}, {{"1", "Logout"}, {"2", "5"}}}));
  // The length told includes the terminating zero, hence the one added to strlen.
  EXPECT_EQ(dataLength, static_cast<int32_t>(std::strlen(data)) + 1);
  EXPECT_EQ(structureLength, static_cast<int32_t>(std::strlen(structure)) + 1);
  // All rows when the count is negative or not given, and the whole memo with full BLOB texts.
  count = -1;
  ASSERT_EQ(Run("q", &count, 1), 0);
  EXPECT_EQ(count, 3);
  const std::vector<Record> all = Records(data);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].at("2"), std::string(1200, 'm'));
  ASSERT_EQ(Run("q", nullptr), 0);
  EXPECT_EQ(Records(data).size(), 3u);
}

TEST_F(SqlQueryTest, NoRowsEmptyEverything) {
  connection.state->table.rows.clear();
  int32_t count = 5;
  // Old text in both buffers shows that an empty result clears them rather than leaving the last
  // answer behind. The lengths then are 0, not 1 for the terminator.
  std::strcpy(data, "old");
  std::strcpy(structure, "old");
  ASSERT_EQ(Run("select 1 from dual", &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(dataLength, 0);
  EXPECT_EQ(structureLength, 0);
  EXPECT_STREQ(data, "");
  EXPECT_STREQ(structure, "");
}

TEST_F(SqlQueryTest, AShortBufferIsCutAndALengthOfZeroOnlyAsks) {
  int32_t count = -1;
  char small[16];
  // Filled with '#' so that a missing terminator would show: strlen would not stop at 9.
  std::memset(small, '#', sizeof small);
  // Room for 10 bytes means nine characters and the terminating zero.
  int32_t structureRoom = 10;
  int32_t dataRoom = 0;
  char untouched[8] = "keep";
  ASSERT_EQ(KxAPI_RunQuery("q", &count, 0, small, untouched, &dataRoom, &structureRoom), 0);
  EXPECT_EQ(std::strlen(small), 9u);
  ASSERT_EQ(Run("q", &count), 0);
  EXPECT_EQ(std::string(small), std::string(structure, 9));
  // The cut text still reports the full length, so a caller can allocate that much and ask again.
  // The second run, with large buffers, supplies the length to compare with.
  EXPECT_EQ(structureRoom, structureLength);
  // Nothing written where the size is not known; the length needed is answered.
  EXPECT_STREQ(untouched, "keep");
  EXPECT_EQ(dataRoom, dataLength);
  // A negative room is treated like 0: nothing is written and the length needed comes back. A null
  // structure length is accepted in the same call.
  int32_t negative = -4;
  ASSERT_EQ(KxAPI_RunQuery("q", &count, 0, structure, untouched, &negative, nullptr), 0);
  EXPECT_STREQ(untouched, "keep");
  EXPECT_EQ(negative, dataLength);
}

TEST_F(SqlQueryTest, ANullQueryAnswersTheKeptRecordSetAgain) {
  int32_t count = -1;
  ASSERT_EQ(Run("select ts_name from test", &count), 0);
  // Copied because the next Run writes into the same buffer.
  const std::string first = data;
  journal->Clear();
  // The first run has already read all the rows, so the kept record set must be read from its
  // start again to give the same text, and no command may be sent.
  ASSERT_EQ(Run(nullptr, &count), 0);
  EXPECT_EQ(data, first);
  EXPECT_TRUE(journal->Matching("Command").empty());
}

TEST_F(SqlQueryTest, AFailureIsTheLastErrorAndNoConnectionIsOne) {
  connection.command->Fail(u"Execute", E_FAIL, u"ORA-00942: table or view does not exist");
  int32_t count = -1;
  // A failing command answers 2 and leaves the provider's text as the last error; the missing
  // connection below answers 1.
  EXPECT_EQ(Run("select x from nowhere", &count), 2);
  EXPECT_EQ(LastError(), "ORA-00942: table or view does not exist");
  State().connection = _variant_t();
  EXPECT_EQ(Run("q", &count), 1);
}

// Four rows stand for four ways a test set can be read: 5 has a folder with a path, 0 is the set
// "Default", 6 fails when asked for its folder, and 9 has no object in the factory at all. The id
// column leads from a row to its test set.
class TestSetQueryTest : public QueryExportsTest {
 protected:
  void SetUp() override {
    QueryExportsTest::SetUp();
    Serve(u"TestSetFactory", sets.object);
    CComPtr<LateObject> folder = LateObject::Make(u"Folder", journal);
    folder->Value(u"Path", _variant_t(u"Folder\\Sub"));
    regression.object->Value(u"TestSetFolder", Dispatch(folder));
    loose.object->Fail(u"TestSetFolder", E_FAIL, u"No folder");
    sets.items[5] = Dispatch(regression.object);
    sets.items[0] = Dispatch(standard.object);
    sets.items[6] = Dispatch(loose.object);
    connection.state->table = {{u"CY_CYCLE", u"CY_CYCLE_ID"},
                               {{_variant_t(u"Regression"), _variant_t(5L)},
                                {_variant_t(u"Default"), _variant_t(0L)},
                                {_variant_t(u"Loose"), _variant_t(6L)},
                                {_variant_t(u"Orphan"), _variant_t(9L)}}};
  }
  FakeFactory sets{journal, u"Sets"};
  FakeEntity regression{journal, u"Regression", 5, u"Regression"};
  FakeEntity standard{journal, u"Standard", 0, u"Default"};
  FakeEntity loose{journal, u"Loose", 6, u"Loose"};
};

TEST_F(TestSetQueryTest, From800TheTestSetsOfATestAnswerTheirPaths) {
  State().version = 850;
  int32_t count = -1;
  ASSERT_EQ(Run("select tc_cycle from testcycl where tc_test_id = 42 order by tc_cycle", &count), 0);
  // The caller's select is not sent as it is. A join over CYCLE and TESTCYCL replaces it, asking
  // for name and id, with the test key 42 carried over; the id is needed to fetch the test sets
  // and does not appear in the answer.
  EXPECT_EQ(Sent(), std::vector<std::string>{
                        "Command.CommandText= SELECT CY_CYCLE,CY_CYCLE_ID FROM CYCLE,TESTCYCL WHERE "
                        "TESTCYCL.TC_TEST_ID = 42 AND CYCLE.CY_CYCLE_ID = TESTCYCL.TC_CYCLE_ID GROUP BY "
                        "CY_CYCLE,CY_CYCLE_ID ORDER BY CYCLE.CY_CYCLE_ID"});
  EXPECT_EQ(Records(structure), (std::vector<Record>{{{"1", "CY_CYCLE : 8 : 32"}}}));
  // A test set without a folder is unattached; one that cannot be read keeps its row as it was.
  EXPECT_EQ(Records(data), (std::vector<Record>{{{"1", "Folder\\Sub\\Regression"}},
                                                {{"1", "Default"}},
                                                {{"1", "Unattached\\Loose"}},
                                                {{"1", "Orphan"}}}));
  // The call succeeded, yet the last error is set: the unreadable test set 9 left its message
  // behind. A filled last error therefore does not mean that the query failed.
  EXPECT_EQ(LastError(), "No such item");
  // The rows written carry -1 in column 2, so the kept answer still describes the path column only.
  ASSERT_EQ(Run(nullptr, &count), 0);
  EXPECT_EQ(Records(structure).at(0).size(), 1u);
}

TEST_F(TestSetQueryTest, Below800TheNamesQueryAndOtherTextsStay) {
  State().version = 700;
  int32_t count = -1;
  // Capital letters here and small ones in the test above: the text is recognised in either case.
  ASSERT_EQ(Run("SELECT TC_CYCLE FROM TESTCYCL WHERE TC_TEST_ID = 42 ORDER BY TC_CYCLE", &count), 0);
  EXPECT_EQ(Sent(), std::vector<std::string>{
                        "Command.CommandText= SELECT CY_CYCLE FROM CYCLE,TESTCYCL WHERE TESTCYCL.TC_TEST_ID = 42 "
                        "AND CYCLE.CY_CYCLE_ID = TESTCYCL.TC_CYCLE_ID GROUP BY CY_CYCLE ORDER BY CYCLE.CY_CYCLE"});
  // The rewritten query asks for names alone, but the fake answers its full table, so the id shows
  // up as item 2. The name stays without a folder path.
  EXPECT_EQ(Records(data).at(0), (Record{{"1", "Regression"}, {"2", "5"}}));
  // With "and" in it, or without "order", the text goes as it is.
  for (const char* sql : {"select tc_cycle from testcycl where tc_test_id = 42 and 1=1 order by tc_cycle",
                          "select tc_cycle from testcycl where tc_test_id = 42"}) {
    // Cleared in each round, since Sent would otherwise list the commands of the earlier texts
    // too.
    journal->Clear();
    ASSERT_EQ(Run(sql, &count), 0);
    EXPECT_EQ(Sent(), std::vector<std::string>{std::string("Command.CommandText=") + sql});
  }
}

// At version 1000 a query for the holder of a lock is answered from the object itself, through its
// interfaces, and not by SQL. One test and one component are served under their keys; the tests
// extend them with the lock interfaces they need.
class LockQueryTest : public QueryExportsTest {
 protected:
  void SetUp() override {
    QueryExportsTest::SetUp();
    State().version = 1000;
    Serve(u"ComponentFactory", components.object);
    tests.items[57] = Dispatch(test.object);
    components.items[8] = Dispatch(component.object);
  }
  // Builds the text whose key and object type the export picks out. The key stands in quotes
  // although it is a number, so '57' has to lead to item 57.
  static std::string LockQuery(const std::string& key, const char* type) {
    return "SELECT LK_USER, LK_CLIENT_MACHINE_NAME FROM LOCKS WHERE LK_OBJECT_KEY = '" + key +
           "' AND LK_OBJECT_TYPE = '" + type + "'";
  }
  FakeFactory components{journal, u"Components"};
  FakeEntity test{journal, u"Test", 57};
  FakeEntity component{journal, u"Component", 8};
};

TEST_F(LockQueryTest, WhoHoldsTheLockOfATest) {
  // An object that says it is not locked needs no holder interface. The answer is an empty text
  // with count 0 and length 1, the terminator alone, and the structure buffer is left as it was.
  test.object->Extend(KxIidOf<IBaseField>(), kxtest::MakeLockFlag(false));
  int32_t count = -1;
  std::strcpy(structure, "untouched");
  ASSERT_EQ(Run(LockQuery("57", "TEST").c_str(), &count), 0) << LastError();
  EXPECT_STREQ(data, "");
  EXPECT_EQ(count, 0);
  EXPECT_EQ(dataLength, 1);
  EXPECT_STREQ(structure, "untouched");

  // A second entity under its own key, because test 57 already carries the flag for "not locked".
  FakeEntity locked(journal, u"Locked", 58);
  locked.object->Extend(KxIidOf<IBaseField>(), kxtest::MakeLockFlag(true))
      .Extend(KxIidOf<IObjectLockingSupport2>(), kxtest::MakeLockHolder(u"ann", u"pc1"));
  tests.items[58] = Dispatch(locked.object);
  ASSERT_EQ(Run(LockQuery("58", "TEST").c_str(), &count), 0) << LastError();
  EXPECT_EQ(Records(data), (std::vector<Record>{{{"1", "ann"}, {"2", "pc1"}}}));
  EXPECT_EQ(count, 1);
  // A call without a text answers the kept answer.
  const std::string kept = data;
  // Emptied so that the kept answer has to be written again; otherwise the old text in the buffer
  // would pass the comparison.
  std::strcpy(data, "");
  count = -1;
  ASSERT_EQ(Run(nullptr, &count), 0);
  EXPECT_EQ(data, kept);
  EXPECT_EQ(count, 1);
}

TEST_F(LockQueryTest, AComponentWithoutTheSecondInterfaceOrAnyOtherQueryFails) {
  // The flag says locked, but the interface that names the holder is absent, so the call fails
  // instead of answering an empty holder.
  component.object->Extend(KxIidOf<IBaseField>(), kxtest::MakeLockFlag(true));
  int32_t count = -1;
  EXPECT_EQ(Run(LockQuery("8", "COMPONENT").c_str(), &count), 2);
  EXPECT_EQ(LastError(), "IObjectLockingSupport2 interface point doesn't exist");
  EXPECT_EQ(dataLength, 0);
  EXPECT_EQ(journal->Matching("Components.Item"), std::vector<std::string>{"Components.Item[8]"});
  // A lock query for the type REQ counts as any other query: TEST and COMPONENT are the types
  // answered in these tests.
  for (const std::string& sql : {std::string("select * from test"), LockQuery("8", "REQ")}) {
    EXPECT_EQ(Run(sql.c_str(), &count), 2);
    EXPECT_EQ(LastError(),
              "Error: KxAPI_RunQuery: this method is deprecated.From versions 'Harrow' (10.00) and above.");
  }
  EXPECT_TRUE(journal->Matching("Command").empty());
}

TEST_F(QueryExportsTest, TheParameterizedFormRefusesParameters) {
  connection.state->table = {{u"TS_NAME"}, {{_variant_t(u"Login")}}};
  int32_t count = -1;
  // Starts at 9 to show that the refused call leaves the row number alone, while the accepted one
  // sets it to 0.
  int32_t rows = 9;
  dataLength = sizeof data;
  structureLength = sizeof structure;
  EXPECT_EQ(KxAPI_RunQueryEx("q", &count, 0, structure, data, &dataLength, &structureLength, "x", &rows), 2);
  EXPECT_EQ(LastError(), "Parameterized query is not supported.Please use Marvalis instead.");
  EXPECT_EQ(rows, 9);
  // An empty parameter text counts as no parameters, and the call then answers as the plain query
  // does.
  ASSERT_EQ(KxAPI_RunQueryEx("q", &count, 0, structure, data, &dataLength, &structureLength, "", &rows), 0);
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(Records(data), (std::vector<Record>{{{"1", "Login"}}}));
}

TEST_F(QueryExportsTest, ABlobFieldIsCutToItsSize) {
  connection.state->table = {{u"TS_DESCRIPTION"}, {{_variant_t(u"a long description")}}};
  char value[64];
  // The size counts characters without the terminating zero: 6 gives "a long", which takes 7
  // bytes. The caller's buffer must be at least one byte larger than the size passed.
  ASSERT_EQ(KxAPI_GetBLOBField("TEST", "TS_DESCRIPTION", "TS_TEST_ID = 5", 6, value), 0);
  EXPECT_STREQ(value, "a long");
  EXPECT_EQ(Sent(),
            std::vector<std::string>{"Command.CommandText= SELECT TS_DESCRIPTION FROM TEST WHERE TS_TEST_ID = 5"});
  connection.state->table.rows.clear();
  // The command itself succeeds here and returns no row; that alone is reported as an illegal
  // table or field name, even though the condition 1=1 excludes nothing.
  EXPECT_EQ(KxAPI_GetBLOBField("TEST", "TS_NOPE", "1=1", 6, value), 2);
  EXPECT_EQ(LastError(), "Illegal table or field name");
}

}  // namespace
