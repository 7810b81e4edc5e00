// The grouping text through the manager's Text, Group and IsClear: reading with the renumbering,
// skipped records, the missing mark and the blank text; writing in name order; the grouping
// request's record.
#include <vector>

#include "grouping_fixture.h"
#include "metadata/grouping/grouping_text.h"
#include "runtime/records/cfrec.h"
#include "support/error_text.h"

namespace groupingtest {
namespace {

// The records of a text after its first "{": each as its (name, value) items.
typedef std::vector<std::vector<std::pair<std::u16string, std::u16string>>> Records;

// Everything before the first brace is dropped, so a leading mark never enters the comparison and
// text without a brace gives an empty list. Reading ends at the first result other than 1, so the
// tests check the prefix separately.
Records ReadRecords(const std::u16string& text) {
  Records records;
  const size_t open = text.find(u'{');
  if (open == std::u16string::npos) return records;
  CFRec reader(text.substr(open).c_str());
  while (reader.ReadRecord() == 1) {
    records.emplace_back();
    for (int i = 0; i < reader.GetNumberOfAttributes(); ++i)
      records.back().emplace_back(reader.GetAttributeName(i), reader.GetValuePos(i));
  }
  return records;
}

std::u16string Record(std::initializer_list<std::pair<const char16_t*, const char16_t*>> items) {
  CFRec record;
  for (const auto& [name, value] : items) record.AddItem(name, value);
  return record.GetRecordString().GetString();
}

TEST_F(GroupingTest, TheTextReadsBackRenumberedAndWritesInNameOrder) {
  // The orders are sparse and the names arrive in reverse: BG_PRIORITY's 2 becomes rank 1 and
  // BG_STATUS's 5 becomes rank 2.
  const std::u16string given = u"[Grouping]" + Record({{u"ColumnName", u"BG_STATUS"}, {u"GroupOrder", u"5"}}) +
                               Record({{u"ColumnName", u"BG_PRIORITY"}, {u"GroupOrder", u"2"}});
  ASSERT_EQ(manager_->put_Text(CComBSTR(given.c_str())), S_OK);
  EXPECT_EQ(Group(u"BG_PRIORITY"), 1);
  // The column was stored as BG_STATUS, so this lookup also shows that names match without regard
  // to letter case.
  EXPECT_EQ(Group(u"bg_status"), 2);
  const std::u16string text = Text();
  EXPECT_EQ(text.substr(0, 10), u"[Grouping]");
  // The search starts at 1 to pass over the mark at position 0; the mark must not be repeated
  // before each record.
  EXPECT_EQ(text.find(u"[Grouping]", 1), std::u16string::npos);
  EXPECT_EQ(ReadRecords(text), (Records{{{u"ColumnName", u"BG_PRIORITY"}, {u"GroupOrder", u"1"}},
                                        {{u"ColumnName", u"BG_STATUS"}, {u"GroupOrder", u"2"}}}));
}

// put_Text replaces the given orders by ranks from 1 up, smallest order first. Among equal orders
// the first name gets the highest rank: with b, A and c all at 7, A becomes 3, b 2 and c 1. A
// repeated name counts once, with its last order: A 1, B 2, a 3 leaves B at 1 and A at 2.
TEST_F(GroupingTest, OrdersBecomeRanksTheFirstNameTakingTheHighestOfEqualOnes) {
  const struct {
    const char* what;
    std::vector<std::pair<const char16_t*, const char16_t*>> records;  // column, order
    // A rank of 0 here means that the column is not held. In the last case only D is kept, and its
    // order 4 becomes 1 because skipped records use up no rank.
    std::vector<std::pair<const char16_t*, LONG>> ranks;
  } cases[] = {
      {"orders 3 and 3", {{u"BG_STATUS", u"3"}, {u"BG_PRIORITY", u"3"}}, {{u"BG_PRIORITY", 2}, {u"BG_STATUS", 1}}},
      {"1 to n kept", {{u"C", u"2"}, {u"A", u"3"}, {u"B", u"1"}}, {{u"A", 3}, {u"B", 1}, {u"C", 2}}},
      {"gaps close", {{u"A", u"10"}, {u"B", u"40"}, {u"C", u"20"}}, {{u"A", 1}, {u"B", 3}, {u"C", 2}}},
      {"three equal, letter case ignored", {{u"b", u"7"}, {u"A", u"7"}, {u"c", u"7"}},
       {{u"A", 3}, {u"B", 2}, {u"C", 1}}},
      {"a repeated column keeps its last order", {{u"A", u"1"}, {u"B", u"2"}, {u"a", u"3"}},
       {{u"A", 2}, {u"B", 1}}},
      {"order 0, blank name, not a number, negative skipped",
       {{u"A", u"0"}, {u"  ", u"1"}, {u"B", u"x"}, {u"C", u"-2"}, {u"D", u"4"}},
       {{u"A", 0}, {u"B", 0}, {u"C", 0}, {u"D", 1}}},
  };
  // One manager serves all the cases, so each put_Text must also drop the columns of the case
  // before. The last case depends on it: A, B and C held ranks just before and must now answer 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::u16string text = u"[Grouping]";
    for (const auto& [column, order] : c.records) text += Record({{u"ColumnName", column}, {u"GroupOrder", order}});
    ASSERT_EQ(manager_->put_Text(CComBSTR(text.c_str())), S_OK);
    for (const auto& [column, rank] : c.ranks) EXPECT_EQ(Group(column), rank) << KxToUtf8(column);
  }
}

TEST_F(GroupingTest, SkippedRecordsTheMarkAloneAndABlankTextLeaveNoColumns) {
  VARIANT_BOOL clear = VARIANT_FALSE;
  // Four ways for a record to be skipped: no items at all, order 0, a blank name and no name item.
  const std::u16string skipped = u"[Grouping]{}" + Record({{u"ColumnName", u"A"}, {u"GroupOrder", u"0"}}) +
                                 Record({{u"ColumnName", u" "}, {u"GroupOrder", u"1"}}) +
                                 Record({{u"GroupOrder", u"1"}});
  for (const std::u16string& text : {skipped, std::u16string(u"[Grouping]"), std::u16string(u"  ")}) {
    SCOPED_TRACE(KxToUtf8(text));
    // OLD is stored again on each turn, so a clear manager afterwards proves that put_Text removed
    // it and not that nothing was there.
    ASSERT_EQ(manager_->put_Group(CComBSTR(u"OLD"), 1), S_OK);
    ASSERT_EQ(manager_->put_Text(CComBSTR(text.c_str())), S_OK);
    EXPECT_EQ(manager_->IsClear(&clear), S_OK);
    EXPECT_EQ(clear, VARIANT_TRUE);
    // An empty manager still writes the mark, and the second text of this loop shows that the mark
    // alone is accepted back.
    EXPECT_EQ(Text(), u"[Grouping]");
  }
  // The odd start value shows that get_Group itself writes 0 for an unknown column, although it
  // returns S_FALSE.
  LONG order = -7;
  EXPECT_EQ(manager_->get_Group(CComBSTR(u"OLD"), &order), S_FALSE);
  EXPECT_EQ(order, 0);
}

TEST_F(GroupingTest, ATextWithoutTheMarkInItsCaseIsRefusedAndChangesNothing) {
  ASSERT_EQ(manager_->put_Group(CComBSTR(u"KEEP"), 1), S_OK);
  const std::u16string record = Record({{u"ColumnName", u"A"}, {u"GroupOrder", u"1"}});
  // Both texts carry a valid record, so only the mark, in the wrong case or absent, can cause the
  // refusal. KEEP must survive each attempt, which means the check comes before the stored columns
  // are touched.
  for (const std::u16string& text : {u"[grouping]" + record, record}) {
    EXPECT_EQ(manager_->put_Text(CComBSTR(text.c_str())), static_cast<HRESULT>(0x800413ECu));
    EXPECT_EQ(kxtest::TakeErrorDescription(), u"Bad filter format.");
    EXPECT_EQ(Group(u"KEEP"), 1);
  }
}

// put_Group keeps the order exactly as given and does not renumber. The filter on orders above
// zero is applied only when the text is written, so x appears there with 4 and not with rank 1.
TEST_F(GroupingTest, GroupStoresAnyOrderButTheTextWritesOnlyOrdersAboveZero) {
  ASSERT_EQ(manager_->put_Group(CComBSTR(u"Z"), 0), S_OK);
  ASSERT_EQ(manager_->put_Group(CComBSTR(u"Y"), -3), S_OK);
  ASSERT_EQ(manager_->put_Group(CComBSTR(u"x"), 4), S_OK);
  EXPECT_EQ(Group(u"y"), -3);
  EXPECT_EQ(manager_->get_Group(CComBSTR(u"Z"), nullptr), E_POINTER);
  // The flag starts at the opposite of the expected answer, so a call that left it unwritten would
  // fail the check.
  VARIANT_BOOL clear = VARIANT_TRUE;
  EXPECT_EQ(manager_->IsClear(&clear), S_OK);
  EXPECT_EQ(clear, VARIANT_FALSE);
  EXPECT_EQ(ReadRecords(Text()), (Records{{{u"ColumnName", u"x"}, {u"GroupOrder", u"4"}}}));
  EXPECT_EQ(manager_->Clear(), S_OK);
  EXPECT_EQ(manager_->IsClear(&clear), S_OK);
  EXPECT_EQ(clear, VARIANT_TRUE);
}

TEST(GroupingRequest, FilterThenTheColumnsByOrderWithTiesInNameOrder) {
  // The input is sorted neither by order nor by name. C with order 1 must come first, A and b
  // share order 2 and follow by name, and Z with order 0 must be left out.
  const CGroupingColumns columns = {{CBstr(u"b"), 2}, {CBstr(u"A"), 2}, {CBstr(u"C"), 1}, {CBstr(u"Z"), 0}};
  const std::u16string request = Global::BuildGroupingRequest(CBstr(u"[Filter]{x}"), columns).GetString();
  ASSERT_EQ(request.substr(0, 8), u"GROUPING");
  // After the eight characters of the leading word the rest must be a single record. The filter
  // value contains braces of its own, so this also shows that a nested value comes back whole.
  const Records outer = ReadRecords(request.substr(8));
  ASSERT_EQ(outer.size(), 1u);
  ASSERT_EQ(outer[0].size(), 2u);
  EXPECT_EQ(outer[0][0], std::make_pair(std::u16string(u"FILTER"), std::u16string(u"[Filter]{x}")));
  EXPECT_EQ(outer[0][1].first, u"GROUPING");
  // The GROUPING item's value is itself a run of records, one for each column, so it is read a
  // second time.
  EXPECT_EQ(ReadRecords(outer[0][1].second),
            (Records{{{u"FIELD", u"C"}, {u"ORDER", u"1"}, {u"DIRECTION", u"0"}},
                     {{u"FIELD", u"A"}, {u"ORDER", u"2"}, {u"DIRECTION", u"0"}},
                     {{u"FIELD", u"b"}, {u"ORDER", u"2"}, {u"DIRECTION", u"0"}}}));
}

}  // namespace
}  // namespace groupingtest
