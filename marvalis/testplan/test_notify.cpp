// CKxBaseTest: the notification step (what the test's children, its coverage and its version
// control tell it) and the after-post step (the test instances hear of a new name).
#include <cwchar>

#include "connection/project_data.h"
#include "connection/server_link.h"
#include "connection/server_link_calls.h"
#include "connection/user_session.h"
#include "framework/notify_events.h"
#include "kx/com/combstr.h"
#include "runtime/cache/cache_settings.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"
#include "testplan/test_data.h"

namespace {

// The kind the test instances of test sets subscribe under.
constexpr LONG kTestInstanceKind = 12;

// The count after a prefix of `length` characters matched case-sensitively; false otherwise.
bool CountAfter(const CBstr& text, const WCHAR* prefix, size_t length, LONG& count) {
  // The length is tested first, so a shorter text is refused before the comparison. With the
  // prefix "ADD_DES" and length 7, "ADD_DES3" gives 3 and a bare "ADD_DES" gives 0. When the
  // prefix does not match, count is left as it was.
  if (static_cast<size_t>(text.GetLength()) < length || wcsncmp(text.GetString(), prefix, length) != 0) return false;
  count = static_cast<LONG>(wcstol(text.GetString() + length, nullptr, 10));
  return true;
}

}  // namespace

// Keeps the cached step count in step with the design steps and tells the test instances when the
// test gets its first step or loses its last. The count is read and written under one hold of the
// lock, so two notifications cannot both start from the same old value. The lock is left before
// the project is told, so that the subscribers are not called under it.
LONG CKxBaseTest::OnStepCount(bool added, LONG count, CRemApiLinkXPtr* link) {
  if (!link) return E_POINTER;
  LONG before = 0;
  LONG after = 0;
  {
    LockGuard guard(*this);
    HRESULT hr = ReadNumber(CBstr(u"TS_STEPS"), &before, nullptr, *link);
    if (FAILED(hr)) return hr;
    // The result is held at 0 or more: with 2 steps cached, removing 5 gives -3, which is stored
    // as 0. That still counts as reaching 0, so the instances are told.
    after = added ? before + count : before - count;
    if (after < 0) after = 0;
    hr = PutLoadedText(CBstr(u"TS_STEPS"), CBstr(std::to_string(after).c_str()), *link);
    if (FAILED(hr)) return hr;
  }
  // Only a count that leaves or reaches 0 concerns the test instances.
  const bool tell = added ? (before == 0 && after != 0) : (before != 0 && after == 0);
  if (!tell) return S_OK;
  const ProjectDataRef& project = ProjectData();
  // Without project data there is nobody to tell; the new count is already stored, so this is a
  // success.
  if (project.IsNull()) return S_OK;
  CBstr text(added ? u"ADD_DES" : u"EMP_DES");
  return project->NotifyAllOfKind(kTestInstanceKind, added ? NotifyEvent::kChildAdded : NotifyEvent::kChildRemoved,
                                  text, link);
}

// The same read, add or subtract, and floor at 0 as for the steps, but nobody else is told, so the
// lock can be held to the end. From 1, adding 2 stores "3".
LONG CKxBaseTest::OnConfigurationCount(bool added, LONG count, CRemApiLinkXPtr* link) {
  if (!link) return E_POINTER;
  LockGuard guard(*this);
  LONG before = 0;
  HRESULT hr = ReadNumber(CBstr(u"TS_CONFIGURATIONS_COUNT"), &before, nullptr, *link);
  if (FAILED(hr)) return hr;
  LONG after = added ? before + count : before - count;
  if (after < 0) after = 0;
  return PutLoadedText(CBstr(u"TS_CONFIGURATIONS_COUNT"), CBstr(std::to_string(after).c_str()), *link);
}

LONG CKxBaseTest::OnUnlockOwner(const CBstr& text, CRemApiLinkXPtr* link) {
  if (!link) return E_POINTER;
  LockGuard guard(*this);
  try {
    // With unsaved field changes, or without a lock, the server is not asked to unlock. The cached
    // lock state is reset below all the same.
    if (!Fields().AnyModified() && IsLocked()) {
      CKxUserSession* session = link->UserSession();
      const bool ownerKnown = !LockUser().IsEmpty();
      // A lock whose owner is not known counts as this user's. A known owner must match the
      // session's user name in any letter case, and without a session it cannot match.
      const bool mine = !ownerKnown || (session && LockUser().CompareNoCase(session->UserName()) == 0);
      // A read time ahead of now (the clock was set back) proves nothing about the lock's age.
      const LONGLONG age = CacheManager::NowSeconds() - LockReadTime();
      // The limit itself is still fresh: with a time-out of 2 hours, an age of 7200 seconds
      // passes, while 7201 and -5 do not.
      const bool fresh = age >= 0 && age <= static_cast<LONGLONG>(LockTimeOutHours()) * 3600;
      const LONG id = NumericId();
      if (mine && fresh && id != -1) {
        CFRec request;
        request.AddItem(u"TYPE", TableName());
        request.AddItem(u"KEY", CBstr(std::to_string(id).c_str()));
        CComBSTR answer;
        // The answer is not read. A failing call throws to the catch block, which resets the lock
        // state as well.
        Global::ServerCalls(*link).ObjectUnlock(CComBSTR(request.GetRecordString().GetString()), &answer);
      }
    }
    // Released or not, the cached lock state is forgotten.
    ResetLockState();
    locked_ = false;
    if (text.CompareNoCase(u"Empty") == 0) return PutLoadedText(CBstr(u"TS_STEP_PARAMS_DATA"), CBstr(u"Empty"), *link);
    CFRec record(text);
    // Only a text that opens with a brace and parses as a record carries parameter data. It is
    // stored whole, and then the flag HAS_TEST_PARAMS is set. Other texts leave both fields alone
    // and still give S_OK.
    if (!text.IsEmpty() && text.GetString()[0] == u'{' && record.ReadRecord() == 1) {
      HRESULT hr = PutLoadedText(CBstr(u"TS_STEP_PARAMS_DATA"), text, *link);
      if (FAILED(hr)) return hr;
      return PutLoadedText(CBstr(u"HAS_TEST_PARAMS"), CBstr(u"Y"), *link);
    }
    return S_OK;
  } catch (...) {
    // The reset is repeated here because the exception may have come before the one above; a
    // failed unlock must not leave the old lock state behind.
    ResetLockState();
    locked_ = false;
    return ErrorFromCurrentException();
  }
}

// Applies an event to the test's cached fields first and then hands it to CKxBaseField::OnNotify.
// A failed step returns before the base class hears of the event. S_FALSE answers any event once
// the object's last release has begun.
LONG CKxBaseTest::OnNotifyStep(CNotifyPayload& payload, CRemApiLinkXPtr* link) {
  if (LastReleaseBegun()) return S_FALSE;
  const CBstr& text = payload.text;
  LONG count = 0;
  HRESULT hr = S_OK;
  switch (payload.event) {
    case NotifyEvent::kChildAdded:
    case NotifyEvent::kChildRemoved: {
      const bool added = payload.event == NotifyEvent::kChildAdded;
      // A step count is answered in full by OnStepCount and returns at once, so the base class
      // does not see it, unlike the configuration count below. The prefix has to fit the event:
      // "ADD_DES" on a removal does not match.
      if (CountAfter(text, added ? u"ADD_DES" : u"EMP_DES", 7, count)) return OnStepCount(added, count, link);
      if (CountAfter(text, u"TEST_CONFIGS", 12, count)) {
        hr = OnConfigurationCount(added, count, link);
      } else if (!added && link) {
        // A removal with neither prefix may carry a record with the remaining step parameters. A
        // record without that value stores an empty text.
        CFRec record(text);
        if (record.ReadRecord() == 1) {
          const WCHAR* data = record.GetValue(u"TS_STEP_PARAMS_DATA");
          hr = PutLoadedText(CBstr(u"TS_STEP_PARAMS_DATA"), CBstr(data ? data : u""), *link);
        }
      }
      break;
    }
    case NotifyEvent::kStepCountQuery: {
      if (!link) return E_POINTER;
      LONG steps = 0;
      hr = ReadNumber(CBstr(u"TS_STEPS"), &steps, nullptr, *link);
      if (FAILED(hr)) return hr;
      // The answer travels back in the payload, replacing the text of the question, so the sender
      // must read it after the call.
      payload.text = CBstr(std::to_string(steps).c_str());
      break;
    }
    case NotifyEvent::kCoverageChanged:
      if (!link) return E_POINTER;
      // The count is kept twice, as an atomic number and as the field's text, and both have to be
      // updated together. A text that is not a number counts as 0.
      coverCount_.store(static_cast<LONG>(wcstol(text.GetString(), nullptr, 10)));
      hr = PutLoadedText(CBstr(u"TEST_COVER_COUNT"), text, *link);
      break;
    case NotifyEvent::kLockOwner: {
      if (!link) return E_POINTER;
      bool changed = false;
      hr = _LockObject(*link, &changed);
      break;
    }
    case NotifyEvent::kUnlockOwner:
      hr = OnUnlockOwner(text, link);
      break;
    case NotifyEvent::kVersionChanged:
      if (!link) return E_POINTER;
      if (wcsncmp(text.GetString(), u"NEW_PAT", 7) == 0) {
        hr = RefreshEx(*link);
        if (SUCCEEDED(hr)) {
          BSTR path = nullptr;
          // The path is read only for its result, so a path that cannot be read after the refresh
          // fails the notification. The string belongs to this code and is freed on failure too,
          // since SysFreeString accepts null.
          hr = GetFieldString(CBstr(u"TS_PATH"), &path, nullptr, *link);
          SysFreeString(path);
        }
      }
      break;
    case NotifyEvent::kParametersChanged:
      if (!link) return E_POINTER;
      hr = PutLoadedText(CBstr(u"HAS_TEST_PARAMS"), text, *link);
      // Stored only after the flag was stored, so a failure of the first write leaves the old
      // parameter data in place.
      if (SUCCEEDED(hr)) hr = PutLoadedText(CBstr(u"TS_STEP_PARAMS_DATA"), CBstr(u"Empty2"), *link);
      break;
    case NotifyEvent::kAlertChanged:
      if (!link) return E_POINTER;
      hr = UpdateAlertFromReply(text, *link);
      break;
    case NotifyEvent::kComponentsChanged:
      if (!link) return E_POINTER;
      hr = PutLoadedText(CBstr(u"TS_HAS_COMPONENTS"), text, *link);
      break;
    default:
      break;
  }
  if (FAILED(hr)) return hr;
  return CKxBaseField::OnNotify(payload, link);
}

HRESULT CKxBaseTest::AfterPostStep(const CBstr& reply, IDispatch* item, const CRemApiLinkXPtr& link) {
  // Only a changed name is announced, and this happens before the base class's after-post step,
  // while the field still counts as modified.
  if (IsFieldModifiedLocked(CBstr(u"TS_NAME"))) {
    BSTR name = nullptr;
    const HRESULT hr = GetFieldString(CBstr(u"TS_NAME"), &name, item, link);
    const CBstr text(name, false);
    if (FAILED(hr)) return hr;
    CFRec record;
    record.AddItem(u"TS_NAME", text);
    CBstr told = record.GetRecordString();
    const ProjectDataRef& project = ProjectData();
    if (!project.IsNull()) {
      // The notification takes a pointer to a link it may change, and link is const here, so a
      // copy is passed.
      CRemApiLinkXPtr context = link;
      const LONG result = project->NotifyAllOfKind(kTestInstanceKind, NotifyEvent::kFieldsChanged, told, &context);
      // The answer is an HRESULT in a LONG, so a negative value is a failure. It ends the method
      // before the base class's after-post step has run.
      if (result < 0) return result;
    }
  }
  return CKxBaseField::_AfterPost_(reply, item, link);
}
