// The recordset's two roads to the server: the checked one (Open) and the streamed one
// (ExecuteStreamedQuery), with the rights check of the checked road.
#include <string>

#include "connection/login_info.h"
#include "connection/project_data.h"
#include "connection/server_link_calls.h"
#include "connection/user_session.h"
#include "kx/codepage.h"
#include "kx/files.h"
#include "kx/com/combstr.h"
#include "metadata/query/recordset.h"
#include "metadata/query/statement_write_checks.h"
#include "runtime/errors/error_text.h"
#include "runtime/errors/gen_exception.h"
#include "runtime/errors/module_strings.h"
#include "runtime/permissions/hex_mask.h"
#include "runtime/permissions/hex_mask_combine.h"
#include "runtime/records/cfrec.h"
#include "runtime/system/temp_files.h"

namespace {

const UINT kInvalidProjectDataText = 219;
const UINT kNoCommandPermissionText = 258;
const UINT kNoRemovePermissionText = 362;
const WCHAR kUnsupportedQuery[] = u"Unsupported SQL query.";
const WCHAR kNotValidFrec[] = u"Returned result is not valid FREC";

std::u16string TextOf(const CBstr& text) { return std::u16string(text.GetString(), static_cast<size_t>(text.GetLength())); }

[[noreturn]] void RaiseUnsupported() { throw CGenException(KxOLE_GENERROR, kUnsupportedQuery); }

[[noreturn]] void RaiseNoCommandPermission() {
  throw CGenException(FIELD_E_NO_PERMISSION, CBstrFromResourceId(kNoCommandPermissionText).GetString());
}

// Keeps the argument unless it is empty or "-".
void Store(CBstr& stored, const CBstr& given) {
  // An argument can therefore replace a stored text but not clear it: index fields given to one
  // Open stay in force for later ones until others are given.
  if (!given.IsEmpty() && given != CBstr(u"-")) stored = given;
}

// Removes the result file on every way out.
class ResultFile {
 public:
  explicit ResultFile(const CBstr& path) : path_(path) {}
  ~ResultFile() {
    if (!path_.IsEmpty()) DeleteFileW(path_.GetString());
  }
  // A copy would delete the file a second time, perhaps while the first owner still needs it.
  ResultFile(const ResultFile&) = delete;
  ResultFile& operator=(const ResultFile&) = delete;

  // The file's UTF-8 text as UTF-16; raises 1070 or 1069 as the steps fail.
  std::u16string Read() const {
    // Sharing for write lets the open succeed even if another handle to the file is still open for
    // writing.
    HANDLE file = CreateFileW(path_.GetString(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw CGenException(KxOLE_ERROR_PATH_NOT_FOUND, u"Can not open result file");
    // Closes the handle on the throws below as well. It is made only after the handle has been
    // tested.
    struct Closer {
      HANDLE file;
      ~Closer() { CloseHandle(file); }
    } closer{file};
    LARGE_INTEGER size{};
    // The upper limit, 2,147,483,647 bytes, is the largest count that fits the int
    // MultiByteToWideChar takes.
    if (!GetFileSizeEx(file, &size) || size.QuadPart < 0 || size.QuadPart > 0x7FFFFFFF)
      throw CGenException(KxOLE_ERROR_FILESYSTEM, Global::KxErrorText(KxOLE_ERROR_FILESYSTEM).GetString());
    std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    // A short read counts as a failure, so a cut-off text is not parsed as if it were whole.
    if (!bytes.empty() && (!ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
                           read != bytes.size()))
      throw CGenException(KxOLE_ERROR_FILESYSTEM, u"Can not read content of result file");
    // MultiByteToWideChar treats a zero length as an error, so an empty file is answered here.
    if (bytes.empty()) return {};
    // The first call measures and the second converts. With flags 0, malformed bytes become
    // replacement characters instead of failing the call.
    const int units = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::u16string text(static_cast<size_t>(units > 0 ? units : 0), u'\0');
    if (units > 0)
      MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), units);
    return text;
  }

 private:
  CBstr path_;
};

}  // namespace

Statement::Kind CRecordset::ClassifyStatement() const {
  Guard guard(lock_);
  return Statement::Classify(TextOf(statement_));
}

void CRecordset::CheckStatementText(Statement::Kind kind) const {
  const std::u16string text = TextOf(statement_);
  // A "[Filter]" text is the server's to read.
  if (kind == Statement::kOther || Statement::IsFilterText(text)) return;
  // Holds for full recordsets too: "SELECT A FROM T; DELETE FROM T" is refused, while a lone
  // trailing semicolon passes.
  if (Statement::HasSecondStatement(text)) RaiseUnsupported();
  // SELECT ... INTO makes a table: no read of a select-only recordset.
  if (kind == Statement::kSelect && ReadOnly() && Statement::HasTopLevelInto(text)) RaiseNoCommandPermission();
}

HRESULT CRecordset::CheckStatementPermission() {
  Guard guard(lock_);
  const Statement::Kind kind = ClassifyStatement();
  // The text rules come before the flags and raise by themselves, so the returns below are reached
  // only by a text that kept them.
  CheckStatementText(kind);
  if (kind == Statement::kSelect) return canSelect_ ? S_OK : S_FALSE;
  // A statement of no known kind could do anything, so it needs all four flags.
  if (kind == Statement::kOther) return canSelect_ && canUpdate_ && canDelete_ && canInsert_ ? S_OK : S_FALSE;
  return CheckWrite(kind);
}

HRESULT CRecordset::CheckWrite(Statement::Kind kind) {
  ProjectDataRef project;
  if (FAILED(CProjectData::FindForLink(link_, project)))
    throw CGenException(KxOLE_INTERNAL, CBstrFromResourceId(kInvalidProjectDataText).GetString());
  // Table names are read from an upper-cased copy; statement_ stays as written, because Open sends
  // it.
  CBstr upper = statement_;
  upper.MakeUpper();
  const std::u16string text = TextOf(upper);
  std::unique_ptr<IStatementWriteChecks> checks;
  if (kind == Statement::kInsert) {
    const std::u16string table = Statement::InsertTable(text);
    // An unreadable table name is refused before the flag is looked at, so it raises even where
    // inserting is not allowed.
    if (table.empty()) RaiseUnsupported();
    // S_FALSE is no refusal by itself: Open raises the permission error for it only when
    // ReadOnly() holds.
    if (!canInsert_) return S_FALSE;
    HRESULT hr = Global::MakeStatementWriteChecks(link_, checks);
    if (FAILED(hr)) return hr;
    hr = checks->VerifyAdd(table.c_str());
    return FAILED(hr) ? hr : S_OK;
  }
  if (kind == Statement::kDelete) {
    const std::u16string table = Statement::DeleteTable(text);
    if (table.empty()) RaiseUnsupported();
    if (!canDelete_) return S_FALSE;
    CKxUserSession* session = link_.UserSession();
    if (!session) throw CGenException(KxOLE_INTERNAL, CBstrFromResourceId(kInvalidProjectDataText).GetString());
    // These sessions pass before the checks object is made, so no grant is looked up for them.
    if (session->FieldCheckBypass() || Global::HexMaskFirstBitSet(session->Group().GetString())) return S_OK;
    HRESULT hr = Global::MakeStatementWriteChecks(link_, checks);
    if (FAILED(hr)) return hr;
    CBstr grant;
    hr = checks->DeleteGrant(table.c_str(), grant);
    if (FAILED(hr)) return hr;
    // No grant given means no check applies: Open carries on and hands S_FALSE back to its caller.
    if (grant.IsEmpty()) return S_FALSE;
    if (Global::HexMasksIntersect(grant.GetString(), session->Group().GetString())) return S_OK;
    throw CGenException(ITEM_E_NO_REMOVE, CBstrFromResourceId(kNoRemovePermissionText).GetString());
  }
  // Update. The site's SKIP_UPDATE_PERMISSIONS skips the customization's modify check, not the
  // command's own update flag: a read-only command stays read-only.
  CBstr skip;
  // Without login information skip stays empty, and the modify check below runs.
  if (CLoginInfo* login = link_.LoginInfo()) login->GetParameterValue(CBstr(u"SKIP_UPDATE_PERMISSIONS"), skip);
  // Tested before the table name is read, so with the setting on an update is not refused for an
  // unreadable table. Letter case does not matter: "y" counts as well.
  if (skip.CompareNoCase(u"Y") == 0) return canUpdate_ ? S_OK : S_FALSE;
  const std::u16string table = Statement::UpdateTable(text);
  if (table.empty()) RaiseUnsupported();
  if (!canUpdate_) return S_FALSE;
  HRESULT hr = Global::MakeStatementWriteChecks(link_, checks);
  if (FAILED(hr)) return hr;
  hr = checks->VerifyModify(table.c_str());
  return FAILED(hr) ? hr : S_OK;
}

void CRecordset::FillResult(const WCHAR* structure, const WCHAR* data) {
  Guard guard(lock_);
  // Filled apart and moved in only on success, so a raise leaves the old rows and cursor alone.
  CResultSet filled;
  if (!filled.Fill(structure, data)) throw CGenException(KxOLE_GENERROR, kNotValidFrec);
  mainResult_ = std::move(filled);
  // Needed even if the cursor was already at 0: it drops the row parsed from the replaced result.
  MoveTo(0);
}

// Stores the texts, checks them, builds the SQL, runs it and then takes the result. The texts are
// stored before the check, so a refused statement remains stored, and Refresh would try that one
// again.
HRESULT CRecordset::Open(const CBstr& statement, const CBstr& parameters, const CBstr& indexFields) {
  Guard guard(lock_);
  Store(statement_, statement);
  Store(parameters_, parameters);
  Store(indexFields_, indexFields);
  const HRESULT check = CheckStatementPermission();
  if (FAILED(check)) return check;
  // For any other recordset S_FALSE lets the run go on and becomes the return value.
  if (ReadOnly() && check == S_FALSE) RaiseNoCommandPermission();
  const Statement::Kind kind = ClassifyStatement();
  const bool indexRun = kind == Statement::kSelect && !indexFields_.IsEmpty();
  CBstr sql = statement_;
  if (indexRun) {
    const std::u16string text = TextOf(statement_);
    // A filter text is classed as a select, but its form is the server's, so no index query can be
    // built from it.
    if (Statement::IsFilterText(text)) RaiseUnsupported();
    // The fields are pasted into the SQL, so nothing but a name list may pass: "ID, [Name]" does,
    // "COUNT(*)" does not.
    if (!Statement::AreColumnNames(TextOf(indexFields_)))
      throw CGenException(PARAM_E_INVALID, u"The index fields must be a comma-separated list of column names.");
    const std::u16string query = Statement::BuildIndexQuery(text, TextOf(indexFields_));
    if (query.empty()) RaiseUnsupported();
    sql = CBstr(query.c_str(), static_cast<int>(query.size()));
  }
  LONG actual = 0;
  LONG affected = 0;
  CComBSTR structure;
  CComBSTR data;
  // No return value is tested: a server failure leaves as an exception, before the count or the
  // results are touched.
  Global::ServerCalls(link_).RunQuery(CComBSTR(sql.GetString()), -1, VARIANT_TRUE,
                                      CComBSTR(parameters_.GetString()), &actual, &affected, &structure, &data);
  affectedRows_ = affected;
  // Other kinds keep the earlier rows and cursor; only the affected count changes.
  if (kind == Statement::kSelect) {
    CResultSet filled;
    if (!filled.Fill(static_cast<BSTR>(structure), static_cast<BSTR>(data)))
      throw CGenException(KxOLE_GENERROR, kNotValidFrec);
    // The caller's place in the main rows survives an index run.
    if (indexRun) {
      indexResult_ = std::move(filled);
    } else {
      mainResult_ = std::move(filled);
      MoveTo(0);
    }
  }
  return check;
}

HRESULT CRecordset::ExecuteStreamedQuery(const CBstr& statement, LONG limit, LONG& status) {
  Guard guard(lock_);
  // Set first, so the caller reads -1 after any failure.
  status = -1;
  if (ReadOnly()) {
    // A select-only recordset runs what the checked road would let it run.
    const std::u16string text = TextOf(statement);
    // Judges the argument, not statement_: this road does not store its text, which is why Refresh
    // has nothing to repeat afterwards.
    const Statement::Kind kind = Statement::Classify(text);
    if (kind != Statement::kSelect) RaiseNoCommandPermission();
    if (!Statement::IsFilterText(text)) {
      if (Statement::HasSecondStatement(text)) RaiseUnsupported();
      if (Statement::HasTopLevelInto(text)) RaiseNoCommandPermission();
    }
  }
  CFRec request;
  request.AddItem(u"QUERY", statement.GetString());
  request.AddLong(u"LIMIT", limit);
  CComBSTR reply;
  CBstr path = Global::GetTempFileName();
  // Made before the server call, so the file is removed even if that call throws.
  const ResultFile kept(path);
  link_.GetQueryResultByStream(CComBSTR(request.GetRecordString().GetString()), CComBSTR(path.GetString()), &reply);
  // The answer is taken from the file; reply is not looked at.
  const std::u16string text = kept.Read();
  CFRec answer(text.c_str());
  if (answer.ReadRecord() != 1) throw CGenException(KxOLE_GENERROR, kNotValidFrec);
  // The mere presence of ERROR_MSG marks a failure, even with no text. It is tested before
  // FillResult, so the earlier rows survive.
  if (answer.IsAttribute(u"ERROR_MSG")) {
    const WCHAR* message = answer.GetValue(u"ERROR_MSG");
    throw CGenException(answer.GetLongValue(u"ERROR_CODE"), message ? message : u"");
  }
  FillResult(answer.GetValue(u"FIELDS"), answer.GetValue(u"DATA"));
  status = answer.IsAttribute(u"EXEC_QUERY_STATUS") ? answer.GetLongValue(u"EXEC_QUERY_STATUS") : -1;
  return S_OK;
}
