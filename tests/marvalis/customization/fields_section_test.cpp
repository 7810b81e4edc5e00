// The fields section alone over the logged-in link: reading the positional rows, the look-ups,
// the by-code values asked with "GetByCodeValue" and the value-to-code pass of the extension
// handlers, and a failed load that leaves the section as it was.
#include <algorithm>

#include "fields_fixture.h"
#include "runtime/log/log_mq.h"
#include "runtime/log/log_record.h"

namespace fieldstest {
namespace {

using kxtest::Bstr;

// BUG, STEP and DESSTEPS fields, one of them with a reference to a code table.
std::vector<FieldsRow> Rows() {
  // BG_STATUS carries the texts whose reading is checked: two spellings of a flag, a number with
  // leading zeros and an empty size. BG_PRIORITY and BG_SEVERITY name the same reference table and
  // columns, while BG_DETECTED_IN refers to BUG, which is an entity table. The by-code test counts
  // on that mix. STEP stands before DESSTEPS so that a sorted list differs from the row order.
  return {
      FieldRow("BUG", "BG_STATUS", "Status", "char", true, true,
               {{"SF_IS_REQUIRED", "yes"}, {"SF_IS_KEY", "No"}, {"SF_ROOT_ID", "0012"}, {"SF_FIELD_SIZE", ""}}),
      FieldRow("BUG", "BG_BUG_ID", "Defect ID", "number", true, true, {{"SF_ROOT_ID", ""}}),
      FieldRow("BUG", "BG_PRIORITY", "Priority", "number", true, true,
               {{"SF_IS_BY_CODE", "Y"},
                {"SF_REFERENCE_TABLE", "PRIORITIES"},
                {"SF_REFERENCE_NAME_COLUMN", "PR_NAME"},
                {"SF_REFERENCE_ID_COLUMN", "PR_ID"}}),
      FieldRow("BUG", "BG_SEVERITY", "Severity", "number", true, true,
               {{"SF_REFERENCE_TABLE", "PRIORITIES"},
                {"SF_REFERENCE_NAME_COLUMN", "PR_NAME"},
                {"SF_REFERENCE_ID_COLUMN", "PR_ID"}}),
      FieldRow("BUG", "BG_DETECTED_IN", "Detected in", "number", true, true,
               {{"SF_REFERENCE_TABLE", "BUG"},
                {"SF_REFERENCE_NAME_COLUMN", "BG_SUMMARY"},
                {"SF_REFERENCE_ID_COLUMN", "BG_BUG_ID"}}),
      FieldRow("STEP", "ST_USER_01", "Step field", "char", true, false),
      FieldRow("DESSTEPS", "DS_USER_01", "Step field", "char", true, false),
  };
}

std::string PrioritiesAnswer() {
  // The tests rely on these pairs: 5 and "High" are found in both directions, and 7 is a code with
  // no value.
  return kxtest::ByCodeAnswerRecord("PRIORITIES", "PR_NAME", {{1, "Low"}, {5, "High"}});
}

TEST_F(FieldsSectionTest, RowsAreReadByTheColumnPositionsOfTheColumnRecord) {
  // The columns in an order of their own: the rows follow it.
  std::vector<std::string> columns = kxtest::FieldsSectionColumns();
  // A reader that took the columns at fixed places would now put values under the wrong names, so
  // the checks below hold only if the column record is followed.
  std::reverse(columns.begin(), columns.end());
  ASSERT_EQ(Load(kxtest::FieldsSectionText("f-7", Rows(), columns), ByCodeAnswer(PrioritiesAnswer())), S_OK)
      << kxtest::Utf8(kxtest::Bstr(kxtest::TakeErrorDescription().c_str()));

  // The rows spell both names in upper case. The look-up ignores the case, and get_ColumnName
  // still gives the name as the row wrote it.
  CComPtr<ICustomizationField7> status = Field(u"bug", u"bg_status");
  ASSERT_TRUE(status);
  kxtest::OutBstr text;
  ASSERT_EQ(status->get_ColumnName(&text), S_OK);
  EXPECT_EQ(text.Text(), u"BG_STATUS");
  ASSERT_EQ(status->get_UserLabel(&text), S_OK);
  EXPECT_EQ(text.Text(), u"Status");
  // The out values in this test start as something other than the expected result, so a getter
  // that returns S_OK without writing fails the check.
  VARIANT_BOOL flag = VARIANT_FALSE;
  ASSERT_EQ(status->get_IsRequired(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);  // "yes"
  flag = VARIANT_TRUE;
  ASSERT_EQ(status->get_IsKey(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);  // "No"
  LONG size = -5;
  ASSERT_EQ(status->get_FieldSize(&size), S_OK);
  EXPECT_EQ(size, 0);  // empty
  _variant_t root;
  // "0012" is read as a decimal number: 12, where an octal reading would give 10.
  ASSERT_EQ(status->get_RootId(&root), S_OK);
  EXPECT_EQ(root.vt, VT_I4);
  EXPECT_EQ(root.lVal, 12);
  // An empty root id stays an empty VARIANT and does not become the number 0, unlike the empty
  // field size above, which reads as 0.
  ASSERT_EQ(Field(u"BUG", u"BG_BUG_ID")->get_RootId(&root), S_OK);
  EXPECT_EQ(root.vt, VT_EMPTY);
  // Filling a field from the server's text does not count as an edit. Neither the field nor,
  // further down, the section reports a change after a load.
  VARIANT_BOOL updated = VARIANT_TRUE;
  ASSERT_EQ(status->get_Updated(&updated), S_OK);
  EXPECT_EQ(updated, VARIANT_FALSE);

  kxtest::OutBstr digest;
  ASSERT_EQ(fields_->GetFieldsDigestPublic(&digest), S_OK);
  EXPECT_EQ(digest.Text(), u"f-7");
  bool changed = true;
  ASSERT_EQ(section_->IsSectionChanged(changed), S_OK);
  EXPECT_FALSE(changed);
}

TEST_F(FieldsSectionTest, LookUpsAnswerByTableAndColumnInAnyLetterCase) {
  ASSERT_EQ(Load(kxtest::FieldsSectionText("f-1", Rows()), ByCodeAnswer(PrioritiesAnswer())), S_OK);
  struct Case {
    const char16_t* table;
    const char16_t* column;
    HRESULT hr;
    const char16_t* description;
  } cases[] = {
      {u"BUG", u"BG_NONE", kGenError, u"Invalid customization field name"},
      {u"NONE", u"X", kGenError, u"There are no customization fields for the specified entity."},
      {u"", u"BG_STATUS", kGenError, u"There are no customization fields for the specified entity."},
  };
  // An unknown column in a known table and an unknown table give the same code but different
  // descriptions. The empty table name counts as unknown here, though get_Fields takes it to mean
  // all tables.
  for (const Case& c : cases) {
    CComPtr<IDispatch> field;
    EXPECT_EQ(fields_->get_Field(Bstr(c.table), Bstr(c.column), &field), c.hr);
    EXPECT_EQ(kxtest::TakeErrorDescription(), c.description);
    EXPECT_FALSE(field);
  }
  // A missing field is a normal answer for get_FieldExists: S_OK with VARIANT_FALSE, where
  // get_Field returns an error for the same names.
  VARIANT_BOOL exists = VARIANT_TRUE;
  EXPECT_EQ(fields_->get_FieldExists(Bstr(u"BUG"), Bstr(u"BG_NONE"), &exists), S_OK);
  EXPECT_EQ(exists, VARIANT_FALSE);
  EXPECT_EQ(fields_->get_FieldExists(Bstr(u"Bug"), Bstr(u"Bg_Status"), &exists), S_OK);
  EXPECT_EQ(exists, VARIANT_TRUE);
  EXPECT_EQ(fields_->get_FieldExists(Bstr(u"BUG"), Bstr(u"BG_STATUS"), nullptr), E_POINTER);

  CComPtr<IList> list;
  // The rows begin with BG_STATUS and have STEP before DESSTEPS. The list still starts with
  // BG_BUG_ID and puts DS_USER_01 before ST_USER_01.
  ASSERT_EQ(fields_->get_Fields(Bstr(u""), &list), S_OK);
  // Tables in order, columns in order, without regard to case.
  EXPECT_EQ(Columns(list), (std::vector<std::u16string>{u"BG_BUG_ID", u"BG_DETECTED_IN", u"BG_PRIORITY",
                                                         u"BG_SEVERITY", u"BG_STATUS", u"DS_USER_01", u"ST_USER_01"}));
  // The pointer must be empty before its address is passed as an out parameter again, or the
  // reference to the first list would be lost.
  list.Release();
  ASSERT_EQ(fields_->get_Fields(Bstr(u"step"), &list), S_OK);
  EXPECT_EQ(Columns(list), std::vector<std::u16string>{u"ST_USER_01"});
  list.Release();
  // An unknown table gives S_OK and a real list with no items. Columns would answer "<no list>"
  // for a null one, so the comparison tells the two apart.
  ASSERT_EQ(fields_->get_Fields(Bstr(u"NONE"), &list), S_OK);
  EXPECT_EQ(Columns(list), std::vector<std::u16string>{});
}

TEST_F(FieldsSectionTest, TheByCodeRequestNamesEachReferenceTableOnceAndLeavesEntityTablesOut) {
  ASSERT_EQ(Load(kxtest::FieldsSectionText("f-1", Rows()), ByCodeAnswer(PrioritiesAnswer())), S_OK);
  const std::vector<kxtest::ServerCall> calls = Server().CallsOf("GetByCodeValue");
  // Three rows name a reference table, but they lead to one call with one record: two share
  // PRIORITIES with the same columns, and the one that refers to BUG is left out.
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_FALSE(calls[0].arguments.empty());
  const std::vector<kxtest::FieldItems> request = kxtest::ReadFieldRecords(calls[0].arguments[0].value);
  ASSERT_EQ(request.size(), 1u);
  EXPECT_EQ(request[0], (kxtest::FieldItems{{"SF_REFERENCE_TABLE", "PRIORITIES"},
                                            {"SF_REFERENCE_NAME_COLUMN", "PR_NAME"},
                                            {"SF_REFERENCE_ID_COLUMN", "PR_ID"}}));

  CComPtr<IByCodeCustomization> byCode;
  ASSERT_EQ(object_.QueryInterface(&byCode), S_OK);
  _variant_t value;
  ASSERT_EQ(byCode->CodeToValue(Bstr(u"PRIORITIES"), Bstr(u"PR_NAME"), 5, &value), S_OK);
  EXPECT_EQ(kxtest::VariantText(value), u"High");
  // The values are filed under the table and its name column. Code 7 is not in the answer, and
  // code 5 fails under PR_ID although it exists under PR_NAME. In both cases the VARIANT stays
  // empty.
  for (const auto& [column, code] : {std::pair{u"PR_NAME", 7}, std::pair{u"PR_ID", 5}}) {
    _variant_t missing;
    EXPECT_EQ(byCode->CodeToValue(Bstr(u"PRIORITIES"), Bstr(column), code, &missing), E_FAIL);
    EXPECT_EQ(missing.vt, VT_EMPTY);
  }
  EXPECT_EQ(byCode->CodeToValue(Bstr(u"PRIORITIES"), Bstr(u"PR_NAME"), 5, nullptr), E_POINTER);

  struct Case {
    _variant_t value;
    HRESULT hr;
    LONG code;
  } cases[] = {
      {_variant_t(u"High"), S_OK, 5},
      {_variant_t(u"Low"), S_OK, 1},
      {_variant_t(u"high"), E_FAIL, 0},
      {_variant_t(5L), E_FAIL, 0},
  };
  // Unlike table and column names, values are compared with their letter case, so "high" does not
  // find "High". The number 5 fails too, because the loaded values are texts and 5 is the code of
  // one of them.
  for (const Case& c : cases) {
    LONG code = -1;
    EXPECT_EQ(byCode->ValueToCode(Bstr(u"PRIORITIES"), Bstr(u"PR_NAME"), c.value, &code), c.hr);
    // The code is compared only after a success; nothing is promised about the out value of a
    // failed look-up.
    if (c.hr == S_OK) { EXPECT_EQ(code, c.code); }
  }
}

TEST_F(FieldsSectionTest, ADataOfOnlyTheColumnRecordGivesAnEmptySectionAndStillAsksAnEmptyRequest) {
  // This first load gives the section fields and by-code values, so the checks at the end show
  // that the second load removed them and not that they were never there.
  ASSERT_EQ(Load(kxtest::FieldsSectionText("f-1", Rows()), ByCodeAnswer(PrioritiesAnswer())), S_OK);
  // Without this the call of the first load would be counted as well, and the size below would be
  // 2.
  Server().ClearCalls();
  ASSERT_EQ(Load(kxtest::FieldsSectionText("f-2", {})), S_OK);
  const std::vector<kxtest::ServerCall> calls = Server().CallsOf("GetByCodeValue");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].arguments[0].value, "");
  CComPtr<IList> list;
  ASSERT_EQ(fields_->get_Fields(Bstr(u""), &list), S_OK);
  EXPECT_EQ(Columns(list), std::vector<std::u16string>{});
  CComPtr<IByCodeCustomization> byCode;
  ASSERT_EQ(object_.QueryInterface(&byCode), S_OK);
  _variant_t value;
  EXPECT_EQ(byCode->CodeToValue(Bstr(u"PRIORITIES"), Bstr(u"PR_NAME"), 5, &value), E_FAIL);
}

TEST_F(FieldsSectionTest, AFailedLoadLeavesTheFieldsTheValuesAndTheDigestAsTheyWere) {
  ASSERT_EQ(Load(kxtest::FieldsSectionText("f-1", Rows()), ByCodeAnswer(PrioritiesAnswer())), S_OK);
  // The object is kept so that the loop can compare pointers: after a failed load the look-up must
  // give this same object, not a new one with equal contents.
  CComPtr<IDispatch> before = FieldObject(u"BUG", u"BG_STATUS");
  const std::vector<FieldsRow> other = {FieldRow("BUG", "BG_OTHER", "Other", "char", true, false)};

  struct Case {
    const char* name;
    std::function<HRESULT()> load;
    HRESULT hr;
  } cases[] = {
      {"failing GetByCodeValue", [&] { return Load(kxtest::FieldsSectionText("f-2", other), FailedAnswer()); },
       kUnexpected},
      {"by-code answer that is no record", [&] { return Load(kxtest::FieldsSectionText("f-2", other), ByCodeAnswer("{x")); },
       kUnexpected},
      {"text without a record", [&] { return Load("plain text"); }, E_INVALIDARG},
      {"row without a column name",
       [&] { return Load(kxtest::FieldsSectionText("f-2", {FieldRow("BUG", "", "x", "char", true, false)})); },
       E_INVALIDARG},
      {"VARIANT that is no text",
       [&] { return section_->LoadSection(static_cast<const VARIANT&>(_variant_t(7L))); }, E_INVALIDARG},
  };
  // The cases run one after another on the same section with no reload between them, so each also
  // starts from what the failures before it left. The first two have a valid section text and fail
  // only at the by-code answer, so new fields must not show before that answer has been read.
  for (const Case& c : cases) {
    EXPECT_EQ(c.load(), c.hr) << c.name;
    EXPECT_EQ(FieldObject(u"BUG", u"BG_STATUS"), before) << c.name;
    VARIANT_BOOL exists = VARIANT_TRUE;
    EXPECT_EQ(fields_->get_FieldExists(Bstr(u"BUG"), Bstr(u"BG_OTHER"), &exists), S_OK);
    EXPECT_EQ(exists, VARIANT_FALSE) << c.name;
    kxtest::OutBstr digest;
    ASSERT_EQ(fields_->GetFieldsDigestPublic(&digest), S_OK);
    EXPECT_EQ(digest.Text(), u"f-1") << c.name;
    CComPtr<IByCodeCustomization> byCode;
    ASSERT_EQ(object_.QueryInterface(&byCode), S_OK);
    _variant_t value;
    // The code 5 still has its value, so the by-code values are kept together with the fields and
    // the digest.
    EXPECT_EQ(byCode->CodeToValue(Bstr(u"PRIORITIES"), Bstr(u"PR_NAME"), 5, &value), S_OK) << c.name;
  }
  // A load that succeeds afterwards replaces everything.
  ASSERT_EQ(Load(kxtest::FieldsSectionText("f-3", other)), S_OK);
  VARIANT_BOOL exists = VARIANT_FALSE;
  EXPECT_EQ(fields_->get_FieldExists(Bstr(u"BUG"), Bstr(u"BG_OTHER"), &exists), S_OK);
  EXPECT_EQ(exists, VARIANT_TRUE);
  EXPECT_EQ(fields_->get_FieldExists(Bstr(u"BUG"), Bstr(u"BG_STATUS"), &exists), S_OK);
  EXPECT_EQ(exists, VARIANT_FALSE);
}

TEST_F(FieldsSectionTest, ExtensionHandlersAnswerValueToCodeBeforeTheLoadedValues) {
  ASSERT_EQ(Load(kxtest::FieldsSectionText("f-1", Rows()), ByCodeAnswer(PrioritiesAnswer())), S_OK);
  CComPtr<IByCodeCustomization> byCode;
  ASSERT_EQ(object_.QueryInterface(&byCode), S_OK);
  CComPtr<ValueToCodeHandler> first = kxtest::MakeFake<ValueToCodeHandler>();
  CComPtr<ValueToCodeHandler> second = kxtest::MakeFake<ValueToCodeHandler>([](ValueToCodeHandler& h) { h.name = u"H2"; });
  // The order of registration is the order of asking: H1 comes first, and the checks below on who
  // was asked depend on it.
  Register(first);
  Register(second);

  // 1002 is logged and the asking goes on; 1001 answers.
  CLogMQ queue(CLogMQ::kEverything);
  // The global points at a local queue, so it has to be cleared before the test ends. Only EXPECT
  // checks stand between here and the reset, so a failed check cannot leave the test early with
  // the pointer still set.
  g_pLogMQ = &queue;
  first->answer = [](LONG& flow, VARIANT&) {
    flow = 1002;
    return S_OK;
  };
  second->answer = [](LONG& flow, VARIANT& id) {
    flow = 1001;
    id.vt = VT_I4;
    id.lVal = 9;
    return S_OK;
  };
  LONG code = 0;
  EXPECT_EQ(byCode->ValueToCode(Bstr(u"PRIORITIES"), Bstr(u"PR_NAME"), _variant_t(u"High"), &code), S_OK);
  // The loaded values give 5 for "High", so 9 can only have come from the second handler.
  EXPECT_EQ(code, 9);
  g_pLogMQ = nullptr;
  CBstr records;
  queue.TakeBatch(queue.Capacity(), records);
  CFRec reader(records);
  std::vector<std::pair<std::u16string, std::u16string>> lines;
  while (reader.ReadRecord() == 1)
    lines.emplace_back(reader.GetValue(u"METHOD"), reader.GetValue(u"Text0"));
  const std::pair<std::u16string, std::u16string> logged{
      u"CCustomizationFields::CallHandlersForValueToCode",
      u"Extension H1 Selected CHANGED_AND_CONTINUE Flow in event of type PRE"};
  // The queue takes records of all kinds, so the expected line is searched for among them and not
  // compared with the whole batch.
  EXPECT_NE(std::find(lines.begin(), lines.end(), logged), lines.end());
  EXPECT_EQ(first->seen, std::vector<std::u16string>{u"PRIORITIES/PR_NAME/High"});
  EXPECT_EQ(first->flows, std::vector<LONG>{1000});
  // The second handler also starts from 1000, although the first one set 1002: the flow code is
  // set afresh for each handler.
  EXPECT_EQ(second->flows, std::vector<LONG>{1000});

  // Handlers that go on leave the answer to the loaded values.
  second->answer = nullptr;
  // With no answer function the double returns S_OK and leaves the flow at 1000, which lets the
  // asking go on to the loaded 5.
  first->answer = nullptr;
  EXPECT_EQ(byCode->ValueToCode(Bstr(u"PRIORITIES"), Bstr(u"PR_NAME"), _variant_t(u"High"), &code), S_OK);
  EXPECT_EQ(code, 5);

  // A failing handler ends the call with its error; the next handler is not asked.
  first->answer = [](LONG&, VARIANT&) { return E_ACCESSDENIED; };
  EXPECT_EQ(byCode->ValueToCode(Bstr(u"PRIORITIES"), Bstr(u"PR_NAME"), _variant_t(u"High"), &code), E_ACCESSDENIED);
  // The second handler was asked in the first two calls only; a third entry would mean that the
  // asking went on after the error.
  EXPECT_EQ(second->seen.size(), 2u);
}

}  // namespace
}  // namespace fieldstest
