/*
 * Keeps a cached list of alerts for one owner and runs the queries, creations, follow-up changes
 * and deletions on it. The owner is a single entity when key1_ is 0 or more, or else a mix of
 * entities whose keys are read from each record. Public operations take the lock, load the cache
 * if needed and then work on alertList_. Creations, follow-up changes and deletions go to the
 * server first, and the cache changes only after that call has returned. The follow-up is an entry
 * of the same list, told apart by its type and left out of the alert lists.
 */
#include "defects/alerts/alert_manager_part.h"

#include <cmath>
#include <utility>

#include "connection/project_data.h"
#include "connection/server_link.h"
#include "connection/server_link_calls.h"
#include "connection/user_session.h"
#include "defects/alerts/alert.h"
#include "defects/alerts/alert_record.h"
#include "framework/list.h"
#include "framework_seams.h"
#include "kx/com/combstr.h"
#include "kx/com/comptr.h"
#include "kx/comutil.h"
#include "kx/oledate.h"
#include "runtime/errors/gen_exception.h"
#include "runtime/errors/make_error.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"

namespace {

const WCHAR kNotConnectedText[] = u"Project is not connected.";

// The reply of a server call as text.
CBstr Text(const CComBSTR& reply) { return KxBstrText(reply); }

// The project's connection-wide manager is dropped, so that the next request makes a fresh one.
void ReleaseProjectAlertManager(const CRemApiLinkXPtr& link) {
  ProjectDataRef project;
  if (SUCCEEDED(CProjectData::FindForLink(link, project)) && !project.IsNull()) project->ReleaseAlertManager();
}

// A DATE moved to whole seconds, so that texts of one second compare as equal.
long long WholeSeconds(DATE date) { return std::llround(date * 86400.0); }

}  // namespace

CBaseAlertAndFollowUpManager::CBaseAlertAndFollowUpManager() { InitializeCriticalSection(&lock_); }

CBaseAlertAndFollowUpManager::~CBaseAlertAndFollowUpManager() {
  text_.Empty();
  alertList_.clear();
  DeleteCriticalSection(&lock_);
}

void CBaseAlertAndFollowUpManager::SetErrorSource(REFCLSID source, REFIID iid) {
  source_ = source;
  iid_ = iid;
}

// Sorts the exception being handled into an HRESULT by throwing it again. It must be called from a
// catch block, since a bare throw with no current exception ends the process.
HRESULT CBaseAlertAndFollowUpManager::ErrorOfCall() {
  try {
    throw;
  } catch (const _com_error& error) {
    return Global::MakeKxError(error, source_, iid_);
  } catch (const CGenException& error) {
    return Global::MakeKxError(error.Code(), error.Message().GetString(), source_, iid_);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return Global::MakeKxError(KxOLE_UNEXPECTED, source_, iid_);
  }
}

HRESULT CBaseAlertAndFollowUpManager::ErrorOf(LONG code, const WCHAR* text) {
  return Global::MakeKxError(code, text, source_, iid_);
}

// ---- the cache ----

HRESULT CBaseAlertAndFollowUpManager::LoadAlerts(const CRemApiLinkXPtr&) {
  // Loads no alerts: it marks the cache loaded with an empty list and keys of -1, which stand for
  // no single owner.
  FillAlerts(CBstr(), -1, -1, -1, CBstr());
  return S_OK;
}

void CBaseAlertAndFollowUpManager::FillAlerts(const CBstr& entityType, LONG key1, LONG key2, LONG key3,
                                              const CBstr& records) {
  // Several callers already hold the guard when they get here. That works because lock_ is a
  // critical section, which its owning thread may enter again.
  CLockGuard guard(*this);
  // A refill replaces the entries but ignores the owner arguments, so the owner stays the one of
  // the first fill. After ResetAlerts the next fill counts as a first one and sets the owner anew.
  if (loaded_) {
    alertList_.clear();
    listCount_ = 0;
  } else {
    entityType_ = entityType;
    key1_ = key1;
    key2_ = key2;
    key3_ = key3;
    loaded_ = true;
  }
  CFRec reader(records);
  while (reader.ReadRecord() == 1) {
    // Without a single owner each record must name its own entity and keys. With one, the stored
    // owner is used and those fields of the reply are not read.
    if (key1_ < 0) {
      PushFront(Global::ReadAlertRecord(reader, reader.GetLongValue(u"AT_KEY1"), reader.GetLongValue(u"AT_KEY2"),
                                        reader.GetLongValue(u"AT_KEY3"), CBstr(reader.GetValue(u"AT_ENTITY_TYPE"))));
    } else {
      PushFront(Global::ReadAlertRecord(reader, key1_, key2_, key3_, entityType_));
    }
  }
}

// New entries go to the front, so records read as 1, 2, 3 are cached as 3, 2, 1. PushFront and
// Erase both set listCount_ from the list, which keeps the two in step.
void CBaseAlertAndFollowUpManager::PushFront(CAlertRecord record) {
  alertList_.push_front(std::move(record));
  listCount_ = static_cast<LONG>(alertList_.size());
}

// Erasing from a std::list invalidates only the erased entry's iterator. DeleteFound relies on
// this when it erases several stored entries in turn.
void CBaseAlertAndFollowUpManager::Erase(Entry entry) {
  alertList_.erase(entry);
  listCount_ = static_cast<LONG>(alertList_.size());
}

void CBaseAlertAndFollowUpManager::ResetAlerts() {
  CLockGuard guard(*this);
  // The owner keys are left in place, but with loaded_ false the next fill overwrites them.
  loaded_ = false;
  alertList_.clear();
  listCount_ = 0;
}

bool CBaseAlertAndFollowUpManager::IsLoaded() {
  CLockGuard guard(*this);
  return loaded_;
}

// Reads loaded_ without locking, so the caller must hold the guard. A failed load leaves loaded_
// false unless the fill had begun, and the next operation then tries again.
HRESULT CBaseAlertAndFollowUpManager::EnsureLoaded(const CRemApiLinkXPtr& link) {
  if (loaded_) return S_OK;
  try {
    return LoadAlerts(link);
  } catch (...) {
    return ErrorOfCall();
  }
}

HRESULT CBaseAlertAndFollowUpManager::UpdateAlertFromReply(const CBstr& text, const CRemApiLinkXPtr& link) {
  CLockGuard guard(*this);
  HRESULT hr = EnsureLoaded(link);
  if (FAILED(hr)) return hr;
  // A cache without a single owner has no keys to give the record, so the reply is ignored.
  if (key1_ < 0) return S_OK;
  CFRec reader(text);
  if (reader.ReadRecord() != 1) return S_OK;
  CAlertRecord record = Global::ReadAlertRecord(reader, key1_, key2_, key3_, entityType_);
  for (auto it = alertList_.begin(); it != alertList_.end(); ++it) {
    // An id that is not cached is passed over: this method updates entries and does not add them.
    if (it->id_ != record.id_) continue;
    Erase(it);
    PushFront(std::move(record));
    // The loop must stop here, because Erase has invalidated the iterator it would advance.
    break;
  }
  return S_OK;
}

CBaseAlertAndFollowUpManager::Entry CBaseAlertAndFollowUpManager::FirstFollowUp() {
  for (auto it = alertList_.begin(); it != alertList_.end(); ++it) {
    if (it->alertType_ == kFollowUpAlert) return it;
  }
  return alertList_.end();
}

// Walks alertList_ without locking, so the caller must hold the guard. The out-parameter is set
// only after every alert was added. On a failure the half-built list is released and the caller
// keeps its null.
HRESULT CBaseAlertAndFollowUpManager::MakeList(IList** list, const CRemApiLinkXPtr& link) {
  CComPtr<IList> made;
  HRESULT hr = Global::MakeFrameworkPlainList(&made);
  if (FAILED(hr)) return hr;
  for (const CAlertRecord& record : alertList_) {
    if (record.alertType_ == kFollowUpAlert) continue;
    CComPtr<IDispatch> alert;
    hr = Global::MakeAlert(record, link, &alert);
    if (FAILED(hr)) return hr;
    VARIANT item;
    item.vt = VT_DISPATCH;
    // The VARIANT only borrows the pointer. The reference belongs to the smart pointer, which
    // releases it at the end of each pass, so the item must not be cleared here.
    item.pdispVal = alert;
    hr = made->Add(item);
    if (FAILED(hr)) return hr;
  }
  *list = made.Detach();
  return S_OK;
}

// ---- queries ----

HRESULT CBaseAlertAndFollowUpManager::HasAlerts(VARIANT_BOOL* has, const CRemApiLinkXPtr& link) {
  if (!has) return E_POINTER;
  *has = VARIANT_FALSE;
  CLockGuard guard(*this);
  HRESULT hr = EnsureLoaded(link);
  if (FAILED(hr)) return hr;
  for (const CAlertRecord& record : alertList_) {
    // A follow-up alone does not count as an alert, which matches what MakeList leaves out.
    if (record.alertType_ != kFollowUpAlert) *has = VARIANT_TRUE;
  }
  return S_OK;
}

HRESULT CBaseAlertAndFollowUpManager::HasNewAlerts(VARIANT_BOOL* has, const CRemApiLinkXPtr& link) {
  if (!has) return E_POINTER;
  *has = VARIANT_FALSE;
  CLockGuard guard(*this);
  HRESULT hr = EnsureLoaded(link);
  if (FAILED(hr)) return hr;
  for (const CAlertRecord& record : alertList_) {
    // Status 0 is the unread state, the same test that CAlert uses for Unread.
    if (record.alertType_ != kFollowUpAlert && record.status_ == 0) *has = VARIANT_TRUE;
  }
  return S_OK;
}

HRESULT CBaseAlertAndFollowUpManager::HasFollowUp(VARIANT_BOOL* has, const CRemApiLinkXPtr& link) {
  if (!has) return E_POINTER;
  *has = VARIANT_FALSE;
  CLockGuard guard(*this);
  HRESULT hr = EnsureLoaded(link);
  if (FAILED(hr)) return hr;
  if (FirstFollowUp() != alertList_.end()) *has = VARIANT_TRUE;
  return S_OK;
}

HRESULT CBaseAlertAndFollowUpManager::GetAlert(LONG id, IDispatch** alert, const CRemApiLinkXPtr& link) {
  if (!alert) return E_POINTER;
  *alert = nullptr;
  CLockGuard guard(*this);
  HRESULT hr = EnsureLoaded(link);
  if (FAILED(hr)) return hr;
  for (const CAlertRecord& record : alertList_) {
    // Follow-ups are not filtered here, so one can be fetched by its id although the lists omit
    // it.
    if (record.id_ == id) return Global::MakeAlert(record, link, alert);
  }
  // An unknown id is not an error: the caller gets S_FALSE and a null pointer.
  return S_FALSE;
}

HRESULT CBaseAlertAndFollowUpManager::GetFollowUp(DATE* date, BSTR* description, const CRemApiLinkXPtr& link) {
  if (!date || !description) return E_POINTER;
  *date = 0;
  *description = nullptr;
  CLockGuard guard(*this);
  HRESULT hr = EnsureLoaded(link);
  if (FAILED(hr)) return hr;
  const auto followUp = FirstFollowUp();
  if (followUp == alertList_.end()) return S_FALSE;
  DATE when = 0;
  // If the stored date cannot be converted, the date stays 0 and the description is still
  // returned.
  if (SUCCEEDED(Global::AlertDateToVariantTime(followUp->date_, when))) *date = when;
  *description = Global::AlertDescriptionText(*followUp).AllocSysString();
  return S_OK;
}

HRESULT CBaseAlertAndFollowUpManager::IsFollowUpOverdue(VARIANT_BOOL* overdue, const CRemApiLinkXPtr& link) {
  if (!overdue) return E_POINTER;
  *overdue = VARIANT_FALSE;
  CLockGuard guard(*this);
  HRESULT hr = EnsureLoaded(link);
  if (FAILED(hr)) return hr;
  const auto followUp = FirstFollowUp();
  if (followUp == alertList_.end()) return S_OK;
  DATE when = 0;
  // A follow-up whose date cannot be read counts as not overdue.
  if (FAILED(Global::AlertDateToVariantTime(followUp->date_, when))) return S_OK;
  // The stored date is in server time and must be moved to local time before it is compared with
  // the local clock.
  hr = link.ServerTimeToLocal(&when);
  if (FAILED(hr)) return hr;
  SYSTEMTIME local{};
  GetLocalTime(&local);
  DATE now = 0;
  if (!SystemTimeToVariantTime(&local, &now)) return ErrorOf(KxOLE_UNEXPECTED, u"The local time cannot be read.");
  // The due second itself counts: due at 10:00:00, the follow-up is overdue at 10:00:00 but not at
  // 09:59:59.
  if (WholeSeconds(when) <= WholeSeconds(now)) *overdue = VARIANT_TRUE;
  return S_OK;
}

// ---- listing ----

HRESULT CBaseAlertAndFollowUpManager::GetAlertList(VARIANT_BOOL needRefresh, IList** list,
                                                   const CRemApiLinkXPtr& link) {
  if (!list) return E_POINTER;
  *list = nullptr;
  CLockGuard guard(*this);
  // A cache loaded just now is fresh, so needRefresh is looked at only when it was loaded before.
  if (!loaded_) {
    HRESULT hr = EnsureLoaded(link);
    if (FAILED(hr)) return hr;
  } else if (needRefresh == VARIANT_TRUE) {
    try {
      CFRec request;
      request.AddItem(u"AT_ENTITY_TYPE", entityType_.GetString());
      request.AddLong(u"AT_KEY1", key1_);
      request.AddLong(u"AT_KEY2", key2_);
      request.AddLong(u"AT_KEY3", key3_);
      CComBSTR reply;
      Global::ServerCalls(link).GetAlertValue(CComBSTR(request.GetRecordString().GetString()), &reply);
      // Passing the object's own owner fields is harmless, since a refill does not assign them.
      // The fill comes after the call, so an exception from the server leaves the old entries in
      // place.
      FillAlerts(entityType_, key1_, key2_, key3_, Text(reply));
    } catch (...) {
      return ErrorOfCall();
    }
  }
  return MakeList(list, link);
}

HRESULT CBaseAlertAndFollowUpManager::LoadUserAlerts(const CBstr& entityType, const CRemApiLinkXPtr& link) {
  try {
    CKxUserSession* session = link.UserSession();
    if (!session) return ErrorOf(KxOLE_DBNOTCONNECTED, kNotConnectedText);
    CFRec request;
    // An empty type and "ALL" both leave the type out of the request, which then names only the
    // user.
    if (!entityType.IsEmpty() && entityType.CompareNoCase(u"ALL") != 0) {
      request.AddItem(u"AT_ENTITY_TYPE", entityType.GetString());
    }
    request.AddItem(u"AT_USER", session->UserName().GetString());
    CComBSTR reply;
    Global::ServerCalls(link).GetAlertValueByUser(CComBSTR(request.GetRecordString().GetString()), &reply);
    FillAlerts(CBstr(), -1, -1, -1, Text(reply));
    return S_OK;
  } catch (...) {
    return ErrorOfCall();
  }
}

HRESULT CBaseAlertAndFollowUpManager::GetUserAlertList(const CBstr& entityType, bool needRefresh, IList** list,
                                                       const CRemApiLinkXPtr& link) {
  if (!list) return E_POINTER;
  *list = nullptr;
  CLockGuard guard(*this);
  // The entity type takes effect only when a load happens. A cache already loaded is returned as
  // it stands, whatever type is asked for.
  if (needRefresh || !loaded_) {
    HRESULT hr = LoadUserAlerts(entityType, link);
    if (FAILED(hr)) return hr;
  }
  return MakeList(list, link);
}

// ---- creating ----

HRESULT CBaseAlertAndFollowUpManager::CreateAlert(CAlertRecord& record, const CBstr& changedEntityType,
                                                  LONG changedEntityId, const CBstr& subject,
                                                  const CRemApiLinkXPtr& link) {
  try {
    // The caller must hold the guard and have the cache loaded, because the owner sent to the
    // server comes from entityType_ and the three keys.
    CFRec values;
    values.AddLong(u"AT_ALERT_TYPE", record.alertType_);
    values.AddItem(u"AT_ENTITY_TYPE", entityType_.GetString());
    values.AddLong(u"AT_KEY1", key1_);
    values.AddLong(u"AT_KEY2", key2_);
    values.AddLong(u"AT_KEY3", key3_);
    if (!subject.IsEmpty()) values.AddItem(u"ALERT_SUBJECT", subject.GetString());
    if (!changedEntityType.IsEmpty()) {
      values.AddItem(u"ALERT_CHANGED", changedEntityType.GetString());
      values.AddLong(u"ALERT_CHANGED_ID", changedEntityId);
    }
    values.AddItem(u"AT_DESCRIPTION", record.description_.GetString());
    values.AddItem(u"AT_DATE", record.date_.GetString());
    CFRec request;
    request.AddItem(u"METHOD", u"CREATE");
    request.AddItem(u"NEW_VALUES", values.GetRecordString().GetString());
    CComBSTR reply;
    Global::ServerCalls(link).PostAlert(CComBSTR(request.GetRecordString().GetString()), &reply);
    CFRec answer(Text(reply));
    // Without a record or with id 0 nothing was created, so the cache is left alone and S_FALSE is
    // returned.
    if (answer.ReadRecord() != 1 || answer.GetLongValue(u"AT_ID") == 0) return S_FALSE;
    record.id_ = answer.GetLongValue(u"AT_ID");
    // The description is taken from the reply, so the cache shows the text as the server returned
    // it.
    record.description_ = answer.GetValue(u"AT_DESCRIPTION");
    record.key1_ = key1_;
    record.key2_ = key2_;
    record.key3_ = key3_;
    record.entityType_ = entityType_;
    PushFront(record);
    return S_OK;
  } catch (...) {
    return ErrorOfCall();
  }
}

HRESULT CBaseAlertAndFollowUpManager::AddAlert(const CBstr& changedEntityType, LONG changedEntityId,
                                               const CBstr& subject, const CBstr& description, IDispatch** alert,
                                               const CRemApiLinkXPtr& link) {
  if (!alert) return E_POINTER;
  *alert = nullptr;
  if (!Global::IsAlertEntityType(changedEntityType)) return ErrorOf(KxOLE_INVALID_PARAM_TYPE, kNotConnectedText);
  SYSTEMTIME local{};
  GetLocalTime(&local);
  CBstr now;
  // Month, day and time parts are padded to two digits, so month 3 is written as "03".
  now.Format(u"%d-%02d-%02d %02d:%02d:%02d", local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute,
             local.wSecond);
  CAlertRecord record = Global::NewAlertRecord(kCommonAlert, description, now);
  CLockGuard guard(*this);
  // The owner's keys come with its cache: an entity's cache is loaded before it creates on its behalf.
  HRESULT hr = EnsureLoaded(link);
  if (FAILED(hr)) return hr;
  hr = CreateAlert(record, changedEntityType, changedEntityId, subject, link);
  // S_FALSE from CreateAlert is passed on too, which a FAILED test would miss. The caller then
  // gets a null alert.
  if (hr != S_OK) return hr;
  // The guard is still held, so the entry just pushed to the front is sure to be found.
  return GetAlert(record.id_, alert, link);
}

// ---- the follow-up ----

HRESULT CBaseAlertAndFollowUpManager::SetFollowUp(DATE date, const CBstr& description, const CRemApiLinkXPtr& link) {
  CBstr dateText;
  // The date is checked before the lock and the load, so a bad one costs no server call.
  if (FAILED(Global::VariantTimeToAlertDate(date, dateText))) return E_INVALIDARG;
  CLockGuard guard(*this);
  HRESULT hr = EnsureLoaded(link);
  if (FAILED(hr)) return hr;
  const auto followUp = FirstFollowUp();
  // An owner without a follow-up gets a new one. Otherwise the first one is changed in place on
  // the server and keeps its id.
  if (followUp == alertList_.end()) {
    CAlertRecord record = Global::NewAlertRecord(kFollowUpAlert, description, dateText);
    return CreateAlert(record, CBstr(), 0, CBstr(), link);
  }
  try {
    CFRec values;
    values.AddItem(u"AT_DESCRIPTION", description.GetString());
    values.AddItem(u"AT_DATE", dateText.GetString());
    CFRec request;
    request.AddItem(u"METHOD", u"POST");
    request.AddLong(u"ID", followUp->id_);
    request.AddItem(u"NEW_VALUES", values.GetRecordString().GetString());
    CComBSTR reply;
    Global::ServerCalls(link).PostAlert(CComBSTR(request.GetRecordString().GetString()), &reply);
  } catch (...) {
    return ErrorOfCall();
  }
  // The new record is built before Erase because it reads the id through the iterator that Erase
  // invalidates.
  CAlertRecord record(followUp->id_, kFollowUpAlert, 0, description, dateText, key1_, key2_, key3_, entityType_);
  Erase(followUp);
  PushFront(std::move(record));
  return S_OK;
}

HRESULT CBaseAlertAndFollowUpManager::CancelFollowUp(const CRemApiLinkXPtr& link) {
  CLockGuard guard(*this);
  HRESULT hr = EnsureLoaded(link);
  if (FAILED(hr)) return hr;
  const auto followUp = FirstFollowUp();
  if (followUp == alertList_.end()) return S_OK;
  try {
    CFRec request;
    request.AddLong(u"IDS", followUp->id_);
    CComBSTR reply;
    Global::ServerCalls(link).DeleteAlert(CComBSTR(request.GetRecordString().GetString()), &reply);
  } catch (...) {
    return ErrorOfCall();
  }
  // Reached only after the server call returned, so a failed call keeps the follow-up cached.
  Erase(followUp);
  return S_OK;
}

// ---- deleting ----

HRESULT CBaseAlertAndFollowUpManager::DeleteFound(const std::list<Entry>& found,
                                                  bool releaseWhenNothingTaken, const CRemApiLinkXPtr& link) {
  std::list<Entry> taken;
  CBstr ids;
  for (const Entry& it : found) {
    // Only traceability alerts are sent for deletion. Other types stay cached and count as not
    // cleared in the result below.
    if (it->alertType_ != kTraceabilityAlert) continue;
    if (!ids.IsEmpty()) ids += u",";
    ids += CBstr(static_cast<int>(it->id_));
    taken.push_back(it);
  }
  if (!taken.empty()) {
    try {
      CFRec request;
      request.AddItem(u"IDS", ids.GetString());
      CComBSTR reply;
      Global::ServerCalls(link).DeleteAlert(CComBSTR(request.GetRecordString().GetString()), &reply);
    } catch (...) {
      // The server still holds them: the cache keeps them too.
      return ErrorOfCall();
    }
    // Erased only after the server call has succeeded.
    for (const Entry& it : taken) Erase(it);
    ReleaseProjectAlertManager(link);
  } else if (releaseWhenNothingTaken) {
    ReleaseProjectAlertManager(link);
  }
  const size_t foundCount = found.size();
  const size_t cleared = taken.size();
  // Compares what was matched with what was deleted. Nothing matched gives 0 and 0 and so S_OK,
  // while 2 deleted out of 3 gives the warning about some alerts.
  if (cleared == foundCount) return S_OK;
  // Must come before the test for 0 cleared, so that a single alert gets its own warning.
  if (foundCount == 1) return ErrorOf(KxOLE_WARNING_ALERT_NOT_CLEARED, u"The Alert could not be cleared.");
  if (cleared == 0) return ErrorOf(KxOLE_WARNING_NO_ALERTS_CLEARED, u"None of the Alerts could be cleared.");
  return ErrorOf(KxOLE_WARNING_SOME_ALERTS_NOT_CLEARED, u"Some of the Alerts could not be cleared.");
}

HRESULT CBaseAlertAndFollowUpManager::DeleteAlert(const VARIANT& idsValue, const CRemApiLinkXPtr& link,
                                                  bool connectionWide) {
  CBstr text(idsValue);
  text.Trim();
  CLockGuard guard(*this);
  if (!loaded_) {
    // The connection-wide manager loads the alerts of the logged-in user, while any other owner
    // loads through LoadAlerts.
    HRESULT hr = connectionWide ? LoadUserAlerts(CBstr(), link) : EnsureLoaded(link);
    if (FAILED(hr)) return hr;
  }
  // An empty selection means everything, just like "[ALL]".
  bool all = text.IsEmpty() || text.CompareNoCase(u"[ALL]") == 0;
  CBstr selectedType;
  for (const WCHAR* type : {u"BUG", u"REQ", u"TEST", u"TESTCYCL"}) {
    CBstr tag(u"[");
    tag += type;
    tag += u"]";
    // A type in brackets, such as "[BUG]", selects the cached alerts of that entity type. Any
    // other text is taken as a list of ids.
    if (text.CompareNoCase(tag.GetString()) == 0) selectedType = type;
  }
  CBstr wrapped;
  if (!all && selectedType.IsEmpty()) {
    // The commas at both ends make each id match as a whole: "12,15" becomes ",12,15,", which
    // contains ",12," but not ",1,". Blanks inside the list are kept, so each id must follow its
    // comma directly.
    wrapped = u",";
    wrapped += text;
    wrapped += u",";
  }
  std::list<Entry> found;
  for (auto it = alertList_.begin(); it != alertList_.end(); ++it) {
    bool match = all;
    if (!match && !selectedType.IsEmpty()) match = it->entityType_.CompareNoCase(selectedType.GetString()) == 0;
    if (!match && !wrapped.IsEmpty()) {
      CBstr id(u",");
      id += CBstr(static_cast<int>(it->id_));
      id += u",";
      match = wrapped.Find(id.GetString()) >= 0;
    }
    if (match) found.push_back(it);
  }
  return DeleteFound(found, connectionWide, link);
}

HRESULT CBaseAlertAndFollowUpManager::CleanAllAlerts(const CRemApiLinkXPtr& link) {
  CLockGuard guard(*this);
  HRESULT hr = EnsureLoaded(link);
  if (FAILED(hr)) return hr;
  // An empty cache ends here without a server call and without dropping the project's manager.
  if (alertList_.empty()) return S_OK;
  std::list<Entry> found;
  for (auto it = alertList_.begin(); it != alertList_.end(); ++it) found.push_back(it);
  // Follow-ups and common alerts are handed over as well, so their presence turns the result into
  // a warning even when all traceability alerts are deleted.
  return DeleteFound(found, true, link);
}
