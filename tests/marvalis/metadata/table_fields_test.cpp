// The keyed metadata tables: reading the header and rows, case-insensitive keys, first row and
// first column kept, property reads and writes, labels, table names and the modified rows' text.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "KxAPIOLELib_fwd.h"
#include "kx/text.h"
#include "metadata/table_fields.h"
#include "runtime/errors/gen_exception.h"
#include "runtime/records/cfrec.h"
#include "support/string_text.h"

namespace {

// A header record naming the columns, then one record per row (item names unused in rows).
CBstr TableText(std::initializer_list<const char16_t*> header,
                std::initializer_list<std::vector<const char16_t*>> rows) {
  CFRec writer;
  for (const char16_t* column : header) writer.AddItem(column, u"");
  writer.WriteRecord();
  for (const auto& row : rows) {
    int i = 0;
    for (const char16_t* value : row) writer.AddItem((u"V" + std::u16string(1, u'0' + i++)).c_str(), value);
    writer.WriteRecord();
  }
  return CBstr(writer.Buffer());
}

// The records of a text, each as its (name, value) items.
std::vector<std::vector<std::pair<std::u16string, std::u16string>>> Records(const CBstr& text) {
  std::vector<std::vector<std::pair<std::u16string, std::u16string>>> records;
  CFRec reader(text);
  while (reader.ReadRecord() == 1) {
    auto& items = records.emplace_back();
    for (int i = 0; i < reader.GetNumberOfAttributes(); ++i)
      items.emplace_back(reader.GetAttributeName(i), reader.GetValuePos(i));
  }
  return records;
}

TEST(TableFieldsTest, RowValuesFollowTheHeaderInAnyCase) {
  CTableFields table(u"A", TableText({u"A", u"B", u"C"}, {{u"1", u"2"}}));
  struct Case {
    const char16_t* row;
    const char16_t* column;
    const char16_t* value;
  } cases[] = {
      {u"1", u"A", u"1"}, {u"1", u"B", u"2"}, {u"1", u"C", u""},  // a short row has no C
      {u"1", u"a", u"1"}, {u"1", u"b", u"2"}, {u"1", u"c", u""},
      {u"1", u"D", u""},  {u"2", u"A", u""},  {nullptr, u"A", u""}, {u"1", nullptr, u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kxtest::Text(table.GetTableProperty(c.row, c.column)), c.value)
        << (c.row ? std::string(c.row, c.row + 1) : "null") << " "
        << (c.column ? std::string(c.column, c.column + 1) : "null");
  }
}

TEST(TableFieldsTest, KeysIgnoreCaseAndTheFirstRowAndColumnStay) {
  // The key column is TB_TABLE_NAME; "bug" repeats "BUG" in another case; the second
  // TB_USER_LABEL column repeats the first; a row without a key is dropped.
  CTableFields table(u"TB_TABLE_NAME", TableText({u"TB_TABLE_NAME", u"TB_USER_LABEL", u"tb_user_label", u"TB_X"},
                                                 {{u"BUG", u"Defects", u"Later", u"x1"},
                                                  {u"bug", u"Other", u"Other", u"x2"},
                                                  {u"", u"Nameless", u"", u"x3"},
                                                  {u"REQ", u"Requirements", u"", u"x4"}}));
  EXPECT_EQ(kxtest::Text(table.GetTableProperty(u"Bug", u"TB_USER_LABEL")), u"Defects");
  EXPECT_EQ(kxtest::Text(table.GetTableProperty(u"bug", u"tb_x")), u"x1");
  EXPECT_EQ(kxtest::Text(table.GetTableProperty(u"req", u"Tb_User_Label")), u"Requirements");
  EXPECT_EQ(kxtest::Text(table.GetTableNameByLabel(u"Nameless")), u"");
  CBstrList names;
  EXPECT_EQ(table.GetTableNames(names), 2);
  EXPECT_EQ(std::vector<std::u16string>(names.begin(), names.end()), (std::vector<std::u16string>{u"BUG", u"REQ"}));
}

TEST(TableFieldsTest, AKeyColumnOutsideTheHeaderKeysByTheFirstColumn) {
  CTableFields table(u"NOT_THERE", TableText({u"K", u"V"}, {{u"k1", u"v1"}, {u"k2", u"v2"}}));
  EXPECT_EQ(kxtest::Text(table.GetTableProperty(u"K2", u"V")), u"v2");
  CTableFields keyedByValue(u"V", TableText({u"K", u"V"}, {{u"k1", u"v1"}, {u"k2", u"v1"}}));
  EXPECT_EQ(kxtest::Text(keyedByValue.GetTableProperty(u"V1", u"K")), u"k1");  // the first row with the key
}

TEST(TableFieldsTest, SetTablePropertyChangesKnownCellsOnly) {
  CTableFields table(u"A", TableText({u"A", u"B", u"C"}, {{u"1", u"2"}, {u"5", u"6", u"7"}}));
  EXPECT_FALSE(table.IsModified());
  EXPECT_FALSE(table.SetTableProperty(u"1", u"D", u"x"));  // no such column
  EXPECT_FALSE(table.SetTableProperty(u"9", u"B", u"x"));  // no such row
  EXPECT_FALSE(table.SetTableProperty(nullptr, u"B", u"x"));
  EXPECT_FALSE(table.IsModified());
  CBstr text(u"unchanged");
  table.GetModifiedRowsText(text);
  EXPECT_EQ(kxtest::Text(text), u"");

  EXPECT_TRUE(table.SetTableProperty(u"1", u"c", u"3"));
  EXPECT_TRUE(table.IsModified());
  EXPECT_EQ(kxtest::Text(table.GetTableProperty(u"1", u"C")), u"3");
  table.GetModifiedRowsText(text);
  using Items = std::vector<std::pair<std::u16string, std::u16string>>;
  EXPECT_EQ(Records(text), (std::vector<Items>{{{u"A", u"1"}, {u"B", u"2"}, {u"C", u"3"}}}));

  // A cell the row never had is written as an empty item.
  CTableFields shortRow(u"A", TableText({u"A", u"B", u"C"}, {{u"1", u"2"}}));
  EXPECT_TRUE(shortRow.SetTableProperty(u"1", u"B", u"20"));
  shortRow.GetModifiedRowsText(text);
  EXPECT_EQ(Records(text), (std::vector<Items>{{{u"A", u"1"}, {u"B", u"20"}, {u"C", u""}}}));
}

TEST(TableFieldsTest, LabelsMatchWithoutCaseAndTheFirstRowAnswers) {
  CTableFields table(u"TB_TABLE_NAME", TableText({u"TB_TABLE_NAME", u"TB_USER_LABEL"},
                                                 {{u"RUN", u"Runs"}, {u"BUG", u"Defects"}, {u"CYCLE", u"RUNS"}}));
  // Rows in key order: BUG, CYCLE, RUN; CYCLE is the first whose label is "runs".
  EXPECT_EQ(kxtest::Text(table.GetTableNameByLabel(u"runs")), u"CYCLE");
  EXPECT_EQ(kxtest::Text(table.GetTableNameByLabel(u"DEFECTS")), u"BUG");
  EXPECT_EQ(kxtest::Text(table.GetTableNameByLabel(u"Tests")), u"");
  EXPECT_EQ(kxtest::Text(table.GetTableNameByLabel(nullptr)), u"");
}

TEST(TableFieldsTest, TableNamesAreSortedCaseSensitively) {
  CTableFields table(u"TB_TABLE_NAME",
                     TableText({u"TB_TABLE_NAME", u"TB_USER_LABEL"},
                               {{u"b_table"}, {u"B_TABLE2"}, {u"a_table"}, {u"A_TABLE3"}, {u"C"}}));
  CBstrList names(1, CBstr(u"stale"));
  EXPECT_EQ(table.GetTableNames(names), 5);
  // The locale's order: letters before case, lower case first where only case differs.
  std::vector<std::u16string> got(names.begin(), names.end());
  std::vector<std::u16string> sorted = got;
  std::sort(sorted.begin(), sorted.end(),
            [](const std::u16string& a, const std::u16string& b) { return lstrcmpW(a.c_str(), b.c_str()) < 0; });
  EXPECT_EQ(got, sorted);
  EXPECT_EQ(got.front(), u"a_table");
  EXPECT_EQ(got.back(), u"C");
  // Without the column there are no table names.
  CTableFields fields(u"SF_COLUMN_NAME", TableText({u"SF_COLUMN_NAME"}, {{u"BG_BUG_ID"}}));
  EXPECT_EQ(fields.GetTableNames(names), 0);
  EXPECT_TRUE(names.empty());
}

TEST(TableFieldsTest, EmptyAndMalformedTexts) {
  CTableFields empty(u"A", u"");
  EXPECT_EQ(kxtest::Text(empty.GetTableProperty(u"1", u"A")), u"");
  EXPECT_FALSE(empty.SetTableProperty(u"1", u"A", u"x"));
  CTableFields headerOnly(u"A", TableText({u"A"}, {}));
  EXPECT_FALSE(headerOnly.IsModified());
  for (const char16_t* text : {u"{\r\nA:1,\r\nB", u"{\r\nA:1\r\n}\r\n{\r\nB"}) {
    try {
      CTableFields table(u"A", text);
      ADD_FAILURE() << "a malformed text was read";
    } catch (const CGenException& e) {
      EXPECT_EQ(e.Code(), KxOLE_INTERNAL);
    }
  }
}

}  // namespace
