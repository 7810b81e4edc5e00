// The command: its parameters and text, the placeholder count, the rights checks of the checked
// road (over the fake write checks) and what RunQuery receives.
#include "query_fixture.h"

#include "connection/server_link.h"
#include "support/error_codes.h"
#include "support/error_text.h"

namespace querytest {
namespace {

// Answered when the placeholders in the text and the added parameters differ in number.
const HRESULT kWrongParams = KX_HR(0x800404B0);
const HRESULT kParamNotFound = KX_HR(0x800404B1);
// Answers an empty parameter name and also an index field list that carries a second statement.
const HRESULT kParamInvalid = KX_HR(0x800404B2);
// Covers texts the checked road can't take apart, such as INSERT without INTO, DELETE without a
// table or a second statement after a semicolon.
const HRESULT kUnsupported = KX_HR(0x800403EA);
// Refuses a DELETE on a full command when the grant doesn't cover the user's group. A read-only
// command answers kNoPermission to the same statement before any grant is asked for.
const HRESULT kNoRemove = KX_HR(0x8004058E);
const HRESULT kNoPermission = KX_HR(0x80040514);
const HRESULT kNoProjectData = KX_HR(0x80041392);
const char16_t kNoCommandText[] =
    u"You do not have the required permissions to create the Command object. Contact your site administrator to make "
    u"sure that the relevant Command settings are correct.";

using CommandTest = QueryTest;

// Indexes are positions, not fixed keys: they move when an earlier parameter is deleted. The type
// is picked from the value given to AddParam.
TEST_F(CommandTest, ParametersKeepTheirIndexesTypesAndValues) {
  CComPtr<ICommand2> command = Command();
  ASSERT_EQ(command->AddParam(Bstr(u"a"), _variant_t(1L)), S_OK);
  ASSERT_EQ(command->AddParam(Bstr(u"b"), _variant_t(u"x")), S_OK);
  ASSERT_EQ(command->AddParam(Bstr(u"c"), _variant_t(2.5)), S_OK);
  // Deleting "a" at index 0 moves "b" from 1 to 0 and "c" from 2 to 1. The lookup of "B" below
  // also shows that names match without regard to case.
  ASSERT_EQ(command->DeleteParam(_variant_t(0L)), S_OK);
  LONG index = -1;
  ASSERT_EQ(command->get_ParamIndex(Bstr(u"B"), &index), S_OK);
  EXPECT_EQ(index, 0);
  ASSERT_EQ(command->get_ParamIndex(Bstr(u"c"), &index), S_OK);
  EXPECT_EQ(index, 1);
  // A text of 300 characters gets type 4, while the one-character text of "b" gets type 3, so the
  // length of a text takes part in the choice.
  ASSERT_EQ(command->AddParam(Bstr(u"d"), _variant_t(std::u16string(300, u'x').c_str())), S_OK);
  ASSERT_EQ(command->get_ParamIndex(Bstr(u"d"), &index), S_OK);
  EXPECT_EQ(index, 2);

  _variant_t date;
  date.vt = VT_DATE;
  date.date = 45000.5;
  _variant_t ushort;
  ushort.vt = VT_UI2;
  ushort.uiVal = 7;
  ASSERT_EQ(command->AddParam(Bstr(u"e"), date), S_OK);
  ASSERT_EQ(command->AddParam(Bstr(u"f"), ushort), S_OK);
  // Pairs of index and expected type after the deletion: "b" short text 3, "c" double 2, "d" long
  // text 4, "e" date 6, "f" unsigned short 1.
  const std::pair<LONG, LONG> types[] = {{0, 3}, {1, 2}, {2, 4}, {3, 6}, {4, 1}};
  for (const auto& [at, type] : types) {
    LONG got = -1;
    ASSERT_EQ(command->get_ParamType(at, &got), S_OK);
    EXPECT_EQ(got, type) << at;
  }

  // "b" by name and by index is one entry; a put keeps the type.
  ASSERT_EQ(command->put_ParamValue(_variant_t(u"b"), _variant_t(42L)), S_OK);
  _variant_t value;
  ASSERT_EQ(command->get_ParamValue(_variant_t(0L), &value), S_OK);
  EXPECT_EQ(kxtest::VariantText(value), u"42");
  LONG type = -1;
  ASSERT_EQ(command->get_ParamType(0, &type), S_OK);
  EXPECT_EQ(type, 3);
  OutBstr name;
  ASSERT_EQ(command->get_ParamName(1, &name), S_OK);
  EXPECT_EQ(name.Text(), u"c");
  LONG count = 0;
  ASSERT_EQ(command->get_Count(&count), S_OK);
  // Six parameters were added and one deleted.
  EXPECT_EQ(count, 5);
}

// Refused calls must leave the command as it was: one parameter, and no text until a valid one is
// put.
TEST_F(CommandTest, UnknownKeysEmptyNamesAndBlankTextsAreRefused) {
  CComPtr<ICommand2> command = Command();
  ASSERT_EQ(command->AddParam(Bstr(u"a"), _variant_t(1L)), S_OK);
  _variant_t value;
  EXPECT_EQ(command->get_ParamValue(_variant_t(u"nope"), &value), kParamNotFound);
  // Valid indexes run from 0 to the count less one, so with one parameter both -1 here and 1 in
  // the deletion below are unknown.
  EXPECT_EQ(command->get_ParamValue(_variant_t(-1L), &value), kParamNotFound);
  EXPECT_EQ(command->DeleteParam(_variant_t(1L)), kParamNotFound);
  EXPECT_EQ(command->AddParam(Bstr(u""), _variant_t(1L)), kParamInvalid);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Parameter name cannot be empty");
  EXPECT_EQ(command->put_CommandText(Bstr(u"  ")), E_INVALIDARG);
  OutBstr text;
  ASSERT_EQ(command->get_CommandText(&text), S_OK);
  EXPECT_EQ(text.Text(), u"");
  // Blanks and tabs are cut from both ends before the text is stored. A text of blanks alone has
  // nothing left and is refused above.
  ASSERT_EQ(command->put_CommandText(Bstr(u"  SELECT 1 \t")), S_OK);
  ASSERT_EQ(command->get_CommandText(&text), S_OK);
  EXPECT_EQ(text.Text(), u"SELECT 1");
  ASSERT_EQ(command->DeleteParams(), S_OK);
  LONG count = -1;
  ASSERT_EQ(command->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
}

TEST_F(CommandTest, APlaceholderMismatchSendsNothing) {
  // Named and question mark placeholders both count: ":id" and "?" make two, against the single
  // parameter added below.
  CComPtr<ICommand2> command = CommandWith(u"SELECT * FROM BUG WHERE BG_BUG_ID = :id AND BG_STATUS = ?");
  ASSERT_EQ(command->AddParam(Bstr(u"id"), _variant_t(1L)), S_OK);
  CComPtr<IDispatch> made;
  EXPECT_EQ(command->Execute(&made), kWrongParams);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Wrong number of parameters");
  EXPECT_EQ(made, nullptr);
  // The count is compared before anything is sent, so the server sees no call at all.
  EXPECT_EQ(Server().CallCount("RunQuery"), 0u);
}

// A statement goes out with its placeholders still in it, and the values travel beside it as
// records.
TEST_F(CommandTest, RunQueryReceivesTheStatementAndTheParameterRecords) {
  CComPtr<ICommand2> command = CommandWith(u"UPDATE BUG SET BG_STATUS = 'x' WHERE BG_STATUS = :s AND BG_BUG_ID = :id");
  ASSERT_EQ(command->AddParam(Bstr(u"s"), _variant_t(u"Open")), S_OK);
  ASSERT_EQ(command->AddParam(Bstr(u"id"), _variant_t(static_cast<LONG>(12))), S_OK);
  Server().Enqueue("RunQuery", RunQueryAnswer(3));
  CComPtr<IDispatch> made;
  ASSERT_EQ(command->Execute(&made), S_OK);
  ASSERT_EQ(Server().CallCount("RunQuery"), 1u);
  const kxtest::ServerCall call = Server().CallsOf("RunQuery")[0];
  ASSERT_GE(call.arguments.size(), 4u);
  EXPECT_EQ(call.arguments[0].value, "UPDATE BUG SET BG_STATUS = 'x' WHERE BG_STATUS = :s AND BG_BUG_ID = :id");
  EXPECT_EQ(call.arguments[1].value, "-1");
  EXPECT_NE(call.arguments[2].value, "0");
  // The fourth argument holds one record for each parameter in the order they were added. Item 0
  // is the name, item 1 the type and item 2 the value as text, so the long 12 arrives as type 0
  // with "12".
  const std::vector<kxtest::FieldItems> records = kxtest::ReadFieldRecords(call.arguments[3].value);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], (kxtest::FieldItems{{"0", "s"}, {"1", "3"}, {"2", "Open"}}));
  EXPECT_EQ(records[1], (kxtest::FieldItems{{"0", "id"}, {"1", "0"}, {"2", "12"}}));
  // An UPDATE asks for the modify check once, with the table name taken out of the statement.
  EXPECT_EQ(script_.asked, std::vector<std::string>{"modify BUG"});
  LONG affected = 0;
  ASSERT_EQ(command->get_AffectedRows(&affected), S_OK);
  EXPECT_EQ(affected, 3);
  LONG columns = -1;
  // A write still hands back a recordset. It has no columns, since the answer's structure text is
  // empty.
  ASSERT_EQ(AsRecordset(made)->get_ColCount(&columns), S_OK);
  EXPECT_EQ(columns, 0);

  // A failing RunQuery keeps the server's code and text and the old affected rows.
  Server().Enqueue("RunQuery", {.packets = {kxtest::ErrorAnswer(2212, "The database refused.")}});
  CComPtr<IDispatch> failed;
  const HRESULT hr = command->Execute(&failed);
  // The failed run must not touch the affected rows, which still read 3 from the run before.
  EXPECT_TRUE(FAILED(hr));
  EXPECT_NE(kxtest::TakeErrorDescription().find(u"The database refused."), std::u16string::npos);
  EXPECT_EQ(failed, nullptr);
  ASSERT_EQ(command->get_AffectedRows(&affected), S_OK);
  EXPECT_EQ(affected, 3);
}

// With index fields set, the statement sent is a rewritten one, and the caller gets an empty main
// recordset even though the server returned a row.
TEST_F(CommandTest, IndexFieldsRunTheIndexQueryAndLeaveTheMainResult) {
  CComPtr<ICommand2> command = CommandWith(u"SELECT * FROM BUG WHERE BG_STATUS = 'New'");
  ASSERT_EQ(command->put_IndexFields(Bstr(u"BG_BUG_ID, BG_STATUS")), S_OK);
  Server().Enqueue("RunQuery", RunQueryAnswer(0, Structure({u"BG_BUG_ID", u"BG_STATUS"}), Rows({{u"1", u"New"}})));
  CComPtr<IDispatch> made;
  ASSERT_EQ(command->Execute(&made), S_OK);
  // Only the select list changes: "*" gives way to the index fields, and the text from FROM
  // onwards is sent as written.
  EXPECT_EQ(SentSql(), std::vector<std::string>{"SELECT BG_BUG_ID, BG_STATUS FROM BUG WHERE BG_STATUS = 'New'"});
  CComPtr<IRecordset> recordset = AsRecordset(made);
  LONG columns = -1;
  ASSERT_EQ(recordset->get_ColCount(&columns), S_OK);
  EXPECT_EQ(columns, 0);
  VARIANT_BOOL eor = VARIANT_FALSE;
  ASSERT_EQ(recordset->get_EOR(&eor), S_OK);
  EXPECT_EQ(eor, VARIANT_TRUE);
  _variant_t value;
  // There is no current row and no column 0, so reading a field fails instead of giving the index
  // row's value.
  EXPECT_EQ(recordset->get_FieldValue(_variant_t(0L), &value), KX_HR(0x800404D8));
  CComPtr<IDispatch> clone;
  ASSERT_EQ(recordset->Clone(&clone), S_OK);
  // The clone must start at the end as well, without showing the index row.
  ASSERT_EQ(AsRecordset(clone)->get_EOR(&eor), S_OK);
  EXPECT_EQ(eor, VARIANT_TRUE);

  // Each pair is the index fields and then the command text. The first has a bad field list, the
  // second a statement without a FROM and the third a filter text where a SELECT is needed.
  const std::pair<const char16_t*, const char16_t*> refused[] = {
      {u"x FROM BUG; DELETE FROM BUG --", u"SELECT * FROM BUG"},
      {u"BG_BUG_ID", u"SELECT 1 + 1"},
      {u"BG_BUG_ID", u"[Filter]{TableName:BUG}"},
  };
  // Matched to the pairs above by position, so both lists must be changed together.
  const HRESULT expected[] = {kParamInvalid, kUnsupported, kUnsupported};
  for (size_t i = 0; i < 3; ++i) {
    CComPtr<ICommand2> other = CommandWith(refused[i].second);
    ASSERT_EQ(other->put_IndexFields(Bstr(refused[i].first)), S_OK);
    CComPtr<IDispatch> none;
    EXPECT_EQ(other->Execute(&none), expected[i]) << i;
  }
  // The single call is the good run at the top; none of the refused commands reached the server.
  EXPECT_EQ(Server().CallCount("RunQuery"), 1u);
}

TEST_F(CommandTest, WithoutATransportNothingRuns) {
  // The command is made from this separate link pointer, so the transport is taken away before the
  // command exists.
  CRemApiLinkXPtr unbound(ServerLink());
  unbound.BindTransport(nullptr);
  CComPtr<IDispatch> made;
  ASSERT_EQ(Global::MakeCommand(unbound, true, false, &made), S_OK);
  CComPtr<ICommand2> command;
  ASSERT_EQ(made->QueryInterface(KxIidOf<ICommand2>(), reinterpret_cast<void**>(&command)), S_OK);
  ASSERT_EQ(command->put_CommandText(Bstr(u"SELECT A FROM T")), S_OK);
  CComPtr<IDispatch> recordset;
  EXPECT_EQ(command->Execute(&recordset), E_POINTER);
  EXPECT_EQ(recordset, nullptr);
  LONG status = 0;
  EXPECT_EQ(command->ExecuteQuery(0, &status, VARIANT_FALSE, &recordset), E_POINTER);
  VARIANT_BOOL finished = VARIANT_FALSE;
  // A start that failed leaves no run pending: the poll succeeds and reports finished, so a caller
  // that polls in a loop still ends.
  EXPECT_EQ(command->IsActionFinished(&recordset, &status, &finished), S_OK);
  EXPECT_EQ(finished, VARIANT_TRUE);
}

// One statement through the checked road: the result, whether RunQuery was sent, what the write
// checks were asked.
struct CheckCase {
  const char16_t* text;
  bool readOnly;
  // The groups that the fake reports as allowed to delete. An empty grant lets the delete through.
  std::u16string grant;
  HRESULT expected;
  // When false, the statement must be refused before RunQuery is called.
  bool sent;
  // The exact questions in order. An empty list means that the decision fell without the write
  // checks.
  std::vector<std::string> asked;
};

// Runs one case at a time against the fixture's script, with a new command for each, so that a
// table of cases can share one test and one server.
class CheckTest : public QueryTest {
 protected:
  void Run(const CheckCase& c) {
    // All cases share the expectations below, so the statement is attached to a failure to tell
    // which one broke.
    SCOPED_TRACE(KxToUtf8(c.text));
    // The record of questions grows over the whole test, so it is emptied before each case.
    script_.asked.clear();
    script_.grant = c.grant;
    // The server counts calls over the whole test, so a case is judged by the difference from
    // here.
    const size_t before = Server().CallCount("RunQuery");
    // An answer is queued only when it will be used up; one left over would be taken by the next
    // case that sends.
    if (c.sent) Server().Enqueue("RunQuery", RunQueryAnswer(1));
    CComPtr<ICommand2> command = CommandWith(c.text, c.readOnly);
    CComPtr<IDispatch> made;
    EXPECT_EQ(command->Execute(&made), c.expected);
    EXPECT_EQ(Server().CallCount("RunQuery") - before, c.sent ? 1u : 0u);
    EXPECT_EQ(script_.asked, c.asked);
    if (c.expected == kNoPermission) { EXPECT_EQ(kxtest::TakeErrorDescription(), kNoCommandText); }
    if (c.expected == kNoRemove) {
      EXPECT_EQ(kxtest::TakeErrorDescription(), u"You do not have the required permissions to execute this action.");
    }
  }
};

// On a full command each write leads to one question about its table, and other statements lead to
// none. A read-only command refuses writes, a bare SELECT and SELECT INTO without asking anything.
TEST_F(CheckTest, EveryKindOnAFullAndAReadOnlyCommand) {
  // Keywords may be in lower case and parted by tabs or several blanks, and the table is asked for
  // in upper case: "delete from\tbug" asks "grant BUG". A semicolon counts only when a statement
  // follows it, so "SELECT 1;" and "SELECT ';'" pass.
  const CheckCase cases[] = {
      {u"INSERT INTO BUG (A) VALUES (1)", false, u"", S_OK, true, {"add BUG"}},
      {u"INSERT INTO BUG(A) VALUES (1)", false, u"", S_OK, true, {"add BUG"}},
      {u"INSERT BUG VALUES (1)", false, u"", kUnsupported, false, {}},
      {u"DELETE FROM  BUG", false, u"", S_OK, true, {"grant BUG"}},
      {u"delete from\tbug", false, u"", S_OK, true, {"grant BUG"}},
      {u"DELETE FROM BUG", false, u"18", S_OK, true, {"grant BUG"}},  // shares group 3 with "1"
      {u"DELETE FROM BUG", false, u"8", kNoRemove, false, {"grant BUG"}},
      {u"DELETE FROM ", false, u"", kUnsupported, false, {}},
      {u"UPDATE BUG SET A=1", false, u"", S_OK, true, {"modify BUG"}},
      {u"UPDATEBUG SET A=1", false, u"", kUnsupported, false, {}},
      {u"SELECT 1; DELETE FROM BUG", false, u"", kUnsupported, false, {}},
      {u"UPDATE BUG SET A=1; DELETE FROM REQ", false, u"", kUnsupported, false, {}},
      {u"SELECT 1;", false, u"", S_OK, true, {}},
      {u"SELECT ';'", false, u"", S_OK, true, {}},
      {u"EXEC anything", false, u"", S_OK, true, {}},
      {u"SELECT a FROM BUG", true, u"", S_OK, true, {}},
      {u"[Filter]{}", true, u"", S_OK, true, {}},
      {u"INSERT INTO BUG (A) VALUES (1)", true, u"", kNoPermission, false, {}},
      {u"UPDATE BUG SET A=1", true, u"", kNoPermission, false, {}},
      {u"DELETE FROM BUG", true, u"", kNoPermission, false, {}},
      {u"SELECT", true, u"", kNoPermission, false, {}},
      {u"SELECT * INTO X FROM BUG", true, u"", kNoPermission, false, {}},
      {u"SELECT 1; DELETE FROM BUG", true, u"", kUnsupported, false, {}},
  };
  for (const CheckCase& c : cases) Run(c);
}

TEST_F(CheckTest, ARefusedAddKeepsTheChecksAnswer) {
  // The check's own code must reach the caller unchanged, not be turned into a general refusal,
  // and the INSERT must not be sent.
  script_.add = KX_HR(0x8004058D);
  Run({u"INSERT INTO REQ (A) VALUES (1)", false, u"", KX_HR(0x8004058D), false, {"add REQ"}});
}

TEST_F(CheckTest, WithoutProjectDataAWriteIsRefused) {
  // The project goes before the command is made. The refusal comes ahead of the write checks, so
  // the list of questions stays empty.
  ServerLink().DisconnectProject(false);
  Run({u"UPDATE BUG SET A=1", false, u"", kNoProjectData, false, {}});
  ServerLink().ReleaseUserSession();
}

TEST_F(CheckTest, WithoutTheSeamWritesAreNotAvailable) {
  // Replaces the fixture's fake maker with none for this test.
  kxtest::SeamGuard<Global::StatementWriteChecksMaker> none(&Global::SetStatementWriteChecksMaker, nullptr);
  // Without a maker the write is refused, not let through unchecked.
  Run({u"INSERT INTO BUG (A) VALUES (1)", false, u"", E_NOTIMPL, false, {}});
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The statement permission checks are not available.");
}

// The same runs for a user in group "8" with the modify check switched off by a site parameter.
class FirstGroupCheckTest : public CheckTest {
 protected:
  kxtest::ServerLinkOptions Options() const override {
    kxtest::ServerLinkOptions options;
    options.group = u"8";
    options.siteParameters[u"SKIP_UPDATE_PERMISSIONS"] = u"y";
    return options;
  }
};

TEST_F(FirstGroupCheckTest, DeletesWithoutTheGrantAndUpdatesWithoutTheModifyCheck) {
  // The grant "1" doesn't contain group "8", yet the delete runs and no grant is asked for: this
  // group passes before the grant is looked at.
  Run({u"DELETE FROM BUG", false, u"1", S_OK, true, {}});
  // With the site parameter set to "y" the UPDATE is sent without the modify question.
  Run({u"UPDATE BUG SET A=1", false, u"", S_OK, true, {}});
}

// Neither the first group bit nor the skipped modify check lets a read-only command write.
TEST_F(FirstGroupCheckTest, AReadOnlyCommandStillRefusesEveryWrite) {
  // The empty lists and kNoPermission show that the read-only test comes before both shortcuts.
  Run({u"UPDATE BUG SET A=1", true, u"", kNoPermission, false, {}});
  Run({u"DELETE FROM BUG", true, u"1", kNoPermission, false, {}});
}

}  // namespace
}  // namespace querytest
