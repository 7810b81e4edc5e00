// The streamed road of a command: the request, the result file and its items, the errors it
// reports, the read-only rules, and the removal of the result file.
#include "query_fixture.h"

#include <filesystem>

#include "support/error_codes.h"
#include "support/error_text.h"

namespace querytest {
namespace {

// GetQueryResultByStream's answer: an empty response and the result file's bytes.
kxtest::WireAnswer ResultFile(const std::u16string& text) {
  kxtest::WireAnswer answer = kxtest::TextAnswer("");
  answer.download = kxtest::Download{.bytes = KxToUtf8(text)};
  return answer;
}

// FIELDS and DATA are records themselves, with braces and line breaks in them. Writing the outer
// record through CFRec leaves their quoting to the class that defines the format.
std::u16string ResultRecord(const std::vector<std::pair<std::u16string, std::u16string>>& items) {
  CFRec record;
  for (const auto& [name, value] : items) record.AddItem(name.c_str(), value.c_str());
  return record.GetRecordString().GetString();
}

class StreamedQueryTest : public QueryTest {
 protected:
  // The files named KxZ*.TMP in the client's temporary folder.
  static std::vector<std::string> TempFiles() {
    // The temporary folder is shared with other programs, so the tests compare this list before
    // and after a run and do not expect it to be empty. Only the start of the name is compared,
    // not its ending.
    std::vector<std::string> names;
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("KxZ", 0) == 0) names.push_back(name);
    }
    return names;
  }

  HRESULT Run(ICommand2* command, LONG limit, LONG& status, CComPtr<IRecordset>& recordset) {
    CComPtr<IDispatch> made;
    // No test expects -7, so a run that never writes the status cannot pass for one that reported
    // 1 or -1.
    status = -7;
    const HRESULT hr = command->ExecuteQuery(limit, &status, VARIANT_TRUE, &made);
    recordset = AsRecordset(made);
    return hr;
  }
};

TEST_F(StreamedQueryTest, TheResultFileFillsTheRecordsetAndItsStatus) {
  const std::vector<std::string> before = TempFiles();
  const std::u16string fields = Structure({u"A", u"B"});
  const std::u16string rows = Rows({{u"1", u"x"}, {u"2", u"y"}});
  Server().Enqueue("GetQueryResultByStream",
                   ResultFile(ResultRecord({{u"FIELDS", fields}, {u"DATA", rows}, {u"EXEC_QUERY_STATUS", u"1"}})));
  CComPtr<ICommand2> command = CommandWith(u"SELECT A, B FROM T");
  LONG status = 0;
  CComPtr<IRecordset> recordset;
  // The limit of 50 does not trim anything here; it has to turn up as LIMIT in the request checked
  // below.
  ASSERT_EQ(Run(command, 50, status, recordset), S_OK);
  EXPECT_EQ(status, 1);
  ASSERT_NE(recordset, nullptr);
  LONG count = 0;
  ASSERT_EQ(recordset->get_RecordCount(&count), S_OK);
  EXPECT_EQ(count, 2);
  ASSERT_EQ(recordset->Last(), S_OK);
  _variant_t value;
  ASSERT_EQ(recordset->get_FieldValue(_variant_t(u"b"), &value), S_OK);
  EXPECT_EQ(kxtest::VariantText(value), u"y");

  ASSERT_EQ(Server().CallCount("GetQueryResultByStream"), 1u);
  const kxtest::FieldItems request =
      kxtest::ReadFieldRecord(Server().CallsOf("GetQueryResultByStream")[0].arguments[0].value);
  EXPECT_EQ(request, (kxtest::FieldItems{{"QUERY", "SELECT A, B FROM T"}, {"LIMIT", "50"}}));

  // Without EXEC_QUERY_STATUS the status is -1; a made recordset holds no statement to refresh.
  Server().Enqueue("GetQueryResultByStream", ResultFile(ResultRecord({{u"FIELDS", fields}, {u"DATA", rows}})));
  ASSERT_EQ(Run(command, 1, status, recordset), S_OK);
  EXPECT_EQ(status, -1);
  // The statement was sent by the command, and the recordset was filled from the file, so Refresh
  // fails and does not fall back on RunQuery.
  EXPECT_EQ(recordset->Refresh(0, 0, 0), KX_HR(0x80041773));
  EXPECT_EQ(Server().CallCount("RunQuery"), 0u);
  // The second recordset is still alive here, so the result file has to be gone as soon as its
  // rows are read and not when the recordset is released.
  EXPECT_EQ(TempFiles(), before);
}

TEST_F(StreamedQueryTest, ErrorsOfTheResultFile) {
  const std::vector<std::string> before = TempFiles();
  struct Case {
    std::u16string file;
    HRESULT expected;
    std::u16string text;
  };
  // A reported ERROR_CODE becomes the low part of the result: 2212 is 0x8A4, which gives
  // 0x800408A4, with ERROR_MSG as the description. The other files share one error, whether the
  // outer record is unreadable or only the rows inside DATA are.
  const Case cases[] = {
      {ResultRecord({{u"ERROR_MSG", u"bad"}, {u"ERROR_CODE", u"2212"}}), KX_HR(0x800408A4), u"bad"},
      {u"", KX_HR(0x800403EA), u"Returned result is not valid FREC"},
      {u"x", KX_HR(0x800403EA), u"Returned result is not valid FREC"},
      {ResultRecord({{u"FIELDS", Structure({u"A"})}, {u"DATA", u"{\r\nA:\"open"}}), KX_HR(0x800403EA),
       u"Returned result is not valid FREC"},
  };
  CComPtr<ICommand2> command = CommandWith(u"SELECT A FROM T");
  // One command serves all the cases, so a failed run must leave it able to run again and report
  // the next error.
  for (const Case& c : cases) {
    Server().Enqueue("GetQueryResultByStream", ResultFile(c.file));
    LONG status = 0;
    CComPtr<IRecordset> recordset;
    EXPECT_EQ(Run(command, 0, status, recordset), c.expected);
    EXPECT_EQ(kxtest::TakeErrorDescription(), c.text);
    EXPECT_EQ(recordset, nullptr);
  }
  // The result file is removed after a failure as well.
  EXPECT_EQ(TempFiles(), before);
}

TEST_F(StreamedQueryTest, RefusedWithoutValidationAndForReadOnlyWrites) {
  CComPtr<ICommand2> unvalidated = Command(false);
  ASSERT_EQ(unvalidated->put_CommandText(Bstr(u"SELECT 1 FROM T")), S_OK);
  LONG status = 0;
  CComPtr<IRecordset> recordset;
  EXPECT_EQ(Run(unvalidated, 0, status, recordset), KX_HR(0x80041770));
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"This object is unknown or not supported by the function");
  CComPtr<IDispatch> made;
  // A null result pointer is noticed before the missing validation: the same command gives
  // E_POINTER here and 0x80041770 above.
  EXPECT_EQ(unvalidated->ExecuteQuery(0, nullptr, VARIANT_TRUE, nullptr), E_POINTER);

  // A write and a SELECT with a top-level INTO are refused alike. A second statement has its own
  // code, even though the statement behind the semicolon is a DELETE.
  const std::pair<const char16_t*, HRESULT> readOnly[] = {
      {u"DELETE FROM BUG", KX_HR(0x80040514)},
      {u"SELECT * INTO X FROM BUG", KX_HR(0x80040514)},
      {u"SELECT 1; DELETE FROM BUG", KX_HR(0x800403EA)},
  };
  for (const auto& [text, expected] : readOnly) {
    CComPtr<ICommand2> command = CommandWith(text, true);
    EXPECT_EQ(Run(command, 0, status, recordset), expected);
  }
  CComPtr<ICommand2> command = CommandWith(u"SELECT A FROM T");
  // The status pointer is required too: the result pointer is valid here and the command may run,
  // yet the call fails.
  EXPECT_EQ(command->ExecuteQuery(0, nullptr, VARIANT_TRUE, &made), E_POINTER);
  // All these refusals happen before a request is sent, and no answer was queued for one.
  EXPECT_EQ(Server().CallCount("GetQueryResultByStream"), 0u);
}

}  // namespace
}  // namespace querytest
