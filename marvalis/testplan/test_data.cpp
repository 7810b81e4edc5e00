// CKxBaseTest: construction, the field rules, the post of a new test, the fetch, the refresh and
// the test's small members. The notification steps are in test_notify.cpp, the paths in
// test_paths.cpp.
#include "testplan/test_data.h"

#include <cwchar>

#include "connection/login_info.h"
#include "connection/project_data.h"
#include "connection/remapi_context.h"
#include "connection/server_link.h"
#include "connection/server_link_calls.h"
#include "connection/user_session.h"
#include "defects_alerts.h"
#include "kx/com/combstr.h"
#include "kx/debugout.h"
#include "kx/oledate.h"
#include "runtime/ids/versioned_id.h"
#include "runtime/permissions/hex_mask.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"
#include "runtime_errors.h"
#include "testplan.h"

namespace {

// Holds the test's data rules from creation to refresh. InitNewItem fills a new test's first
// fields, PutFieldValue cleans paths and names on the way in, and _BeforePost_ builds the creation
// record that _DoPost_ sends. Fetches go through SendFetchRequest, which adds its own items, and
// then FetchTestValue, which picks the call for a current or a stored version. The small getters
// rest on ReadNumber or the base class's field readers. subjectId_ carries the subject from
// InitNewItem to the post, and ignoreDataHiding_ changes later fetch requests.
constexpr WCHAR kRepositoryText[] = u"The specified test path is the main Test Repository path.";
constexpr WCHAR kBackslashText[] = u"The character '\\' is not allowed.";
constexpr WCHAR kTestNoPermissionText[] = u"You do not have the required permissions to execute this action.";

bool IsBlank(WCHAR c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; }

// Cuts blanks at both ends only: "  My  test " becomes "My  test", and a text of nothing but
// blanks becomes empty.
CBstr Trimmed(const CBstr& text) {
  const WCHAR* begin = text.GetString();
  const WCHAR* end = begin + text.GetLength();
  while (begin < end && IsBlank(*begin)) ++begin;
  while (end > begin && IsBlank(end[-1])) --end;
  return CBstr(std::u16string(begin, end).c_str());
}

}  // namespace

namespace Global {

bool IsTestPlanAdministrator(const CRemApiLinkXPtr& link) {
  CKxUserSession* session = link.UserSession();
  if (!session) return false;
  // Either bypass of the session is enough; the group's mask counts only when neither is set.
  // Without a session the answer is false.
  if (session->FieldCheckBypass() || session->WorkflowBypass()) return true;
  return Global::HexMaskFirstBitSet(session->Group().GetString());
}

}  // namespace Global

CKxBaseTest::CKxBaseTest(const CObjectTypeInfo* type) : CKxBaseField(type), CSupportAssets(CBstr(u"TEST")) {
  SetErrorSource(type ? type->clsid_ : GUID_NULL, KxIidOf<IAlertable>());
}

CKxBaseTest::~CKxBaseTest() {
  stepParams_.Release();
  bugLinkFactory_.Release();
}

void CKxBaseTest::DebugDump() {
  if (!KxDebugOutputWanted()) return;
  CBstr name;
  {
    // The block limits the lock to reading the name, so the debug output is written without
    // holding it.
    LockGuard guard(*this);
    Fields().CurrentValue(CBstr(u"TS_NAME"), name);
  }
  const std::u16string text = u"<CBase><![CDATA[TS_NAME = " + std::u16string(name.GetString()) + u"]]></CBase>\r\n";
  OutputDebugStringW(text.c_str());
}

// Converts the id to a number, so a text id "42" gives 42. Both a failed read and an id that is no
// number give -1, which callers pass on as it is.
LONG CKxBaseTest::NumericId() {
  _variant_t id;
  if (FAILED(get_ID(&id))) return -1;
  _variant_t number;
  if (FAILED(VariantChangeType(&number, &id, 0, VT_I4))) return -1;
  return number.lVal;
}

CBstr CKxBaseTest::TestRepository() const {
  const ProjectDataRef& project = ProjectData();
  return project.IsNull() ? CBstr() : project->Settings().TestRepository();
}

HRESULT CKxBaseTest::PutLoadedText(const CBstr& name, const CBstr& value, const CRemApiLinkXPtr& link) {
  _variant_t text(value.GetString());
  return PutLoadedFieldValue(name, text, link);
}

// Reads a field as text and takes the number at its start: "12" gives 12, while empty text or text
// without leading digits gives 0. On a failed read the out value is left untouched.
HRESULT CKxBaseTest::ReadNumber(const CBstr& name, LONG* number, IDispatch* item, const CRemApiLinkXPtr& link) {
  if (!number) return E_POINTER;
  BSTR value = nullptr;
  const HRESULT hr = GetFieldString(name, &value, item, link);
  const CBstr text(value, false);
  if (FAILED(hr)) return hr;
  *number = text.IsEmpty() ? 0 : static_cast<LONG>(wcstol(text.GetString(), nullptr, 10));
  return S_OK;
}

HRESULT CKxBaseTest::InitNewItem(const VARIANT& subject, const CRemApiLinkXPtr& link) {
  LockGuard guard(*this);
  HRESULT hr = CKxBaseField::InitNewItem(subject, link);
  if (FAILED(hr)) return hr;
  _variant_t number;
  // A subject that does not convert to a number is kept as -1, which means no subject: TS_SUBJECT
  // is then not set here and _BeforePost_ leaves SUBJECT out.
  subjectId_ = SUCCEEDED(VariantChangeType(&number, &subject, 0, VT_I4)) ? number.lVal : -1;
  // The starting values below are for a test that is not posted yet; for any other, only
  // subjectId_ changes.
  if (!IsVirtual()) return hr;
  try {
    if (subjectId_ != -1) {
      const HRESULT subjectSet = PutLoadedText(CBstr(u"TS_SUBJECT"), CBstr(std::to_string(subjectId_).c_str()), link);
      if (FAILED(subjectSet)) return subjectSet;
    }
    const HRESULT steps = PutLoadedText(CBstr(u"TS_STEPS"), CBstr(u"0"), link);
    if (FAILED(steps)) return steps;
    CKxUserSession* session = link.UserSession();
    if (!session) return MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
    const HRESULT designer = SetDefaultFieldValue(CBstr(u"TS_RESPONSIBLE"), session->UserName(), link);
    if (FAILED(designer)) return designer;
    return hr;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

// Makes a path relative to the test repository. With the repository C:\Rep, "c:\rep\a\b\" first
// loses its last backslash, then the matching prefix and its separator, leaving "a\b". "C:\Rep2\x"
// stays whole, because the character after the prefix is no backslash. The caller's path is
// changed only on success.
HRESULT CKxBaseTest::CleanPath(CBstr& path) {
  std::u16string text(path.GetString());
  // The text is UTF-16: a trailing backslash is never the second half of a double-byte character.
  if (!text.empty() && text.back() == u'\\') text.pop_back();
  const CBstr repository = TestRepository();
  const size_t length = repository.GetLength();
  if (length > 0 && text.size() >= length &&
      _wcsnicmp(text.c_str(), repository.GetString(), length) == 0 &&
      (text.size() == length || text[length] == u'\\')) {
    text = text.size() > length ? text.substr(length + 1) : std::u16string();
    // The repository folder itself, with or without a closing backslash, leaves nothing after the
    // prefix and is refused.
    if (text.empty()) return MakeKxErrorText(TEST_E_REPOSITORY, CBstr(kRepositoryText));
  }
  path = CBstr(text.c_str());
  return S_OK;
}

HRESULT CKxBaseTest::PutFieldValue(const WCHAR* name, const VARIANT& value, IDispatch* item,
                                   const CRemApiLinkXPtr& link) {
  try {
    const bool isPath = name && lstrcmpiW(name, u"TS_PATH") == 0;
    const bool isName = name && lstrcmpiW(name, u"TS_NAME") == 0;
    // Only TS_PATH and TS_NAME, in any case, have rules here; other fields and a null name go
    // straight to the base class.
    if (!isPath && !isName) return CKxBaseField::PutFieldValue(name, value, item, link);
    CBstr text;
    HRESULT hr = VariantToFieldText(text, CBstr(name), value, link);
    if (FAILED(hr)) return hr;
    if (isPath) {
      // An empty path skips the cleaning, so the field can be cleared.
      if (!text.IsEmpty()) {
        hr = CleanPath(text);
        if (FAILED(hr)) return hr;
      }
    } else {
      // The whole name is checked before trimming, and a single backslash anywhere refuses it.
      if (wcschr(text.GetString(), u'\\')) return MakeKxErrorText(TEST_E_CREATE, CBstr(kBackslashText));
      text = Trimmed(text);
    }
    // From here on the cleaned text replaces the caller's value, so the base class stores "My
    // test" for " My test ".
    _variant_t cleaned(text.GetString());
    return CKxBaseField::PutFieldValue(name, cleaned, item, link);
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseTest::_BeforePost_(CBstr& record, IDispatch* item, const CRemApiLinkXPtr& link) {
  LockGuard guard(*this);
  // A test that exists already has no creation record; the base class prepares its post alone.
  if (!IsVirtual()) return CKxBaseField::_BeforePost_(record, item, link);
  try {
    CFRec start;
    if (subjectId_ != -1) start.AddItem(u"SUBJECT", CBstr(std::to_string(subjectId_).c_str()));
    static constexpr struct {
      const WCHAR* field;
      const WCHAR* item;
    } kCreated[] = {{u"TS_TYPE", u"TYPE"}, {u"TS_NAME", u"NAME"}, {u"TS_RESPONSIBLE", u"TESTER"}};
    for (const auto& created : kCreated) {
      BSTR value = nullptr;
      const HRESULT hr = GetFieldString(CBstr(created.field), &value, item, link);
      const CBstr text(value, false);
      if (FAILED(hr)) return hr;
      start.AddItem(created.item, text);
    }
    // A second loop, so that a failed read above leaves all the modified marks as they were. The
    // marks are cleared because these three values already stand in the creation record; the base
    // step that follows then finds the fields unmodified.
    for (const auto& created : kCreated) {
      const HRESULT hr = ClearFieldModified(CBstr(created.field));
      if (FAILED(hr)) return hr;
    }
    // Replaces what the caller passed in, and must come before the base step, which continues with
    // this record.
    record = start.GetRecordString();
    return CKxBaseField::_BeforePost_(record, item, link);
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseTest::_DoPost_(const CBstr& record, CBstr& reply, const CRemApiLinkXPtr& link, LONG) {
  try {
    CComBSTR answer;
    Global::ServerCalls(link).PostTest(CComBSTR(record.GetString()), &answer);
    // Set only after the call has returned, so an exception leaves the caller's reply unchanged.
    reply = KxBstrText(answer);
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseTest::SendFetchRequest(const CBstr& request, CBstr& reply, const CRemApiLinkXPtr& link) {
  try {
    CFRec record(request);
    // The request is read as a record first, so the items below are added to what was asked for; a
    // negative result means it could not be read.
    if (record.ReadRecord() < 0) return MakeKxErrorCode(KxOLE_UNEXPECTED);
    // The item is sent only while the flag is set; otherwise the request says nothing about
    // hiding.
    if (ignoreDataHiding_.load()) record.AddItem(u"HIDING", u"Y");
    record.AddItem(u"HAS_LINKAGE", CBstr());
    return FetchTestValue(record.GetRecordString(), reply, link);
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseTest::FetchTestValue(const CBstr& request, CBstr& reply, const CRemApiLinkXPtr& link) {
  // The type of the test's id decides: a versioned id goes to the history call, any other to the
  // normal one. Neither path catches exceptions; the catch in SendFetchRequest turns them into a
  // result.
  if (dynamic_cast<const CVersionedID*>(Ids().ExtensibleId())) return GetHistTestValue(request, reply, link);
  CComBSTR answer;
  Global::ServerCalls(link).GetTestValue(CComBSTR(request.GetString()), &answer);
  reply = KxBstrText(answer);
  return S_OK;
}

HRESULT CKxBaseTest::GetHistTestValue(const CBstr& request, CBstr& reply, const CRemApiLinkXPtr& link) {
  CComBSTR answer;
  Global::ServerCalls(link).GenericFRecCall(CComBSTR(u"GetHistTestValue"), CComBSTR(request.GetString()), &answer);
  reply = KxBstrText(answer);
  return S_OK;
}

HRESULT CKxBaseTest::RefreshEx(const CRemApiLinkXPtr& link) {
  {
    // This lock ends with its block, before the project's data lock is taken, so the two are not
    // nested here.
    LockGuard guard(*this);
    stepParams_.Release();
  }
  const ProjectDataRef& project = ProjectData();
  if (!project.IsNull()) {
    // Covers only the invalidation and is given back before the refresh. The cached design steps
    // are dropped first, so that they do not outlive the old state of the test.
    CProjectData::DataLock guard(*project);
    const ULONGLONG connection = link.Context() ? link.Context()->Serial() : 0;
    project->InvalidateCaches(connection, CBstr(u"DESSTEPS"),
                              CProjectCaches::kInvalidateObjects | CProjectCaches::kInvalidateLists |
                                  CProjectCaches::kInvalidateData);
  }
  // The result is kept instead of returned at once, so the alerts are reset even when the refresh
  // failed.
  const HRESULT hr = Refresh(link, true);
  ResetAlerts();
  return hr;
}

HRESULT CKxBaseTest::LoadAlerts(const CRemApiLinkXPtr& link) {
  try {
    BSTR records = nullptr;
    const HRESULT hr = GetFieldString(CBstr(u"ALERT_DATA"), &records, nullptr, link, false);
    const CBstr text(records, false);
    if (FAILED(hr)) return hr;
    // Reached only after a successful read, so a failed one does not touch the alerts already
    // there.
    FillAlerts(CBstr(kTable), NumericId(), -1, -1, text);
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseTest::GetVersionNumber(LONG* number, const CRemApiLinkXPtr& link) {
  return ReadNumber(CBstr(u"TS_VC_VERSION_NUMBER"), number, nullptr, link);
}

HRESULT CKxBaseTest::GetHasCoverage(VARIANT_BOOL* has, IDispatch* item, const CRemApiLinkXPtr& link) {
  if (!has) return E_POINTER;
  LONG count = 0;
  const HRESULT hr = ReadNumber(CBstr(u"TEST_COVER_COUNT"), &count, item, link);
  if (FAILED(hr)) return hr;
  // The fresh count also goes into coverCount_, the same member that the cover list and the
  // coverage removal update.
  coverCount_.store(count);
  *has = count > 0 ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CKxBaseTest::PutTemplateTest(VARIANT_BOOL value, IDispatch* item, const CRemApiLinkXPtr& link) {
  // Held over both the read and the write, so no other holder of the lock can change the field
  // between the comparison and the put.
  LockGuard guard(*this);
  VARIANT_BOOL current = VARIANT_FALSE;
  const HRESULT hr = GetFieldBool(CBstr(u"TS_TEMPLATE"), &current, item, link);
  if (FAILED(hr)) return hr;
  const bool wanted = value != VARIANT_FALSE;
  // An equal value ends here without a write. Any nonzero input counts as true, so 1 equals a
  // stored VARIANT_TRUE.
  if (wanted == (current != VARIANT_FALSE)) return S_OK;
  return PutFieldBool(CBstr(u"TS_TEMPLATE"), wanted ? VARIANT_TRUE : VARIANT_FALSE, item, link);
}

HRESULT CKxBaseTest::GetHasParam(VARIANT_BOOL* has, IDispatch* item, const CRemApiLinkXPtr& link) {
  if (!has) return E_POINTER;
  LockGuard guard(*this);
  return GetFieldBool(CBstr(u"HAS_TEST_PARAMS"), has, item, link);
}

HRESULT CKxBaseTest::GetIgnoreDataHiding(VARIANT_BOOL* ignore, const CRemApiLinkXPtr& link) {
  // The permission comes before the pointer check: a user without it gets the permission error
  // even with a null pointer.
  if (!Global::IsTestPlanAdministrator(link)) return MakeKxErrorText(FIELD_E_NO_PERMISSION, CBstr(kTestNoPermissionText));
  if (!ignore) return E_POINTER;
  *ignore = ignoreDataHiding_.load() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CKxBaseTest::PutIgnoreDataHiding(VARIANT_BOOL ignore, const CRemApiLinkXPtr& link) {
  if (!Global::IsTestPlanAdministrator(link)) return MakeKxErrorText(FIELD_E_NO_PERMISSION, CBstr(kTestNoPermissionText));
  // Takes effect with the next fetch request; values that are already loaded are not read again
  // here.
  ignoreDataHiding_.store(ignore == VARIANT_TRUE);
  return S_OK;
}

HRESULT CKxBaseTest::GetExecDate(DATE* date, IDispatch* item, const CRemApiLinkXPtr& link) {
  if (!date) return E_POINTER;
  *date = 0;
  BSTR status = nullptr;
  // The status text is dropped at once. The read is done for its outcome: it must succeed before
  // the date and time fields are looked at, and those are used only if they are loaded by then.
  HRESULT hr = GetFieldString(CBstr(u"TS_EXEC_STATUS"), &status, item, link);
  SysFreeString(status);
  if (FAILED(hr)) return hr;
  LockGuard guard(*this);
  CBstr day;
  CBstr time;
  // From here on S_FALSE, with the date left at 0, means that there is no usable execution date;
  // it is not an error.
  if (!IsFieldLoaded(CBstr(u"TEST_EXEC_DATE")) || !IsFieldLoaded(CBstr(u"TEST_EXEC_TIME"))) return S_FALSE;
  Fields().CurrentValue(CBstr(u"TEST_EXEC_DATE"), day);
  Fields().CurrentValue(CBstr(u"TEST_EXEC_TIME"), time);
  if (day.IsEmpty()) return S_FALSE;
  int year = 0, month = 0, dayOfMonth = 0, hour = 0, minute = 0, second = 0;
  const std::string text = KxToUtf8(std::u16string(day.GetString()) + u" " + time.GetString());
  // Three numbers are enough: "2024-03-05" without a time gives midnight, because hour, minute and
  // second start at 0. Fewer than three is treated as no date.
  if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &year, &month, &dayOfMonth, &hour, &minute, &second) < 3)
    return S_FALSE;
  SYSTEMTIME when{};
  when.wYear = static_cast<WORD>(year);
  when.wMonth = static_cast<WORD>(month);
  when.wDay = static_cast<WORD>(dayOfMonth);
  when.wHour = static_cast<WORD>(hour);
  when.wMinute = static_cast<WORD>(minute);
  when.wSecond = static_cast<WORD>(second);
  double value = 0;
  // A date that cannot exist, such as month 13, fails the conversion and also answers S_FALSE.
  if (!SystemTimeToVariantTime(&when, &value)) return S_FALSE;
  *date = value;
  return S_OK;
}
