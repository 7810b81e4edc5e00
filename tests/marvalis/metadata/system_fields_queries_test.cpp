// The small definition queries: multiple values, referenced tables and the subtype column.
#include "system_fields_fixture.h"

using sf_doubles::Row;
using sf_doubles::section;
using sf_test::Text;

namespace {

using SystemFieldsQueryTest = sf_test::SystemFieldsTest;

// The flag counts only as the single letter, so "YES" is not multiple. Field names are found in
// any case, as "a" finds A, and both a definition without the flag and an unknown name answer
// false.
TEST_F(SystemFieldsQueryTest, MultiValueIsTheFlagYesInAnyCase) {
  section.rows = {Row(u"A", u"BUG", {{u"SF_IS_MULTIVALUE", u"Y"}}), Row(u"B", u"BUG", {{u"SF_IS_MULTIVALUE", u"y"}}),
                  Row(u"C", u"BUG", {{u"SF_IS_MULTIVALUE", u"N"}}), Row(u"D", u"BUG", {{u"SF_IS_MULTIVALUE", u"YES"}}),
                  Row(u"E", u"BUG")};
  CComPtr<CSystemFields> fields = Build();
  ASSERT_TRUE(fields);
  EXPECT_TRUE(fields->IsMultiValueField(u"a"));
  EXPECT_TRUE(fields->IsMultiValueField(u"B"));
  EXPECT_FALSE(fields->IsMultiValueField(u"C"));
  EXPECT_FALSE(fields->IsMultiValueField(u"D"));
  EXPECT_FALSE(fields->IsMultiValueField(u"E"));
  EXPECT_FALSE(fields->IsMultiValueField(u"UNKNOWN"));
}

// The stored definitions carry no id column of the referenced table: a handler of the table's
// type answers it here.
TEST_F(SystemFieldsQueryTest, ReferenceInfoNeedsTableIdAndNameColumns) {
  // hasTable is the expected answer of GetReferenceTable, which needs the table alone. hasInfo is
  // that of GetReferenceInfo, which is true only when the table, id column and name column are all
  // there.
  struct Case {
    const char* what;
    std::map<std::u16string, std::u16string> columns;
    std::u16string idColumn;  // the handler's answer; empty: none
    bool hasTable;
    bool hasInfo;
  } cases[] = {
      {"all three", {{u"SF_REFERENCE_TABLE", u"PRIORITIES"}, {u"SF_REFERENCE_NAME_COLUMN", u"PR_NAME"}}, u"PR_ID", true,
       true},
      {"no id column", {{u"SF_REFERENCE_TABLE", u"PRIORITIES"}, {u"SF_REFERENCE_NAME_COLUMN", u"PR_NAME"}}, u"", true,
       false},
      {"no name column", {{u"SF_REFERENCE_TABLE", u"PRIORITIES"}}, u"PR_ID", true, false},
      {"no table", {{u"SF_REFERENCE_NAME_COLUMN", u"PR_NAME"}}, u"PR_ID", false, false},
      {"none", {}, u"", false, false},
  };
  std::u16string answer;
  CComPtr<sf_doubles::HandlerDouble> handler = kxtest::MakeFake<sf_doubles::HandlerDouble>();
  // The lambda holds answer by reference, so each case changes the handler's reply by assigning
  // the string, without registering again. An empty answer leaves value and code untouched, which
  // stands for a handler that has nothing to say.
  handler->preProperty = [&answer](std::u16string&, std::u16string& property, std::u16string& value, LONG& code) {
    if (property == u"SF_REFERENCE_ID_COLUMN" && !answer.empty()) {
      value = answer;
      code = 1001;
    }
    return S_OK;
  };
  Register(handler, {CBstr(u"BUG")});
  // The cases are taken by non-const reference because operator[] on columns, used in the checks
  // below, inserts an empty text for a column that is not there. That empty text is the expected
  // value.
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    section.rows = {Row(u"F", u"BUG", c.columns)};
    answer = c.idColumn;
    CComPtr<CSystemFields> fields = Build();
    ASSERT_TRUE(fields);
    // The text put in beforehand shows that the output is overwritten even when the answer is
    // false: without a table, "stale" must become empty.
    CBstr table(u"stale");
    EXPECT_EQ(fields->GetReferenceTable(u"F", table), c.hasTable);
    EXPECT_EQ(Text(table), c.columns[u"SF_REFERENCE_TABLE"]);
    CBstr infoTable, idColumn, nameColumn;
    // A false answer still fills in the parts that are known. With no name column, for example,
    // the table comes back as PRIORITIES and the id column as PR_ID, while the name column is
    // empty.
    EXPECT_EQ(fields->GetReferenceInfo(u"F", infoTable, idColumn, nameColumn), c.hasInfo);
    EXPECT_EQ(Text(infoTable), c.columns[u"SF_REFERENCE_TABLE"]);
    EXPECT_EQ(Text(idColumn), c.idColumn);
    EXPECT_EQ(Text(nameColumn), c.columns[u"SF_REFERENCE_NAME_COLUMN"]);
  }
}

// The column must be the subtype column of the very type its definition is filed under. TS_TYPE
// under TEST passes in either case of letters. A table that no type knows, an unknown field and an
// empty name all answer false without an error.
TEST_F(SystemFieldsQueryTest, SubtypeFieldIsTheSubtypeColumnOfTheTablesType) {
  section.rows = {Row(u"TS_TYPE", u"TEST"), Row(u"TS_NAME", u"TEST"), Row(u"BG_STATUS", u"BUG"),
                  Row(u"RN_SUBTYPE_ID", u"RUN"), Row(u"XX_TYPE", u"NO_SUCH_TABLE"),
                  // A definition filed under another table than the type whose subtype column it names.
                  Row(u"CY_SUBTYPE_ID", u"TEST")};
  CComPtr<CSystemFields> fields = Build();
  ASSERT_TRUE(fields);
  EXPECT_TRUE(fields->IsSubtypeField(u"TS_TYPE"));
  EXPECT_TRUE(fields->IsSubtypeField(u"ts_type"));
  EXPECT_TRUE(fields->IsSubtypeField(u"RN_SUBTYPE_ID"));
  EXPECT_FALSE(fields->IsSubtypeField(u"TS_NAME"));
  EXPECT_FALSE(fields->IsSubtypeField(u"BG_STATUS"));
  EXPECT_FALSE(fields->IsSubtypeField(u"XX_TYPE"));
  EXPECT_FALSE(fields->IsSubtypeField(u"CY_SUBTYPE_ID"));
  EXPECT_FALSE(fields->IsSubtypeField(u"UNKNOWN"));
  EXPECT_FALSE(fields->IsSubtypeField(u""));
}

}  // namespace
