// The recordset over the rows of a select: the cursor, the field values, the columns, Clone and
// Refresh.
#include "query_fixture.h"

#include <functional>

#include "support/error_codes.h"
#include "support/error_text.h"

namespace querytest {
namespace {

// The one code for a missing column name, a column number out of range and a field read when the
// cursor stands past the last row; the error description tells the cases apart only in part, so
// the tests check it where it matters.
const HRESULT kColumnNotFound = KX_HR(0x800404D8);

class RecordsetTest : public QueryTest {
 protected:
  // The recordset of a select answered with these columns and rows.
  CComPtr<IRecordset> Select(const std::vector<std::u16string>& columns,
                             const std::vector<std::vector<std::u16string>>& rows) {
    // The answer is queued before the command runs, so that the query finds it waiting.
    Server().Enqueue("RunQuery", RunQueryAnswer(0, Structure(columns), Rows(rows)));
    CComPtr<ICommand2> command = CommandWith(u"SELECT * FROM BUG");
    CComPtr<IDispatch> made;
    EXPECT_EQ(command->Execute(&made), S_OK);
    CComPtr<IRecordset> recordset = AsRecordset(made);
    // An ASSERT would not compile in a function that returns a value, so a failure is only
    // recorded here and the test goes on with a null recordset.
    EXPECT_NE(recordset, nullptr);
    return recordset;
  }

  // The second row's summary is empty on purpose: the field tests rely on it to see how an empty
  // value reads.
  CComPtr<IRecordset> ThreeRows() {
    return Select({u"BG_BUG_ID", u"BG_SUMMARY"}, {{u"1", u"one"}, {u"2", u""}, {u"3", u"three"}});
  }

  // Gives {BOR, EOR}. The flags are compared with VARIANT_FALSE because VARIANT_TRUE is -1 and not
  // 1.
  static std::pair<bool, bool> Ends(IRecordset* recordset) {
    VARIANT_BOOL bor = VARIANT_FALSE;
    VARIANT_BOOL eor = VARIANT_FALSE;
    EXPECT_EQ(recordset->get_BOR(&bor), S_OK);
    EXPECT_EQ(recordset->get_EOR(&eor), S_OK);
    return {bor != VARIANT_FALSE, eor != VARIANT_FALSE};
  }

  static LONG PositionOf(IRecordset* recordset) {
    // No test expects -2, so a getter that succeeds without writing the position shows up as a
    // mismatch.
    LONG position = -2;
    EXPECT_EQ(recordset->get_Position(&position), S_OK);
    return position;
  }

  // Folds the outcome of a read into one text. S_FALSE with an empty variant becomes "<empty>";
  // any other result but S_OK, including S_FALSE with a value, becomes "<failed>". The error
  // description is not taken here, so a test that wants it calls get_FieldValue itself.
  static std::u16string Field(IRecordset* recordset, const _variant_t& key) {
    _variant_t value;
    const HRESULT hr = recordset->get_FieldValue(key, &value);
    if (hr == S_FALSE && value.vt == VT_EMPTY) return u"<empty>";
    if (hr != S_OK) return u"<failed>";
    return kxtest::VariantText(value);
  }
};

TEST_F(RecordsetTest, EndsOfEmptyAndOneRowSets) {
  CComPtr<IRecordset> empty = Select({u"A"}, {});
  EXPECT_EQ(Ends(empty), std::make_pair(true, true));
  CComPtr<IRecordset> one = Select({u"A"}, {{u"x"}});
  // BOR is true while the cursor stands on row 0, but EOR is true only once it has passed the last
  // row. A single row therefore gives (true, false) first and (false, true) after Next.
  EXPECT_EQ(Ends(one), std::make_pair(true, false));
  ASSERT_EQ(one->Next(), S_OK);
  EXPECT_EQ(Ends(one), std::make_pair(false, true));
  // Next past the end still succeeds and leaves the cursor at 1, the row count.
  ASSERT_EQ(one->Next(), S_OK);
  EXPECT_EQ(PositionOf(one), 1);
}

TEST_F(RecordsetTest, TheCursorMovesWithinTheRows) {
  CComPtr<IRecordset> recordset = ThreeRows();
  LONG count = 0;
  ASSERT_EQ(recordset->get_RecordCount(&count), S_OK);
  EXPECT_EQ(count, 3);
  struct Step {
    std::function<HRESULT(IRecordset*)> move;
    LONG position;
  };
  // The steps run in order on one recordset, so each expected position depends on the one before.
  // With three rows, Prev stops at 0 and Next stops at 3, one past the last row. put_Position
  // takes 0 to 2 only: 3 and -1 return S_OK but leave the cursor at 2.
  const Step steps[] = {
      {[](IRecordset* r) { return r->Next(); }, 1},
      {[](IRecordset* r) { return r->Prev(); }, 0},
      {[](IRecordset* r) { return r->Prev(); }, 0},
      {[](IRecordset* r) { return r->Last(); }, 2},
      {[](IRecordset* r) { return r->Next(); }, 3},
      {[](IRecordset* r) { return r->Next(); }, 3},
      {[](IRecordset* r) { return r->put_Position(0); }, 0},
      {[](IRecordset* r) { return r->put_Position(2); }, 2},
      {[](IRecordset* r) { return r->put_Position(3); }, 2},
      {[](IRecordset* r) { return r->put_Position(-1); }, 2},
      {[](IRecordset* r) { return r->First(); }, 0},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    // A failed move ends the test, since the later steps would start from the wrong row.
    ASSERT_EQ(steps[i].move(recordset), S_OK) << i;
    EXPECT_EQ(PositionOf(recordset), steps[i].position) << i;
  }
}

TEST_F(RecordsetTest, FieldValuesByNameAndPosition) {
  CComPtr<IRecordset> recordset = ThreeRows();
  // Column names are matched without regard to case.
  EXPECT_EQ(Field(recordset, _variant_t(u"bg_summary")), u"one");
  // Column numbers count from 0. A number or name that matches no column gives S_FALSE and an
  // empty value here, whereas the getters for a column's name, size and type fail.
  EXPECT_EQ(Field(recordset, _variant_t(static_cast<LONG>(0))), u"1");
  EXPECT_EQ(Field(recordset, _variant_t(static_cast<LONG>(2))), u"<empty>");  // ColCount
  EXPECT_EQ(Field(recordset, _variant_t(static_cast<LONG>(-1))), u"<empty>");
  EXPECT_EQ(Field(recordset, _variant_t(u"NOPE")), u"<empty>");
  ASSERT_EQ(recordset->Next(), S_OK);
  EXPECT_EQ(Field(recordset, _variant_t(u"BG_SUMMARY")), u"<empty>");  // an empty value
  ASSERT_EQ(recordset->Last(), S_OK);
  EXPECT_EQ(Field(recordset, _variant_t(u"BG_SUMMARY")), u"three");
  // One step past the last row leaves no current row. Even a column that exists then fails, and
  // the description speaks of the column and not of the rows.
  ASSERT_EQ(recordset->Next(), S_OK);
  _variant_t value;
  EXPECT_EQ(recordset->get_FieldValue(_variant_t(u"BG_SUMMARY"), &value), kColumnNotFound);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Column is not found.");
}

TEST_F(RecordsetTest, ColumnsByIndexAndName) {
  // "A" and "a" are the same name to a lookup that ignores case. The last of them wins: the index
  // of "A" is 2, and the field "a" reads "3" from that column.
  CComPtr<IRecordset> recordset = Select({u"A", u"B", u"a"}, {{u"1", u"2", u"3"}});
  LONG value = 0;
  ASSERT_EQ(recordset->get_ColCount(&value), S_OK);
  EXPECT_EQ(value, 3);
  ASSERT_EQ(recordset->get_ColIndex(Bstr(u"A"), &value), S_OK);
  EXPECT_EQ(value, 2);
  ASSERT_EQ(recordset->get_ColType(1, &value), S_OK);
  EXPECT_EQ(value, 4);
  ASSERT_EQ(recordset->get_ColSize(1, &value), S_OK);
  EXPECT_EQ(value, 20);
  OutBstr name;
  ASSERT_EQ(recordset->get_ColName(0, &name), S_OK);
  EXPECT_EQ(name.Text(), u"A");
  // Three columns have the numbers 0 to 2, so 3 is the first one out of range. The name held "A"
  // before the call and must read empty after it.
  EXPECT_EQ(recordset->get_ColName(3, &name), kColumnNotFound);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Column number is out of range.");
  EXPECT_EQ(name.Text(), u"");
  // A failed size getter writes -1, which replaces the 20 left by the earlier call.
  EXPECT_EQ(recordset->get_ColSize(-1, &value), kColumnNotFound);
  EXPECT_EQ(value, -1);
  EXPECT_EQ(recordset->get_ColType(-1, &value), kColumnNotFound);
  EXPECT_EQ(recordset->get_ColIndex(Bstr(u"C"), &value), kColumnNotFound);
  // The description belongs to the latest failure, the lookup by name. The number checks above use
  // a different text.
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Column is not found.");
  EXPECT_EQ(Field(recordset, _variant_t(u"a")), u"3");
}

TEST_F(RecordsetTest, APutChangesTheRowReadBack) {
  CComPtr<IRecordset> recordset = ThreeRows();
  ASSERT_EQ(recordset->put_FieldValue(_variant_t(u"BG_SUMMARY"), _variant_t(static_cast<LONG>(77))), S_OK);
  EXPECT_EQ(Field(recordset, _variant_t(u"BG_SUMMARY")), u"77");
  // A put to an unknown column succeeds and changes nothing, so a caller gets no sign of a
  // misspelt name.
  ASSERT_EQ(recordset->put_FieldValue(_variant_t(u"NOPE"), _variant_t(u"x")), S_OK);
  // Leaving the row and coming back shows that the change is kept in the row itself and not just
  // for as long as the cursor stays.
  ASSERT_EQ(recordset->Next(), S_OK);
  ASSERT_EQ(recordset->First(), S_OK);
  EXPECT_EQ(Field(recordset, _variant_t(u"BG_SUMMARY")), u"77");
  EXPECT_EQ(Field(recordset, _variant_t(u"BG_BUG_ID")), u"1");
  // The puts, moves and reads are all served from the rows already held; the only request is the
  // one for the select.
  EXPECT_EQ(Server().CallCount("RunQuery"), 1u);
}

TEST_F(RecordsetTest, CloneAndRefresh) {
  CComPtr<IRecordset> recordset = ThreeRows();
  ASSERT_EQ(recordset->put_CacheSize(5), S_OK);
  // The source is moved to row 2 so that a clone which copied the cursor would be noticed. The
  // clone starts at row 0 but does take over the cache size.
  ASSERT_EQ(recordset->Last(), S_OK);
  CComPtr<IDispatch> made;
  ASSERT_EQ(recordset->Clone(&made), S_OK);
  CComPtr<IRecordset> clone = AsRecordset(made);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(PositionOf(clone), 0);
  EXPECT_EQ(Field(clone, _variant_t(u"BG_SUMMARY")), u"one");
  LONG value = 0;
  ASSERT_EQ(clone->get_CacheSize(&value), S_OK);
  EXPECT_EQ(value, 5);
  ASSERT_EQ(clone->get_RecordCount(&value), S_OK);
  EXPECT_EQ(value, 3);

  // With 1 or 2 as the first argument Refresh succeeds without asking the server. No further
  // answer is queued at this point; only 0 runs the statement again.
  ASSERT_EQ(recordset->Refresh(1, 0, 0), S_OK);
  ASSERT_EQ(recordset->Refresh(2, 0, 0), S_OK);
  EXPECT_EQ(Server().CallCount("RunQuery"), 1u);
  Server().Enqueue("RunQuery", RunQueryAnswer(0, Structure({u"BG_BUG_ID"}), Rows({{u"9"}})));
  ASSERT_EQ(recordset->Refresh(0, 0, 0), S_OK);
  EXPECT_EQ(SentSql(), (std::vector<std::string>{"SELECT * FROM BUG", "SELECT * FROM BUG"}));
  // The cursor was on row 2 and the new result has a single row, so reading "9" also shows that
  // Refresh puts the cursor back on the first row. The clone keeps the former rows.
  EXPECT_EQ(Field(recordset, _variant_t(u"BG_BUG_ID")), u"9");
  EXPECT_EQ(Field(clone, _variant_t(u"BG_BUG_ID")), u"1");
}

TEST_F(RecordsetTest, AMalformedRowKeepsTheResultsAsTheyWere) {
  CComPtr<IRecordset> recordset = ThreeRows();
  // The columns are well formed and only the row's quoted value is left open. If Refresh replaced
  // the columns before it had read the rows, BG_BUG_ID could no longer be found below.
  Server().Enqueue("RunQuery", RunQueryAnswer(0, Structure({u"X"}), u"{\r\n0:\"unterminated"));
  EXPECT_EQ(recordset->Refresh(0, 0, 0), KX_HR(0x800403EA));
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Returned result is not valid FREC");
  EXPECT_EQ(Field(recordset, _variant_t(u"BG_BUG_ID")), u"1");
}

}  // namespace
}  // namespace querytest
