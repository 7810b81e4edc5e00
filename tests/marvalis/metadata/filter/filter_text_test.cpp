// The filter text: the writer's text and request forms, the reader with its prefix markers, the
// saved form, cross and union filters, limits and the faults of malformed texts.
#include "filter_fixture.h"
#include "metadata/list_filter_marks.h"

namespace filter_test {
namespace {

// Feeds texts to a CBaseFilter, looks at the records, cross filters, union filters and limits it
// then holds, and writes them out again to compare the text. Read sets the table name before each
// reading, since the table decides how some columns are taken, and keeps the error description
// beside the result. The tests reuse one filter for several readings, so they also show that a
// reading replaces what the one before it left. Where a test needs an untouched filter it makes
// its own.
class FilterTextTest : public FilterTest {
 protected:
  HRESULT Read(const std::u16string& text, const char16_t* tableName = u"BUG") {
    filter.tableName = tableName;
    // The length is passed along with the characters, so the BSTR gets exactly the text's size,
    // zero included.
    const HRESULT hr = filter.ReadText(CBstr(text.c_str(), static_cast<int>(text.size())), nullptr, nullptr, *columns_);
    // A reading that succeeds, S_FALSE included, empties the error, so a check cannot match the
    // description of an earlier failure.
    error = FAILED(hr) ? sf_test::TakeErrorDescription() : std::u16string();
    return hr;
  }
  // Names come in the order of the filter's own map, not sorted here; that lets a test check the
  // map's ordering as well as its content.
  std::vector<std::u16string> Columns() const {
    std::vector<std::u16string> names;
    for (const auto& [column, record] : filter.records) names.push_back(kxtest::Text(column));
    return names;
  }

  CBaseFilter filter;
  std::u16string error;
};

const std::u16string kWorkedExample =
    u"[Filter]{\r\nTableName:BUG,\r\nColumnName:BG_STATUS,\r\nLogicalFilter:Open,\r\nVisualFilter:Open,\r\n"
    u"NO_CASE:\r\n}\r\n";

TEST_F(FilterTextTest, WriterForms) {
  // With no records to write, the marker stands alone, without braces.
  EXPECT_EQ(Write(filter), u"[Filter]");

  // The text read has no table name, visual condition or NO_CASE. The expected text has all three:
  // the table comes from the filter, the visual condition repeats the logical one, and NO_CASE
  // follows because the record is not case-sensitive.
  ASSERT_EQ(Read(u"[Filter]{\r\nColumnName:BG_STATUS,\r\nLogicalFilter:Open\r\n}\r\n"), S_OK);
  EXPECT_EQ(Write(filter), kWorkedExample);
  // Passing true asks for the request form, which differs here by leaving VisualFilter out.
  EXPECT_EQ(Write(filter, true),
            u"[Filter]{\r\nTableName:BUG,\r\nColumnName:BG_STATUS,\r\nLogicalFilter:Open,\r\nNO_CASE:\r\n}\r\n");
  // The request form carries no refresh marker of its own; the list maker adds it.
  EXPECT_TRUE(filter.forceRefresh);

  CBaseFilter sorted;
  // The index operator makes the record on first use, so the next line sets the direction on this
  // same record.
  sorted.records[CBstr(u"BG_PRIORITY")].sortPosition = 2;
  sorted.records[CBstr(u"BG_PRIORITY")].sortDirection = 1;
  sorted.records[CBstr(u"BG_SUMMARY")].caseSensitive = true;  // known, but nothing to write
  EXPECT_EQ(Write(sorted),
            u"[Filter]{\r\nTableName:BUG,\r\nColumnName:BG_PRIORITY,\r\nSortOrder:2,\r\nSortDirection:1,\r\n"
            u"NO_CASE:\r\n}\r\n");

  // A history filter names HISTORY as its table. The record is case-sensitive, so NO_CASE is left
  // out and VisualFilter becomes the last item, which takes no comma.
  CBaseFilter history;
  history.history = true;
  history.records[CBstr(u"BG_STATUS")].logical = u"Open";
  history.records[CBstr(u"BG_STATUS")].visual = u"Open";
  history.records[CBstr(u"BG_STATUS")].caseSensitive = true;
  EXPECT_EQ(Write(history),
            u"[Filter]{\r\nTableName:HISTORY,\r\nColumnName:BG_STATUS,\r\nLogicalFilter:Open,\r\nVisualFilter:Open\r\n}\r\n");
}

TEST_F(FilterTextTest, CrossUnionAndLimitsWrittenLastAndReadBack) {
  // The inner text holds braces and a colon of its own, so reading it back shows that they are not
  // taken for the syntax of the outer record.
  const std::u16string inner = u"[Filter]{ColumnName:BG_STATUS}0123456789";  // 40 characters
  ASSERT_EQ(inner.size(), 40u);
  filter.records[CBstr(u"BG_STATUS")].logical = u"Open";
  filter.records[CBstr(u"BG_STATUS")].visual = u"Open";
  filter.crossFilters[CBstr(u"BUG")].text = inner.c_str();
  filter.unionFilters[CBstr(u"REQ")] = u"[Filter]";
  filter.fetchLimit = u"100";
  filter.dataLimit = u"5";
  const std::u16string text = Write(filter);
  // The length goes before the text as eight hexadecimal digits between backslashes: 40 characters
  // are 2 * 16 + 8, hence 00000028.
  EXPECT_NE(text.find(u"IN_IDS:\\00000028\\" + inner), std::u16string::npos) << sf_test::Narrow(text);
  // Each limit has a record of its own, FETCH_LIMIT first, and nothing may follow them.
  const std::u16string tail = u"{\r\nFETCH_LIMIT:100\r\n}\r\n{\r\nLIMIT:5\r\n}\r\n";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  EXPECT_LT(text.find(u"FLT:[X]"), text.find(u"FLT:[U]"));

  ASSERT_EQ(Read(text), S_OK);
  // Looking up "bug" finds the entry written as BUG, so the keys compare without regard to case. A
  // miss would add an empty entry and fail the comparison.
  EXPECT_EQ(kxtest::Text(filter.crossFilters[CBstr(u"bug")].text), inner);
  EXPECT_EQ(filter.crossFilters[CBstr(u"BUG")].existsInIds, VARIANT_TRUE);
  EXPECT_EQ(kxtest::Text(filter.unionFilters[CBstr(u"REQ")]), u"[Filter]");
  EXPECT_EQ(kxtest::Text(filter.fetchLimit), u"100");
  EXPECT_EQ(kxtest::Text(filter.dataLimit), u"5");
  // Writing, reading and writing again must give the same text, which covers the items not checked
  // one by one above.
  EXPECT_EQ(Write(filter), text);
}

TEST_F(FilterTextTest, PrefixMarkersInAnyLetterCase) {
  for (const std::u16string marker : {u"[Filter]", u"[filter]", u"[FILTER]"}) {
    SCOPED_TRACE(sf_test::Narrow(marker));
    // Lines end in a bare line feed here and nothing follows the last brace; the reader takes this
    // as well as the writer's carriage return and line feed.
    ASSERT_EQ(Read(u"[force_refresh]" + marker +
                   u"{\nTableName:CROS_REF,\nColumnName:CR_REF_SUBTYPE,\nLogicalFilter:0,\nNO_CASE:\n}"),
              S_OK);
    ASSERT_EQ(Columns(), std::vector<std::u16string>{u"CR_REF_SUBTYPE"});
    // The condition is the text "0", which must be kept as a value and not taken for a missing
    // condition.
    EXPECT_EQ(kxtest::Text(filter.records[CBstr(u"CR_REF_SUBTYPE")].logical), u"0");
    // A search from the end limited to position 0 tests how the text begins. Whatever letter case
    // was read, the marker is written as "[Filter]" with the prefix kept before it.
    EXPECT_EQ(Write(filter).rfind(u"[force_refresh][Filter]{", 0), 0u);
    EXPECT_EQ(Write(filter, true).rfind(u"[force_refresh][Filter]{", 0), 0u);
  }
}

TEST_F(FilterTextTest, ColumnsComeBackInCaseInsensitiveOrderWithTheirTable) {
  ASSERT_EQ(Read(u"[Filter]{\r\nTableName:X,\r\nColumnName:BG_STATUS,\r\nLogicalFilter:Open,\r\nNO_CASE:\r\n}\r\n"
                 u"{\r\nTableName:X,\r\nColumnName:bg_priority,\r\nLogicalFilter:High,\r\nNO_CASE:\r\n}\r\n"
                 u"{\r\nTableName:X,\r\nColumnName:BG_DETECTION_DATE,\r\nSortOrder:1,\r\nNO_CASE:\r\n}\r\n"),
            S_OK);
  // Ignoring case, D, P and S decide the order. An ordinal comparison would put bg_priority last,
  // because a small b sorts after a capital B.
  EXPECT_EQ(Columns(), (std::vector<std::u16string>{u"BG_DETECTION_DATE", u"bg_priority", u"BG_STATUS"}));
  const std::u16string text = Write(filter);
  // The table named in the records is not kept: the writer puts the filter's own table, BUG, in
  // place of X.
  EXPECT_EQ(text.find(u"TableName:X"), std::u16string::npos);
  EXPECT_NE(text.find(u"TableName:BUG,\r\nColumnName:bg_priority,"), std::u16string::npos);
  EXPECT_LT(text.find(u"BG_DETECTION_DATE"), text.find(u"bg_priority"));
  EXPECT_LT(text.find(u"bg_priority"), text.find(u"BG_STATUS"));
}

TEST_F(FilterTextTest, CrossFilterExistsFlag) {
  struct Case {
    std::u16string exists;  // the item's text; "-" leaves it out
    VARIANT_BOOL read;
    const char16_t* written;
  };
  // Just the single letter n, in either case, turns the flag off. An empty item, a missing one and
  // even "no" read as true.
  for (const Case& c : std::vector<Case>{{u"", VARIANT_TRUE, u"Y"},
                                         {u"-", VARIANT_TRUE, u"Y"},
                                         {u"n", VARIANT_FALSE, u"N"},
                                         {u"N", VARIANT_FALSE, u"N"},
                                         {u"no", VARIANT_TRUE, u"Y"}}) {
    SCOPED_TRACE(sf_test::Narrow(c.exists));
    // An empty text still writes the item with nothing after its colon, which is a different input
    // from leaving the item out.
    const std::u16string item = c.exists == u"-" ? u"" : u"EXISTS_IN_IDS:" + c.exists + u",\r\n";
    ASSERT_EQ(Read(u"[Filter]{\r\nFLT:[x],\r\nTYPE:BUG,\r\n" + item + u"IN_IDS:abc\r\n}\r\n"), S_OK);
    ASSERT_EQ(filter.crossFilters.size(), 1u);
    EXPECT_EQ(filter.crossFilters[CBstr(u"BUG")].existsInIds, c.read);
    // The writer states the flag even when the text read left it out. The comma in the search
    // makes sure that one letter is the whole value.
    EXPECT_NE(Write(filter).find(std::u16string(u"EXISTS_IN_IDS:") + c.written + u","), std::u16string::npos);
  }
}

TEST_F(FilterTextTest, SavedFormConvertedAndWhatFollowsDropped) {
  // In the saved form one record holds several columns, told apart by the number in FieldN_. Here
  // Field0 and Field1 become two records, and the ordinary record after them is not read, so
  // BG_SUMMARY is missing from the result.
  ASSERT_EQ(Read(u"[Filter]{\r\nField0_ColumnName:BG_STATUS,\r\nField0_LogicalFilter:Open,\r\n"
                 u"Field1_ColumnName:BG_PRIORITY,\r\nField1_SortOrder:1\r\n}\r\n"
                 u"{\r\nColumnName:BG_SUMMARY,\r\nLogicalFilter:x\r\n}\r\n"),
            S_OK);
  EXPECT_EQ(Columns(), (std::vector<std::u16string>{u"BG_PRIORITY", u"BG_STATUS"}));
  EXPECT_EQ(kxtest::Text(filter.records[CBstr(u"BG_STATUS")].logical), u"Open");
  EXPECT_EQ(filter.records[CBstr(u"BG_PRIORITY")].sortPosition, 1);
  EXPECT_FALSE(filter.records[CBstr(u"BG_STATUS")].caseSensitive);
}

TEST_F(FilterTextTest, LogicalWithoutVisualIsStoredUnchecked) {
  // The quotes are taken off, and the empty visual condition is filled from the logical one. The
  // same quoted words given as a VisualFilter, on another column, are refused in the failure test
  // below.
  ASSERT_EQ(Read(u"[Filter]{\r\nColumnName:BG_STATUS,\r\nLogicalFilter:\"Open Fixed\",\r\nVisualFilter:\r\n}\r\n"), S_OK);
  EXPECT_EQ(kxtest::Text(filter.records[CBstr(u"BG_STATUS")].logical), u"Open Fixed");
  EXPECT_EQ(kxtest::Text(filter.records[CBstr(u"BG_STATUS")].visual), u"Open Fixed");
}

TEST_F(FilterTextTest, FailuresKeepTheRecordsReadBefore) {
  const std::u16string good =
      u"[Filter]{\r\nColumnName:BG_STATUS,\r\nLogicalFilter:Open\r\n}\r\n{\r\nColumnName:BG_PRIORITY,\r\nSortOrder:1\r\n}\r\n";
  // A record missing its ":" is no longer dropped quietly.
  EXPECT_EQ(Read(good + u"{\r\nColumnName BG_SUMMARY\r\n}\r\n"), kBadFormat);
  EXPECT_EQ(error, u"Bad filter format.");
  EXPECT_EQ(Columns(), (std::vector<std::u16string>{u"BG_PRIORITY", u"BG_STATUS"}));

  // A refused condition: its record keeps nothing.
  EXPECT_EQ(Read(good + u"{\r\nColumnName:BG_SUMMARY,\r\nVisualFilter:\"Open Fixed\"\r\n}\r\n"), kInvalidValue);
  // Just the start of the message is compared. It gives the field's label, Summary, first and the
  // column's name after it.
  EXPECT_EQ(error.rfind(u"Filter error in field < Summary > : In field BG_SUMMARY, the filter condition <Open Fixed>", 0),
            0u);
  EXPECT_EQ(Columns(), (std::vector<std::u16string>{u"BG_PRIORITY", u"BG_STATUS"}));

  // A column that cannot be filtered is refused even without a condition.
  EXPECT_EQ(Read(u"[Filter]{\r\nColumnName:BG_DESCRIPTION,\r\nSortOrder:1\r\n}\r\n"), kInvalidValue);
  EXPECT_EQ(error, u"Filter error in field < Description > : This Field can't be filtered");
}

TEST_F(FilterTextTest, BlankTextChangesNothing) {
  // The unknown marker before "[Filter]" is kept as a prefix; the last check finds it at the start
  // of the written text.
  ASSERT_EQ(Read(u"[abc][Filter]{\r\nColumnName:BG_STATUS,\r\nLogicalFilter:Open\r\n}\r\n"), S_OK);
  const std::u16string before = Write(filter);
  // S_FALSE is a success code that tells a caller nothing was read, and the filter keeps its
  // former content instead of being emptied.
  EXPECT_EQ(Read(u""), S_FALSE);
  EXPECT_EQ(Read(u"   "), S_FALSE);
  EXPECT_EQ(Write(filter), before);
  EXPECT_EQ(before.rfind(u"[abc][Filter]", 0), 0u);
}

TEST_F(FilterTextTest, CycleColumnOfTestInstancesBecomesCrossFilter) {
  const std::u16string text =
      u"[force_refresh][Filter]{\r\nColumnName:BG_STATUS,\r\nLogicalFilter:Open\r\n}\r\n"
      u"{\r\nColumnName:CY_CYCLE,\r\nLogicalFilter:\"Set 1\"\r\n}\r\n";
  // For this table, CY_CYCLE leaves the records and the whole text, prefix and BG_STATUS record
  // included, becomes the cross filter's text. BG_STATUS stays an ordinary record too.
  ASSERT_EQ(Read(text, u"testcycl"), S_OK);
  // The size is checked before the lookup, because the index operator would add a missing entry.
  ASSERT_EQ(filter.crossFilters.size(), 1u);
  // This refers into the map, which the second reading below empties, so it must not be used after
  // that.
  const CBaseFilter::CrossFilter& cross = filter.crossFilters[CBstr(u"TSTEST-TESTSET")];
  EXPECT_EQ(kxtest::Text(cross.text), text);
  EXPECT_EQ(cross.existsInIds, VARIANT_TRUE);
  EXPECT_EQ(Columns(), std::vector<std::u16string>{u"BG_STATUS"});

  // Another table keeps the column as a record.
  ASSERT_EQ(Read(text, u"BUG"), S_OK);
  EXPECT_TRUE(filter.crossFilters.empty());
  EXPECT_EQ(Columns(), (std::vector<std::u16string>{u"BG_STATUS", u"CY_CYCLE"}));
}

TEST_F(FilterTextTest, CaseSensitivitySurvivesTheWritersOwnForm) {
  // Neither record has NO_CASE. The one with a TableName, as the writer makes them, is taken as
  // case-sensitive; the one without is not.
  ASSERT_EQ(Read(u"[Filter]{\r\nTableName:BUG,\r\nColumnName:BG_STATUS,\r\nLogicalFilter:Open\r\n}\r\n"
                 u"{\r\nColumnName:BG_PRIORITY,\r\nLogicalFilter:High\r\n}\r\n"),
            S_OK);
  EXPECT_TRUE(filter.records[CBstr(u"BG_STATUS")].caseSensitive);
  EXPECT_FALSE(filter.records[CBstr(u"BG_PRIORITY")].caseSensitive);
  const std::u16string text = Write(filter);
  // The closing brace in the search shows that no NO_CASE follows the visual condition.
  EXPECT_NE(text.find(u"ColumnName:BG_STATUS,\r\nLogicalFilter:Open,\r\nVisualFilter:Open\r\n}"), std::u16string::npos);
  EXPECT_NE(text.find(u"VisualFilter:High,\r\nNO_CASE:\r\n}"), std::u16string::npos);
  CBaseFilter again;
  // The result is not looked at, since a failed reading would show in the text compared next.
  again.ReadText(CBstr(text.c_str()), nullptr, nullptr, *columns_);
  EXPECT_EQ(Write(again), text);
}

// A hierarchy filter finds its marker anywhere after "[Filter]" and takes out the marker alone;
// a factory still recognises a hierarchy text only by the marker right after "[Filter]".
TEST_F(FilterTextTest, HierarchyMarkerAnywhereAfterFilter) {
  const std::u16string record = u"{\r\nColumnName:BG_STATUS,\r\nLogicalFilter:Open\r\n}\r\n";
  const struct {
    std::u16string text;
    bool found;
    bool recognised;  // IsKeepHierarchyFilter
    std::u16string prefix;
  } cases[] = {
      {u"[Filter][Keep_Hierarchical]" + record, true, true, u""},
      {u"[Filter]" + record + u"[Keep_Hierarchical]", true, false, u""},
      {u"[Filter]" + record + u"[Keep_Hierarchical]" + record, true, false, u""},
      {u"[Keep_Hierarchical][Filter]" + record, false, false, u"[Keep_Hierarchical]"},
      {u"[Filter]" + record, false, false, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.text));
    // Starting from the opposite of the expected answer makes a reader that leaves the flag unset
    // fail the check.
    bool found = !c.found;
    CBaseFilter hierarchy;
    ASSERT_EQ(hierarchy.ReadText(CBstr(c.text.c_str()), u"[Keep_Hierarchical]", &found, *columns_), S_OK);
    EXPECT_EQ(found, c.found);
    // A marker standing before "[Filter]" is an ordinary prefix and does not count as found.
    EXPECT_EQ(kxtest::Text(hierarchy.prefix), c.prefix);
    // One record is right for each case, also where the text has two, because both name BG_STATUS
    // and share one entry.
    ASSERT_EQ(hierarchy.records.size(), 1u);
    EXPECT_EQ(kxtest::Text(hierarchy.records[CBstr(u"BG_STATUS")].logical), u"Open");
    EXPECT_EQ(IsKeepHierarchyFilter(CBstr(c.text.c_str())), c.recognised);
  }
  // The writer keeps the marker's one place.
  CBaseFilter hierarchy;
  bool found = false;
  ASSERT_EQ(hierarchy.ReadText(CBstr((u"[Filter]" + record + u"[Keep_Hierarchical]").c_str()), u"[Keep_Hierarchical]",
                               &found, *columns_),
            S_OK);
  // The marker was read from the end of the text but is written directly after "[Filter]".
  EXPECT_EQ(kxtest::Text(hierarchy.WriteText(false, u"[Keep_Hierarchical]", *columns_)).rfind(u"[Filter][Keep_Hierarchical]{", 0), 0u);
  // A plain filter looks for no marker: it stays in the text, where no record can be read, and
  // reading ends there as at any text that is no record.
  ASSERT_EQ(Read(u"[Filter]" + record + u"[Keep_Hierarchical]"), S_OK);
  EXPECT_EQ(Columns(), std::vector<std::u16string>{u"BG_STATUS"});
  // With the marker ahead of the first record, reading ends before any record. The result is still
  // S_OK, and the record from the reading before is gone.
  ASSERT_EQ(Read(u"[Filter][Keep_Hierarchical]" + record), S_OK);
  EXPECT_TRUE(Columns().empty());
  EXPECT_EQ(Write(filter), u"[Filter]");
}

}  // namespace
}  // namespace filter_test
