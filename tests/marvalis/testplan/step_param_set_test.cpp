// The values of one owner's parameters: the load request and the reading of its reply, the fill
// from a text, the post and removal requests of Save with the marks they clear, and the pending
// records of a run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kx/codepage.h"
#include "support/server/field_record.h"
#include "testplan/params/step_param_set.h"

namespace {

using kxtest::FieldItems;

// A server that records every call (function and request records) and answers from a script.
class ScriptedStepParamServer : public IStepParamServer {
 public:
  // One request as the set sent it. The text is split into records when the call arrives, so the
  // tests compare field names and values instead of raw text.
  struct Sent {
    std::u16string function;
    std::vector<FieldItems> records;
  };

  // The call is recorded before the refusal is looked at, so a refused request still counts in
  // `calls`. On a refusal the reply is left untouched.
  HRESULT Call(const WCHAR* function, const CBstr& request, CBstr& reply) override {
    calls.push_back({function, kxtest::ReadFieldRecords(KxToUtf8(std::u16string(request.GetString())))});
    const std::u16string name = function;
    if (name == refuse) return refusal;
    reply = CBstr(answer.c_str());
    return S_OK;
  }

  std::vector<Sent> calls;
  // The same text answers every function that is not refused. After LoadInstance it still holds
  // the load's reply, so the posts and removals of a Save get that text back as well.
  std::u16string answer;
  std::u16string refuse;  // the function that fails
  // A specific code, so that a test can see the server's own result come back from Load or Save
  // instead of some general failure.
  HRESULT refusal = KX_HR(0x80040FA1u);
};

// The reply text of GetStepParams: a record {ID, FIELDS} per parameter.
std::u16string StepParamsReply(const std::vector<std::pair<std::string, FieldItems>>& rows) {
  std::string text;
  // Two levels of records: the inner one is written first and then becomes the FIELDS value of the
  // outer one. The records follow each other with nothing added between them.
  for (const auto& row : rows) text += kxtest::WriteFieldRecord({{"ID", row.first}, {"FIELDS", kxtest::WriteFieldRecord(row.second)}});
  return KxFromUtf8(text);
}

// Gives the first field of that name. The marker "<absent>" tells a field that was not sent from
// one that was sent empty.
std::string ValueOf(const FieldItems& record, const std::string& name) {
  for (const auto& item : record) {
    if (item.first == name) return item.second;
  }
  return "<absent>";
}

// Keeps the order of the fields, so comparing the result with a list checks the order too, and
// shows a field too many as well as a missing one.
std::vector<std::string> NamesOf(const FieldItems& record) {
  std::vector<std::string> names;
  for (const auto& item : record) names.push_back(item.first);
  return names;
}

StepParamOwner OwnerOf(LONG type, LONG key1, LONG key2, LONG key3, const char16_t* table) {
  StepParamOwner owner;
  owner.type = type;
  owner.key1 = key1;
  owner.key2 = key2;
  owner.key3 = key3;
  owner.table = CBstr(table);
  return owner;
}

// A test instance's values: "city" has a row (SP_ID 9) with "Paris", "date" has none.
const std::vector<std::pair<std::string, FieldItems>> kInstanceRows = {
    {"31", {{"TP_NAME", "City"}, {"SP_ID", "9"}, {"SP_PARAM_ACTUAL_VALUE", "Paris"}}},
    {"32", {{"TP_NAME", "date"}}},
    {"33", {{"TP_NAME", "  "}}},
};

class StepParamSetTest : public testing::Test {
 protected:
  // Loads type 12 with the keys 5, 70 and 3, which come back in the saves below: 5 as TP_TEST_ID,
  // 70 as SP_OWNER_ID, and 3 as the key above 0 that makes 5 the origin test. The calls are
  // cleared at the end so that a test counts only its own requests. A failed ASSERT here leaves
  // this helper, not the test that called it.
  void LoadInstance() {
    server_.answer = StepParamsReply(kInstanceRows);
    ASSERT_EQ(set_.Load(OwnerOf(12, 5, 70, 3, u"TESTCYCL"), -1, false, server_), S_OK);
    server_.calls.clear();
  }
  // Returns the item inside the collection and not a copy, so a test can also change it, as the
  // run test does with valueRowId.
  ParamItem& Item(const char16_t* name) {
    ParamItem* item = set_.Collection().Find(name);
    EXPECT_NE(item, nullptr);
    return *item;
  }

  ScriptedStepParamServer server_;
  CStepParamSet set_;
};

TEST_F(StepParamSetTest, LoadAsksForTheOwnersValues) {
  // `names` is the full field list in order, and `type_` is the type as sent. It differs from the
  // owner's type in one case: 8 goes out as 12, together with PRE_CREATE_RUN. Type 10 is the one
  // case that names TEST_PARAMS as its table.
  const struct {
    LONG type;
    bool history;
    const char16_t* function;
    std::vector<std::string> names;
    const char* type_;
    const char* table;
  } cases[] = {
      {10, false, u"GetStepParams",
       {"TYPE", "KEY1", "KEY2", "KEY3", "OLD_API", "FIELDS", "TABLE_NAME", "OWNER_ID", "SP_ENTITY"}, "10", "TEST_PARAMS"},
      {8, false, u"GetStepParams",
       {"TYPE", "PRE_CREATE_RUN", "KEY1", "KEY2", "KEY3", "OLD_API", "FIELDS", "TABLE_NAME", "OWNER_ID", "SP_ENTITY"}, "12",
       "STEP_PARAMS"},
      {4, true, u"GetHistStepParams",
       {"TYPE", "KEY1", "KEY2", "KEY3", "OLD_API", "FIELDS", "TABLE_NAME", "OWNER_ID", "SP_ENTITY", "VERSION_NUMBER"}, "4",
       "STEP_PARAMS"},
  };
  for (const auto& c : cases) {
    server_.calls.clear();
    // Version 3 is passed in every case, but the name lists allow VERSION_NUMBER only where
    // history is asked for, so the other two cases show that it is left out there.
    ASSERT_EQ(set_.Load(OwnerOf(c.type, 5, 6, -1, u"ENT"), 3, c.history, server_), S_OK);
    ASSERT_EQ(server_.calls.size(), 1u);
    EXPECT_EQ(server_.calls[0].function, c.function);
    ASSERT_EQ(server_.calls[0].records.size(), 1u);
    const FieldItems& request = server_.calls[0].records[0];
    EXPECT_EQ(NamesOf(request), c.names) << c.type;
    EXPECT_EQ(ValueOf(request, "TYPE"), c.type_);
    EXPECT_EQ(ValueOf(request, "KEY1"), "5");
    EXPECT_EQ(ValueOf(request, "KEY2"), "6");
    // A key of -1 is sent as it is and not dropped from the request.
    EXPECT_EQ(ValueOf(request, "KEY3"), "-1");
    EXPECT_EQ(ValueOf(request, "OLD_API"), "Y");
    EXPECT_EQ(ValueOf(request, "FIELDS"), "*");
    EXPECT_EQ(ValueOf(request, "TABLE_NAME"), c.table);
    EXPECT_EQ(ValueOf(request, "OWNER_ID"), "5");
    EXPECT_EQ(ValueOf(request, "SP_ENTITY"), "ENT");
    if (c.history) {
      EXPECT_EQ(ValueOf(request, "VERSION_NUMBER"), "3");
    }
  }
}

TEST_F(StepParamSetTest, LoadReadsTheValuesAndTheirRows) {
  LoadInstance();
  CParamCollection& collection = set_.Collection();
  // The reply has three rows. Row 33 has a name of two spaces only, which leaves 31 and 32.
  ASSERT_EQ(collection.Count(), 2) << "a blank name is skipped";
  // The reply spells the name "City", and the lookup finds it as "city".
  const ParamItem& city = Item(u"city");
  EXPECT_EQ(city.testParameterId, 31);
  EXPECT_EQ(city.valueRowId, 9);
  EXPECT_EQ(city.value, u"Paris");
  EXPECT_FALSE(city.isNull);
  EXPECT_FALSE(city.modified) << "loaded values are not changes";
  // The reply has no SP_ID for this one, which gives row -1. That is what later decides between a
  // new row and a change by row number, and whether a cleared value needs a removal at all.
  const ParamItem& date = Item(u"date");
  EXPECT_EQ(date.valueRowId, -1);
  EXPECT_TRUE(date.isNull);
  EXPECT_FALSE(date.hasBaseValue);

  // The owner is the same as before but the server now refuses. Load hands back the server's code,
  // and the two items stay.
  server_.refuse = u"GetStepParams";
  EXPECT_EQ(set_.Load(OwnerOf(12, 5, 70, 3, u"TESTCYCL"), -1, false, server_), server_.refusal);
  EXPECT_EQ(collection.Count(), 2) << "a failed load keeps what was loaded";
}

TEST_F(StepParamSetTest, LoadFromTextAndTheNameIndex) {
  // The owner goes in with key 3 set to 8 and is kept with -1, so for this owner the third key
  // does not survive the fill.
  set_.LoadFromText(OwnerOf(4, 5, 6, 8, u"DESSTEPS"), CBstr(StepParamsReply({{"1", {{"TP_NAME", "12~Zed"}}}}).c_str()));
  EXPECT_EQ(set_.Owner().key3, -1);
  VARIANT_BOOL exists = VARIANT_FALSE;
  // The lookup takes the name with its prefix and in any case, while ParamName below gives the
  // index form: "12~Zed" is found as "12~zed" and listed as "zed".
  EXPECT_EQ(set_.Collection().ParamExist(u"12~zed", &exists), S_OK);
  EXPECT_EQ(exists, VARIANT_TRUE);
  BSTR name = nullptr;
  EXPECT_EQ(set_.Collection().ParamName(0, &name), S_OK);
  EXPECT_EQ(std::u16string(name), u"zed") << "the prefix is stripped in the index";
  // The caller owns the returned string. It is freed here because the next ParamName call writes a
  // new pointer into the same variable.
  SysFreeString(name);

  // The same text with owner type 9 instead of 4, so the owner's type alone decides whether the
  // prefix stays.
  set_.LoadFromText(OwnerOf(9, 5, 6, 8, u"STEP"), CBstr(StepParamsReply({{"1", {{"TP_NAME", "12~Zed"}}}}).c_str()));
  EXPECT_EQ(set_.Collection().ParamName(0, &name), S_OK);
  EXPECT_EQ(std::u16string(name), u"12~zed") << "a run step keeps the prefix";
  SysFreeString(name);

  // The word EMPTY in place of records means no parameters. The fill replaces the item of the call
  // before, so the count goes from 1 to 0.
  set_.LoadFromText(OwnerOf(10, 5, -1, -1, u"TEST"), CBstr(u"EMPTY"));
  EXPECT_EQ(set_.Collection().Count(), 0);
  EXPECT_TRUE(server_.calls.empty());

  // The number before the tilde is the test: "12~zed" gives 12. Without digits before it, or
  // without a tilde, the answer is -1.
  EXPECT_EQ(CStepParamSet::TestOfPrefixedName(u"12~zed"), 12);
  EXPECT_EQ(CStepParamSet::TestOfPrefixedName(u"~zed"), -1);
  EXPECT_EQ(CStepParamSet::TestOfPrefixedName(u"zed"), -1);
}

TEST_F(StepParamSetTest, SaveSendsOnePostAndOneRemoval) {
  LoadInstance();
  // One change of each kind: "city" has row 9, so clearing it needs a removal, while "date" has no
  // row, so its value needs a new one.
  set_.Collection().Clear(u"city");
  set_.Collection().SetValue(u"date", u"today");
  bool stored = false;
  ASSERT_EQ(set_.Save(server_, &stored), S_OK);
  EXPECT_TRUE(stored);
  ASSERT_EQ(server_.calls.size(), 2u);
  EXPECT_EQ(server_.calls[0].function, u"PostSimpleKeyEntity");
  ASSERT_EQ(server_.calls[0].records.size(), 1u);
  const FieldItems& post = server_.calls[0].records[0];
  // The form for a new row: it names the parameter and its owner, and has neither METHOD nor ID,
  // since there is no row to point at yet.
  EXPECT_EQ(NamesOf(post), (std::vector<std::string>{"TABLE_NAME", "TP_TEST_ID", "SP_ENTITY", "OWNER_ID", "SP_OWNER_ID",
                                                     "SP_ORIGIN_TEST", "SP_PARAM_NAME", "SP_PARAM_ACTUAL_VALUE"}));
  EXPECT_EQ(ValueOf(post, "TABLE_NAME"), "STEP_PARAMS");
  EXPECT_EQ(ValueOf(post, "TP_TEST_ID"), "5");
  EXPECT_EQ(ValueOf(post, "SP_ENTITY"), "TESTCYCL");
  // OWNER_ID is the parameter's own id from the reply, 32. The owner's second key, 70, travels as
  // SP_OWNER_ID.
  EXPECT_EQ(ValueOf(post, "OWNER_ID"), "32");
  EXPECT_EQ(ValueOf(post, "SP_OWNER_ID"), "70");
  EXPECT_EQ(ValueOf(post, "SP_ORIGIN_TEST"), "5") << "key 3 above 0: the test is the origin";
  EXPECT_EQ(ValueOf(post, "SP_PARAM_NAME"), "date");
  EXPECT_EQ(ValueOf(post, "SP_PARAM_ACTUAL_VALUE"), "today");

  EXPECT_EQ(server_.calls[1].function, u"DeleteSimpleKeyEntity");
  ASSERT_EQ(server_.calls[1].records.size(), 1u);
  const FieldItems& removal = server_.calls[1].records[0];
  EXPECT_EQ(NamesOf(removal), (std::vector<std::string>{"TABLE_NAME", "IDS", "SP_ENTITY", "SP_OWNER_ID", "KEY1"}));
  // The row numbers are joined with a comma after each one, the last included, so a single row 9
  // reads "9,".
  EXPECT_EQ(ValueOf(removal, "IDS"), "9,");
  EXPECT_EQ(ValueOf(removal, "SP_OWNER_ID"), "70");
  EXPECT_EQ(ValueOf(removal, "KEY1"), "5");
  EXPECT_FALSE(Item(u"city").modified);
  EXPECT_FALSE(Item(u"date").modified);

  // Save has taken the marks off, so a second one finds no work. It also sets `stored` back to
  // false, although the variable still held true from the first save.
  server_.calls.clear();
  ASSERT_EQ(set_.Save(server_, &stored), S_OK);
  EXPECT_FALSE(stored);
  EXPECT_TRUE(server_.calls.empty()) << "nothing changed since";
}

TEST_F(StepParamSetTest, AStoredValueIsPostedByItsRow) {
  LoadInstance();
  set_.Collection().SetValue(u"CITY", u"Rome");
  // The change has nothing to send, yet Save must still take its mark off, as the last check
  // shows. Otherwise the item would count as changed in every later save.
  set_.Collection().Clear(u"date");  // no row: nothing to remove
  bool stored = false;
  ASSERT_EQ(set_.Save(server_, &stored), S_OK);
  ASSERT_EQ(server_.calls.size(), 1u);
  const FieldItems& post = server_.calls[0].records.at(0);
  // The form for an existing row: ID names row 9, and the new value sits in a record of its own
  // inside NEW_VALUES. The parameter's name and owner are not repeated.
  EXPECT_EQ(NamesOf(post), (std::vector<std::string>{"TABLE_NAME", "TP_TEST_ID", "SP_ENTITY", "METHOD", "ID",
                                                     "NEW_VALUES", "OLD_VALUES"}));
  EXPECT_EQ(ValueOf(post, "METHOD"), "POST");
  EXPECT_EQ(ValueOf(post, "ID"), "9");
  EXPECT_EQ(kxtest::ReadFieldRecord(ValueOf(post, "NEW_VALUES")), (FieldItems{{"SP_PARAM_ACTUAL_VALUE", "Rome"}}));
  EXPECT_EQ(ValueOf(post, "OLD_VALUES"), "*");
  EXPECT_FALSE(Item(u"date").modified);
}

TEST_F(StepParamSetTest, ARefusedRemovalLeavesOnlyTheRemovedValueMarked) {
  LoadInstance();
  set_.Collection().Clear(u"city");
  set_.Collection().SetValue(u"date", u"today");
  // The post goes out before the removal, so refusing the removal gives a save that is half done:
  // "date" is stored and "city" is not removed.
  server_.refuse = u"DeleteSimpleKeyEntity";
  bool stored = false;
  EXPECT_EQ(set_.Save(server_, &stored), server_.refusal);
  EXPECT_TRUE(stored) << "the post went through: the owner is to be told";
  EXPECT_FALSE(Item(u"date").modified);
  EXPECT_TRUE(Item(u"city").modified);

  server_.calls.clear();
  server_.refuse.clear();
  ASSERT_EQ(set_.Save(server_, &stored), S_OK);
  ASSERT_EQ(server_.calls.size(), 1u) << "the retry sends only the removal";
  EXPECT_EQ(server_.calls[0].function, u"DeleteSimpleKeyEntity");
  EXPECT_EQ(ValueOf(server_.calls[0].records.at(0), "IDS"), "9,");

  set_.Collection().SetValue(u"date", u"later");
  server_.calls.clear();
  server_.refuse = u"PostSimpleKeyEntity";
  // Here nothing reached the server's tables, so `stored` is false, and the mark on "date" stays
  // for another try.
  EXPECT_EQ(set_.Save(server_, &stored), server_.refusal);
  EXPECT_FALSE(stored);
  EXPECT_EQ(server_.calls.size(), 1u) << "a refused post ends the save";
  EXPECT_TRUE(Item(u"date").modified);
}

TEST_F(StepParamSetTest, ARunKeepsItsRequestsPending) {
  // A run loads from the server like the other owners; only its Save works differently. The load's
  // call is cleared so that the check for no calls covers the save alone.
  server_.answer = StepParamsReply(kInstanceRows);
  ASSERT_EQ(set_.Load(OwnerOf(8, 5, 40, -1, u"RUN"), -1, false, server_), S_OK);
  server_.calls.clear();
  set_.Collection().Clear(u"city");
  set_.Collection().SetValue(u"date", u"today");
  bool stored = false;
  ASSERT_EQ(set_.Save(server_, &stored), S_OK);
  EXPECT_TRUE(stored);
  EXPECT_TRUE(server_.calls.empty()) << "a run sends its values with its own post";
  const auto post = kxtest::ReadFieldRecords(KxToUtf8(std::u16string(set_.PendingRecord().GetString())));
  ASSERT_EQ(post.size(), 1u);
  EXPECT_EQ(ValueOf(post[0], "SP_PARAM_NAME"), "date");
  // Key 3 is -1 for this owner, so the origin is -1, where the test instance with key 3 above 0
  // sent its test, 5.
  EXPECT_EQ(ValueOf(post[0], "SP_ORIGIN_TEST"), "-1");
  const auto removal = kxtest::ReadFieldRecords(KxToUtf8(std::u16string(set_.PendingRemovalRecord().GetString())));
  ASSERT_EQ(removal.size(), 1u) << "the cleared value is kept for removal";
  EXPECT_EQ(ValueOf(removal[0], "IDS"), "9,");
  EXPECT_EQ(ValueOf(removal[0], "SP_OWNER_ID"), "40");
  // The marks go although nothing was sent: from here on the pending texts carry these changes,
  // and a later Save does not add them again.
  EXPECT_FALSE(Item(u"city").modified);
  EXPECT_FALSE(Item(u"date").modified);

  // Gives "city" a row again by hand. Setting and then clearing it before the save leaves one
  // removal of row 11, and the value "x" is never posted.
  Item(u"city").valueRowId = 11;
  set_.Collection().SetValue(u"city", u"x");
  set_.Collection().Clear(u"city");
  set_.Collection().SetValue(u"date", u"tomorrow");
  ASSERT_EQ(set_.Save(server_, &stored), S_OK);
  // The two records are the "date" posts of the first and the second save. Posts are added as
  // further records, while removals grow inside one record, where "9," and "11," become "9,11,".
  EXPECT_EQ(kxtest::ReadFieldRecords(KxToUtf8(std::u16string(set_.PendingRecord().GetString()))).size(), 2u)
      << "a later save joins what is still pending";
  EXPECT_EQ(ValueOf(kxtest::ReadFieldRecord(KxToUtf8(std::u16string(set_.PendingRemovalRecord().GetString()))), "IDS"),
            "9,11,");
  // Both texts stay until this call drops them; Save only adds to them.
  set_.ClearPendingRecords();
  EXPECT_TRUE(set_.PendingRecord().IsEmpty());
  EXPECT_TRUE(set_.PendingRemovalRecord().IsEmpty());
}

}  // namespace
