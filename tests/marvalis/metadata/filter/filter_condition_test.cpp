// Filter conditions: the tokenizer and checker through a column record over the fixture's columns,
// the date conversions, QuoteIfNeeded and the filter-text test.
#include <string>
#include <vector>

#include "filter_fixture.h"
#include "metadata/filter/value_converters.h"
#include "metadata/list_filter_marks.h"

namespace filter_test {
namespace {

// Builds the refusal for two conditions that stand side by side without an operator. The column
// goes in by its field name, unlike the prefixes below, which use the label. The pair is the
// tokens joined with one blank, so it can differ from the typed text: "^Root\A^x" is reported as
// "^Root\A^ x".
std::u16string Spaces(const std::u16string& column, const std::u16string& pair) {
  return u"In field " + column + u", the filter condition <" + pair +
         u"> contains spaces. You must enclose the text in quotes, or create a logical expression using AND or "
         u"OR.\n\nDetails:\n Tarnwell cannot interpret a filter condition that contains spaces. To resolve this "
         u"error, you can:\n1.Enclose the filter condition in quotes.\n   For example: To search for the text west "
         u"or north west\n   you must type:west OR \"north west\"\n2.Separate individual words in the filter "
         u"condition with logical operators such as AND or OR.";
}

// The words in angle brackets are part of the expected text as they stand: the comparison is
// exact, so neither the column nor the condition is filled in here.
const std::u16string kPathAttribute =
    u"In field < FieldName >, invalid filter path attribute in condition <FilterCondition>.\n\nDetails:\n"
    u"Path attribute should be added after the closing caret of the path.\n"
    u"Valid attributes are:\"[+]\" for Non Recursive filter, \"[-]\" for Recursive filter";

// The prefixes name a column by its label, so BG_STATUS appears as Status. The closing blank
// belongs to the prefix, since the tests append the message text directly.
const std::u16string kStatus = u"Filter error in field < Status > : ";
const std::u16string kSummary = u"Filter error in field < Summary > : ";
const std::u16string kDate = u"Filter error in field < Detected on Date > : ";
const std::u16string kSubject = u"Filter error in field < Subject > : ";

// Set and Convert leave their results in logical, converted and error, and the next call
// overwrites them. A test therefore has to check these members before it calls the helper again.
class FilterConditionTest : public FilterTest {
 protected:
  // Runs one condition through the column's record in the filter. The record stays between calls,
  // so a second Set on the same column meets the former condition; RefusalKeepsTheFormerCondition
  // depends on that. The logical text is read after a refusal too and then shows what the record
  // still holds.
  HRESULT Set(const std::u16string& column, const std::u16string& text, bool validate = true) {
    CBaseFilter::CFilterRec& record = filter.records[CBstr(column.c_str())];
    const HRESULT hr = record.SetCondition(CBstr(text.c_str(), static_cast<int>(text.size())), CBstr(column.c_str()),
                                           *columns_, validate);
    logical = kxtest::Text(record.logical);
    // Success empties the member, so a message from an earlier refusal can't be mistaken for one
    // of this call.
    error = FAILED(hr) ? sf_test::TakeErrorDescription() : std::u16string();
    return hr;
  }
  // Converts a condition without touching any record. An empty column name stands for a conversion
  // that belongs to no column, and allow is handed on to decide about words such as [ThisWeek]
  // after an equals sign.
  HRESULT Convert(LONG type, const std::u16string& column, const IFilterValueConverter& converter, bool allow,
                  const std::u16string& text) {
    BSTR out = nullptr;
    const HRESULT hr = CBaseFilter::ConvertDateCondition(type, CBstr(column.c_str()), converter, allow,
                                                         CBstr(text.c_str()), &out, *columns_);
    // A null result reads as empty text. The copy has to be taken before the string is freed;
    // SysFreeString accepts null, so a refused conversion needs no branch of its own.
    converted = out ? std::u16string(out) : std::u16string();
    SysFreeString(out);
    error = FAILED(hr) ? sf_test::TakeErrorDescription() : std::u16string();
    return hr;
  }

  CBaseFilter filter;
  std::u16string logical, converted, error;
};

// Each row gives a column, a typed condition and the expected result code, followed by the stored
// text or the refusal. Because the comparison is exact, a changed blank in a message fails the
// row.
TEST_F(FilterConditionTest, ConditionsAcceptedOrRefusedWithTheirMessage) {
  struct Case {
    const char16_t* column;
    std::u16string text;
    HRESULT result;
    std::u16string expected;  // the logical text, or the full error message ("" for any message)
  };
  // Some rows show more than their own result. "Not(Open  OR Fixed)" becomes "Not (Open OR
  // Fixed)": blank runs shrink and the parenthesis is set off. "> 5 OR ab*" is refused as "> ab*",
  // because the relation carries over the OR to a value without one. "= ab*" passes, so the star
  // is refused after > but not after =.
  const std::vector<Case> cases = {
      // The language on a list column.
      {u"BG_STATUS", u"Open   OR  Fixed", S_OK, u"Open OR Fixed"},
      {u"BG_STATUS", u"Open Fixed", kInvalidValue, kStatus + Spaces(u"BG_STATUS", u"Open Fixed")},
      {u"BG_STATUS", u"OR Open", kInvalidValue, kStatus + u"OR can't come at the start of the filter sentence"},
      {u"BG_STATUS", u"Open OR", kInvalidValue, kStatus + u"The Filter : Open OR , is ended by a Binary Relation"},
      {u"BG_STATUS", u"> = 5", kInvalidValue,
       kStatus + u"= was found after >. These operation cannot follow each other"},
      {u"BG_STATUS", u"> Not 5", kInvalidValue,
       kStatus + u"Not was found after >. These operation cannot follow each other"},
      {u"BG_STATUS", u"()", kInvalidValue, kStatus + u"Empty parenthesis are not allowed in the filter "},
      {u"BG_STATUS", u")", kInvalidValue, kStatus + u"Incorrect use of braces in the filter"},
      {u"BG_STATUS", u"(Open", kInvalidValue, kStatus + u"Incorrect use of braces in the filter"},
      {u"BG_STATUS", u"Open)", kInvalidValue, kStatus + u"Incorrect use of braces in the filter"},
      {u"BG_STATUS", u"\"Open", kInvalidValue, kStatus + u"Missing quote character"},
      {u"BG_STATUS", u"'Open", kInvalidValue, kStatus + u"Missing apostrophe character"},
      {u"BG_STATUS", u"(\"Open)", kInvalidValue, kStatus + u"Missing quote character"},
      {u"BG_STATUS", u"(Open OR Fixed) AND Not New", S_OK, u"(Open OR Fixed) AND Not New"},
      {u"BG_STATUS", u"Not(Open  OR Fixed)", S_OK, u"Not (Open OR Fixed)"},
      {u"BG_STATUS", u"(Open OR Fixed) New", kInvalidValue,
       kStatus + Spaces(u"BG_STATUS", u"(Open OR Fixed) New")},
      {u"BG_STATUS", u"= (Open)", kInvalidValue,
       kStatus + u"A phrase enclosed in parentheses was found before = relation. This kind of relation requires a "
                 u"value."},
      {u"BG_STATUS", u"(Open OR)", kInvalidValue, kStatus + u"The Filter : Open OR , is ended by a Binary Relation"},
      {u"BG_STATUS", u"\"north west\" OR ''", S_OK, u"\"north west\" OR ''"},
      {u"BG_STATUS", u"LIKE Op*", S_OK, u"LIKE  Op*"},
      // Text column: the star and the quotes.
      {u"BG_SUMMARY", u"> ab*", kInvalidValue, kSummary + u"Invalid Value in Filter - > ab* "},
      {u"BG_SUMMARY", u"= ab*", S_OK, u"= ab*"},
      {u"BG_SUMMARY", u"> 5 OR ab*", kInvalidValue, kSummary + u"Invalid Value in Filter - > ab* "},
      {u"BG_SUMMARY", u"O'Neil", kInvalidValue,
       kSummary + u"< O'Neil > Contains an apostrophe but is not enclosed in quotes. It should be written as - < "
                  u"\"O'Neil\" > "},
      {u"BG_SUMMARY", u"say\"x", kInvalidValue,
       kSummary + u"< say\"x > contains quotes but is not enclosed in quotes. It should be written as - < "
                  u"\"say\\\"x\" > "},
      {u"BG_SUMMARY", u"\"O'Neil\"", S_OK, u"\"O'Neil\""},
      // Date words, only in brackets.
      {u"BG_DETECTION_DATE", u"[today]", S_OK, u"[Today]"},
      {u"BG_DETECTION_DATE", u"> [today]", S_OK, u"> [Today]"},
      {u"BG_DETECTION_DATE", u"[thisweek] OR [NEXTYEAR]", S_OK, u"[ThisWeek] OR [NextYear]"},
      {u"BG_DETECTION_DATE", u"> [ThisWeek]", kInvalidValue,
       kDate + u"special date character cannot follow unary relation"},
      {u"BG_DETECTION_DATE", u"= [ThisWeek]", kInvalidValue,
       kDate + u"special date character cannot follow unary relation"},
      {u"BG_DETECTION_DATE", u"3/5/2024", S_OK, u"2024-3-5"},
      // Tree paths.
      {u"BG_SUBJECT", u"^Root\\A^[+]", S_OK, u"^Root\\A^[+]"},
      {u"BG_SUBJECT", u"^Root\\A^[-] OR ^Root\\B^", S_OK, u"^Root\\A^[-] OR ^Root\\B^"},
      {u"BG_SUBJECT", u"^Root\\A^[x]", kInvalidPathAttr, kSubject + kPathAttribute},
      {u"BG_SUBJECT", u"^Root\\A^x", kInvalidValue, kSubject + Spaces(u"BG_SUBJECT", u"^Root\\A^ x")},
      {u"BG_SUBJECT", u"^Root\\A", kInvalidValue, kSubject + u"Missing '^' character"},
      {u"BG_SUBJECT", u"Root^A", kInvalidValue, kSubject + u"Missing '^' character"},
      // User groups.
      {u"BG_RESPONSIBLE", u"[ QA ]", S_OK, u"[QA]"},
      {u"BG_RESPONSIBLE", u"= [ QA ] OR bob", S_OK, u"= [QA] OR bob"},
      {u"BG_RESPONSIBLE", u"[qa] OR [CurrentUser]", S_OK, u"[QA] OR [CurrentUser]"},
      {u"BG_RESPONSIBLE", u"[Nobody]", kGroupNotFound, u"The specified user group does not exist."},
      // Conversions.
      {u"BG_ESTIMATED_FIX_TIME", u"> 12a", kNotVerified, u""},
      {u"BG_ESTIMATED_FIX_TIME", u"> 12 AND < 20", S_OK, u"> 12 AND < 20"},
      {u"LN_ENTITY_TYPE", u"= Defect", S_OK, u"= BUG"},
      // Columns that cannot be filtered.
      {u"BG_DESCRIPTION", u"Open", kInvalidValue, u"Filter error in field < Description > : This Field can't be filtered"},
      {u"BG_DESCRIPTION", u"", kInvalidValue, u"Filter error in field < Description > : This Field can't be filtered"},
      {u"", u"Open", kInvalidValue, u"Filter error in field <  > : This Field can't be filtered"},
      // The empty condition clears.
      {u"BG_STATUS", u"", S_OK, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(sf_test::Narrow(std::u16string(c.column) + u": " + c.text));
    // Each row starts without records, so it can't depend on the condition or error prefix that a
    // former row left, and rows can be added or moved freely.
    filter.records.clear();
    EXPECT_EQ(Set(c.column, c.text), c.result);
    // The branch follows the expected code, not the returned one, so a wrong result still has its
    // text compared and the failure shows both. A refusal with an empty expected text, such as ">
    // 12a", is checked by its code alone.
    if (SUCCEEDED(c.result)) {
      EXPECT_EQ(logical, c.expected);
    } else if (!c.expected.empty()) {
      EXPECT_EQ(error, c.expected);
    }
  }
}

// With validate off, missing or misplaced operators pass and tokens are joined with one blank. A
// parenthesized part counts as one token, so "(a  b)" keeps its two inner blanks.
TEST_F(FilterConditionTest, WithoutValidationTokensAreOnlyJoined) {
  EXPECT_EQ(Set(u"BG_STATUS", u"Open   Fixed", false), S_OK);
  EXPECT_EQ(logical, u"Open Fixed");
  EXPECT_EQ(Set(u"BG_STATUS", u"OR >  = (a  b)", false), S_OK);
  EXPECT_EQ(logical, u"OR > = (a  b)");
  // An unclosed parenthesis is refused even without validation, because the text can't be split
  // into tokens.
  EXPECT_EQ(Set(u"BG_STATUS", u"(a", false), kInvalidValue);
}

// A refused condition must leave both forms of the former one in place while the error prefix is
// still filled in. The second Set works on the same record as the first.
TEST_F(FilterConditionTest, RefusalKeepsTheFormerCondition) {
  ASSERT_EQ(Set(u"BG_STATUS", u"Open"), S_OK);
  ASSERT_EQ(Set(u"BG_STATUS", u"Open Fixed"), kInvalidValue);
  const CBaseFilter::CFilterRec& record = filter.records[CBstr(u"BG_STATUS")];
  EXPECT_EQ(kxtest::Text(record.visual), u"Open");
  EXPECT_EQ(kxtest::Text(record.logical), u"Open");
  EXPECT_EQ(kxtest::Text(record.errorPrefix), kStatus);
}

// The limit is 64 levels. At 65 the braces still balance, yet the refusal is the one used for
// unbalanced braces. The depth of 10000 shows that input far beyond the limit ends in the same
// result, with or without validation.
TEST_F(FilterConditionTest, NestingIsBounded) {
  // Wraps one value in balanced parentheses: a depth of 2 gives "((Open))".
  auto nested = [](int depth) {
    return std::u16string(static_cast<size_t>(depth), u'(') + u"Open" + std::u16string(static_cast<size_t>(depth), u')');
  };
  EXPECT_EQ(Set(u"BG_STATUS", nested(64)), S_OK);
  EXPECT_EQ(logical, nested(64));
  EXPECT_EQ(Set(u"BG_STATUS", nested(65)), kInvalidValue);
  EXPECT_EQ(error, kStatus + u"Incorrect use of braces in the filter");
  EXPECT_EQ(Set(u"BG_STATUS", nested(10000)), kInvalidValue);
  EXPECT_EQ(error, kStatus + u"Incorrect use of braces in the filter");
  EXPECT_EQ(Set(u"BG_STATUS", nested(10000), false), kInvalidValue);
}

// Visual dates are read month first, so 3/5/2024 is the fifth of March. The column decides the
// logical form: BG_DETECTION_DATE gives 2024-3-5, while no column or BG_USER_01 gives the padded
// 2024-03-05.
TEST_F(FilterConditionTest, DateConversions) {
  EXPECT_EQ(Convert(KxOLE_DATE, u"BG_DETECTION_DATE", VisualToLogicalDateConverter(), false, u"3/5/2024"), S_OK);
  EXPECT_EQ(converted, u"2024-3-5");
  EXPECT_EQ(Convert(KxOLE_DATE, u"", VisualToLogicalDateConverter(), false, u"3/5/2024"), S_OK);
  EXPECT_EQ(converted, u"2024-03-05");
  EXPECT_EQ(Convert(KxOLE_DATE, u"BG_USER_01", VisualToLogicalDateConverter(), false, u"3/5/2024"), S_OK);
  EXPECT_EQ(converted, u"2024-03-05");
  // Just the date operand is rewritten; the relation, the operator and the bracketed word pass
  // through unchanged.
  EXPECT_EQ(Convert(KxOLE_DATE, u"", VisualToLogicalDateConverter(), false, u"> 3/5/2024 AND [Today]"), S_OK);
  EXPECT_EQ(converted, u"> 2024-03-05 AND [Today]");
  // The way back accepts a month and day without leading zeros and writes them without zeros too.
  EXPECT_EQ(Convert(KxOLE_DATE, u"", LogicalToVisualDateConverter(), false, u"2024-3-5"), S_OK);
  EXPECT_EQ(converted, u"3/5/2024");
  // Text that is no date is refused in both directions instead of being passed through.
  EXPECT_EQ(Convert(KxOLE_DATE, u"", VisualToLogicalDateConverter(), false, u"xyz"), kInvalidValue);
  EXPECT_EQ(Convert(KxOLE_DATE, u"", LogicalToVisualDateConverter(), false, u"xyz"), kInvalidValue);
  EXPECT_EQ(Convert(KxOLE_DATETIME, u"", LogicalToVisualDateTimeConverter(), false, u"xyz"), kInvalidValue);

  // The flag admits a bracketed week after an equals sign. With it off the same text is refused,
  // and after > it is refused even with the flag on.
  EXPECT_EQ(Convert(KxOLE_DATE, u"", VisualToLogicalDateConverter(), true, u"= [ThisWeek]"), S_OK);
  EXPECT_EQ(converted, u"= [ThisWeek]");
  EXPECT_EQ(Convert(KxOLE_DATE, u"", VisualToLogicalDateConverter(), false, u"= [ThisWeek]"), kInvalidValue);
  EXPECT_EQ(Convert(KxOLE_DATE, u"", VisualToLogicalDateConverter(), true, u"> [ThisWeek]"), kInvalidValue);

  // A date with a time contains a blank, so the condition is quoted, and the quotes stay around
  // the converted value.
  EXPECT_EQ(Convert(KxOLE_DATETIME, u"", VisualToLogicalDateTimeConverter(), false, u"\"3/5/2024 10:20:30\""), S_OK);
  EXPECT_EQ(converted, u"\"2024-03-05 10:20:30\"");
  // A date without a time stays a plain date, even through the date-time converter.
  EXPECT_EQ(Convert(KxOLE_DATETIME, u"", VisualToLogicalDateTimeConverter(), false, u"3/5/2024"), S_OK);
  EXPECT_EQ(converted, u"2024-03-05");
  // A typed midnight is kept and completed to seconds, so "3/5/2024 00:00" stays distinct from the
  // bare date above.
  EXPECT_EQ(Convert(KxOLE_DATETIME, u"", VisualToLogicalDateTimeConverter(), false, u"\"3/5/2024 00:00\""), S_OK);
  EXPECT_EQ(converted, u"\"2024-03-05 00:00:00\"");
  EXPECT_EQ(Convert(KxOLE_DATETIME, u"", LogicalToVisualDateTimeConverter(), false, u"\"2024-3-5 10:20:30\""), S_OK);
  // Just the year is checked here, which leaves the rest of the visual date-time form open; a
  // failure prints the whole text.
  EXPECT_NE(converted.find(u"2024"), std::u16string::npos) << sf_test::Narrow(converted);
}

// A blank, backslash, quote, equals sign, apostrophe or less-than sign brings on the quotes.
// Inside them a backslash and a quote get a backslash in front, while an apostrophe stays as it
// is. An empty value stays empty and doesn't become a pair of quotes.
TEST(FilterTextHelpers, QuoteIfNeeded) {
  const std::vector<std::pair<std::u16string, std::u16string>> cases = {
      {u"a b", u"\"a b\""},         {u"a\\b", u"\"a\\\\b\""}, {u"say \"x\"", u"\"say \\\"x\\\"\""},
      {u"a=b", u"\"a=b\""},         {u"Open", u"Open"},       {u"O'Neil", u"\"O'Neil\""},
      {u"<5", u"\"<5\""},           {u"", u""},
  };
  for (const auto& [value, quoted] : cases) {
    EXPECT_EQ(kxtest::Text(CBaseFilter::QuoteIfNeeded(CBstr(value.c_str()))), quoted) << sf_test::Narrow(value);
  }
}

// The marker counts wherever it stands and in any letter case, but it needs its closing bracket. A
// default-made string is simply no filter text.
TEST(FilterTextHelpers, IsFilterText) {
  EXPECT_TRUE(IsFilterText(CBstr(u"x[FILTER]y")));
  EXPECT_TRUE(IsFilterText(CBstr(u"[Filter]")));
  EXPECT_FALSE(IsFilterText(CBstr(u"[empty]")));
  EXPECT_FALSE(IsFilterText(CBstr(u"[Filter")));
  EXPECT_FALSE(IsFilterText(CBstr()));
  // The result is a zero-based offset: "[force_refresh]" has 15 characters, so the marker behind
  // it starts at 15.
  EXPECT_EQ(FindFilterMarker(CBstr(u"[force_refresh][fIlTeR]{")), 15);
}

}  // namespace
}  // namespace filter_test
