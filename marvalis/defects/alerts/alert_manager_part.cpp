#include "defects/alerts/alert_manager_part.h"

#include <cmath>
#include <utility>

#include "connection/project_data.h"
#include "connection/server_link.h"
#include "connection/server_link_calls.h"
#include "connection/user_session.h"
#include "defects/alerts/alert.h"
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

class ManagerLock {
 public:
  explicit ManagerLock(CRITICAL_SECTION& section) : lock_(section) {}

 private:
  KxSectionLock lock_;
};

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

CBaseAlertAndFollowUpManager::CBaseAlertAndFollowUpManager() : source_(GUID_NULL), iid_(GUID_NULL) {
  InitializeCriticalSection(&section_);
}

CBaseAlertAndFollowUpManager::~CBaseAlertAndFollowUpManager() { DeleteCriticalSection(&section_); }

void CBaseAlertAndFollowUpManager::SetErrorSource(REFCLSID source, REFIID iid) {
  source_ = source;
  iid_ = iid;
}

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
  FillAlerts(CBstr(), -1, -1, -1, CBstr());
  return S_OK;
}

void CBaseAlertAndFollowUpManager::FillAlerts(const CBstr& entityType, LONG key1, LONG key2, LONG key3,
                                              const CBstr& records) {
  ManagerLock guard(section_);
  if (loaded_) {
    alerts_.clear();
  } else {
    entityType_ = entityType;
    key1_ = key1;
    key2_ = key2;
    key3_ = key3;
    loaded_ = true;
  }
  CFRec reader(records);
  while (reader.ReadRecord() == 1) {
    CAlertRecord record;
    record.ReadValues(reader);
    if (key1_ < 0) {
      record.key1 = reader.GetLongValue(u"AT_KEY1");
      record.key2 = reader.GetLongValue(u"AT_KEY2");
      record.key3 = reader.GetLongValue(u"AT_KEY3");
      record.entityType = reader.GetValue(u"AT_ENTITY_TYPE");
    } else {
      record.key1 = key1_;
      record.key2 = key2_;
      record.key3 = key3_;
      record.entityType = entityType_;
    }
    alerts_.push_front(std::move(record));
  }
}

void CBaseAlertAndFollowUpManager::ResetAlerts() {
  ManagerLock guard(section_);
  loaded_ = false;
  alerts_.clear();
}

bool CBaseAlertAndFollowUpManager::IsLoaded() {
  ManagerLock guard(section_);
  return loaded_;
}

HRESULT CBaseAlertAndFollowUpManager::EnsureLoaded(const CRemApiLinkXPtr& link) {
  if (loaded_) return S_OK;
  try {
    return LoadAlerts(link);
  } catch (...) {
    return ErrorOfCall();
  }
}

HRESULT CBaseAlertAndFollowUpManager::UpdateAlertFromReply(const CBstr& text, const CRemApiLinkXPtr& link) {
  ManagerLock guard(section_);
  HRESULT hr = EnsureLoaded(link);
  if (FAILED(hr)) return hr;
  if (key1_ < 0) return S_OK;
  CFRec reader(text);
  if (reader.ReadRecord() != 1) return S_OK;
  CAlertRecord record;
  record.ReadValues(reader);
  for (auto it = alerts_.begin(); it != alerts_.end(); ++it) {
    if (it->id != record.id) continue;
    alerts_.erase(it);
    record.key1 = key1_;
    record.key2 = key2_;
    record.key3 = key3_;
    record.entityType = entityType_;
    alerts_.push_front(std::move(record));
    break;
  }
  return S_OK;
}

CBaseAlertAndFollowUpManager::Records::iterator CBaseAlertAndFollowUpManager::FirstFollowUp() {
  for (auto it = alerts_.begin(); it != alerts_.end(); ++it) {
    if (it->type == kFollowUpAlert) return it;
  }
  return alerts_.end();
}

HRESULT CBaseAlertAndFollowUpManager::MakeList(IList** list, const CRemApiLinkXPtr& link) {
  CComPtr<IList> made;
  HRESULT hr = Global::MakeFrameworkPlainList(&made);
  if (FAILED(hr)) return hr;
  for (const CAlertRecord& record : alerts_) {
    if (record.type == kFollowUpAlert) continue;
    CComPtr<IDispatch> alert;
    hr = Global::MakeAlert(record, link, &alert);
    if (FAILED(hr)) return hr;
    VARIANT item;
    item.vt = VT_DISPATCH;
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
  ManagerLock guard(section_);
  HRESULT hr = EnsureLoaded(link);
  if (FAILED(hr)) return hr;
  for (const CAlertRecord& record : alerts_) {
    if (record.type != kFollowUpAlert) *has = VARIANT_TRUE;
  }
  return S_OK;
}

HRESULT CBaseAlertAndFollowUpManager::HasNewAlerts(VARIANT_BOOL* has, const CRemApiLinkXPtr& link) {
  if (!has) return E_POINTER;
  *has = VARIANT_FALSE;
  ManagerLock guard(section_);
  HRESULT hr = EnsureLoaded(link);
  if (FAILED(hr)) return hr;
  for (const CAlertRecord& record : alerts_) {
    if (record.type != kFollowUpAlert && record.status == 0) *has = VARIANT_TRUE;
  }
  return S_OK;
}

HRESULT CBaseAlertAndFollowUpManager::HasFollowUp(VARIANT_BOOL* has, const CRemApiLinkXPtr& link) {
  if (!has) return E_POINTER;
  *has = VARIANT_FALSE;
  ManagerLock guard(section_);
  HRESULT hr = EnsureLoaded(link);
  if (FAILED(hr)) return hr;
  if (FirstFollowUp() != alerts_.end()) *has = VARIANT_TRUE;
  return S_OK;
}

HRESULT CBaseAlertAndFollowUpManager::GetAlert(LONG id, IDispatch** alert, const CRemApiLinkXPtr& link) {
  if (!alert) return E_POINTER;
  *alert = nullptr;
  ManagerLock guard(section_);
  HRESULT hr = EnsureLoaded(link);
  if (FAILED(hr)) return hr;
  for (const CAlertRecord& record : alerts_) {
    if (record.id == id) return Global::MakeAlert(record, link, alert);
  }
  return S_FALSE;
}

HRESULT CBaseAlertAndFollowUpManager::GetFollowUp(DATE* date, BSTR* description, const CRemApiLinkXPtr& link) {
  if (!date || !description) return E_POINTER;
  *date = 0;
  *description = nullptr;
  ManagerLock guard(section_);
  HRESULT hr = EnsureLoaded(link);
  if (FAILED(hr)) return hr;
  const auto followUp = FirstFollowUp();
  if (followUp == alerts_.end()) return S_FALSE;
  DATE when = 0;
  if (SUCCEEDED(Global::AlertDateToVariantTime(followUp->date, when))) *date = when;
  *description = followUp->DescriptionText().AllocSysString();
  return S_OK;
}

HRESULT CBaseAlertAndFollowUpManager::IsFollowUpOverdue(VARIANT_BOOL* overdue, const CRemApiLinkXPtr& link) {
  if (!overdue) return E_POINTER;
  *overdue = VARIANT_FALSE;
  ManagerLock guard(section_);
  HRESULT hr = EnsureLoaded(link);
  if (FAILED(hr)) return hr;
  const auto followUp = FirstFollowUp();
  if (followUp == alerts_.end()) return S_OK;
  DATE when = 0;
  if (FAILED(Global::AlertDateToVariantTime(followUp->date, when))) return S_OK;
  hr = link.ServerTimeToLocal(&when);
  if (FAILED(hr)) return hr;
  SYSTEMTIME local{};
  GetLocalTime(&local);
  DATE now = 0;
  if (!SystemTimeToVariantTime(&local, &now)) return ErrorOf(KxOLE_UNEXPECTED, u"The local time cannot be read.");
  if (WholeSeconds(when) <= WholeSeconds(now)) *overdue = VARIANT_TRUE;
  return S_OK;
}

// ---- listing ----

HRESULT CBaseAlertAndFollowUpManager::GetAlertList(VARIANT_BOOL needRefresh, IList** list,
                                                   const CRemApiLinkXPtr& link) {
  if (!list) return E_POINTER;
  *list = nullptr;
  ManagerLock guard(section_);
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
  ManagerLock guard(section_);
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
    CFRec values;
    values.AddLong(u"AT_ALERT_TYPE", record.type);
    values.AddItem(u"AT_ENTITY_TYPE", entityType_.GetString());
    values.AddLong(u"AT_KEY1", key1_);
    values.AddLong(u"AT_KEY2", key2_);
    values.AddLong(u"AT_KEY3", key3_);
    if (!subject.IsEmpty()) values.AddItem(u"ALERT_SUBJECT", subject.GetString());
    if (!changedEntityType.IsEmpty()) {
      values.AddItem(u"ALERT_CHANGED", changedEntityType.GetString());
      values.AddLong(u"ALERT_CHANGED_ID", changedEntityId);
    }
    values.AddItem(u"AT_DESCRIPTION", record.description.GetString());
    values.AddItem(u"AT_DATE", record.date.GetString());
    CFRec request;
    request.AddItem(u"METHOD", u"CREATE");
    request.AddItem(u"NEW_VALUES", values.GetRecordString().GetString());
    CComBSTR reply;
    Global::ServerCalls(link).PostAlert(CComBSTR(request.GetRecordString().GetString()), &reply);
    CFRec answer(Text(reply));
    if (answer.ReadRecord() != 1 || answer.GetLongValue(u"AT_ID") == 0) return S_FALSE;
    record.id = answer.GetLongValue(u"AT_ID");
    record.description = answer.GetValue(u"AT_DESCRIPTION");
    record.key1 = key1_;
    record.key2 = key2_;
    record.key3 = key3_;
    record.entityType = entityType_;
    alerts_.push_front(record);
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
  CAlertRecord record;
  record.type = kCommonAlert;
  record.description = description;
  SYSTEMTIME local{};
  GetLocalTime(&local);
  record.date.Format(u"%d-%02d-%02d %02d:%02d:%02d", local.wYear, local.wMonth, local.wDay, local.wHour,
                     local.wMinute, local.wSecond);
  ManagerLock guard(section_);
  // The owner's keys come with its cache: an entity's cache is loaded before it creates on its behalf.
  HRESULT hr = EnsureLoaded(link);
  if (FAILED(hr)) return hr;
  hr = CreateAlert(record, changedEntityType, changedEntityId, subject, link);
  if (hr != S_OK) return hr;
  return GetAlert(record.id, alert, link);
}

// ---- the follow-up ----

HRESULT CBaseAlertAndFollowUpManager::SetFollowUp(DATE date, const CBstr& description, const CRemApiLinkXPtr& link) {
  CBstr dateText;
  if (FAILED(Global::VariantTimeToAlertDate(date, dateText))) return E_INVALIDARG;
  ManagerLock guard(section_);
  HRESULT hr = EnsureLoaded(link);
  if (FAILED(hr)) return hr;
  const auto followUp = FirstFollowUp();
  if (followUp == alerts_.end()) {
    CAlertRecord record;
    record.type = kFollowUpAlert;
    record.description = description;
    record.date = dateText;
    return CreateAlert(record, CBstr(), 0, CBstr(), link);
  }
  try {
    CFRec values;
    values.AddItem(u"AT_DESCRIPTION", description.GetString());
    values.AddItem(u"AT_DATE", dateText.GetString());
    CFRec request;
    request.AddItem(u"METHOD", u"POST");
    request.AddLong(u"ID", followUp->id);
    request.AddItem(u"NEW_VALUES", values.GetRecordString().GetString());
    CComBSTR reply;
    Global::ServerCalls(link).PostAlert(CComBSTR(request.GetRecordString().GetString()), &reply);
  } catch (...) {
    return ErrorOfCall();
  }
  CAlertRecord record;
  record.id = followUp->id;
  record.type = kFollowUpAlert;
  record.description = description;
  record.date = dateText;
  record.key1 = key1_;
  record.key2 = key2_;
  record.key3 = key3_;
  record.entityType = entityType_;
  alerts_.erase(followUp);
  alerts_.push_front(std::move(record));
  return S_OK;
}

HRESULT CBaseAlertAndFollowUpManager::CancelFollowUp(const CRemApiLinkXPtr& link) {
  ManagerLock guard(section_);
  HRESULT hr = EnsureLoaded(link);
  if (FAILED(hr)) return hr;
  const auto followUp = FirstFollowUp();
  if (followUp == alerts_.end()) return S_OK;
  try {
    CFRec request;
    request.AddLong(u"IDS", followUp->id);
    CComBSTR reply;
    Global::ServerCalls(link).DeleteAlert(CComBSTR(request.GetRecordString().GetString()), &reply);
  } catch (...) {
    return ErrorOfCall();
  }
  alerts_.erase(followUp);
  return S_OK;
}

// ---- deleting ----

HRESULT CBaseAlertAndFollowUpManager::DeleteFound(const std::list<Records::iterator>& found,
                                                  bool releaseWhenNothingTaken, const CRemApiLinkXPtr& link) {
  std::list<Records::iterator> taken;
  CBstr ids;
  for (const Records::iterator& it : found) {
    if (it->type != kTraceabilityAlert) continue;
    if (!ids.IsEmpty()) ids += u",";
    ids += CBstr(static_cast<int>(it->id));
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
    for (const Records::iterator& it : taken) alerts_.erase(it);
    ReleaseProjectAlertManager(link);
  } else if (releaseWhenNothingTaken) {
    ReleaseProjectAlertManager(link);
  }
  const size_t foundCount = found.size();
  const size_t cleared = taken.size();
  if (cleared == foundCount) return S_OK;
  if (foundCount == 1) return ErrorOf(KxOLE_WARNING_ALERT_NOT_CLEARED, u"The Alert could not be cleared.");
  if (cleared == 0) return ErrorOf(KxOLE_WARNING_NO_ALERTS_CLEARED, u"None of the Alerts could be cleared.");
  return ErrorOf(KxOLE_WARNING_SOME_ALERTS_NOT_CLEARED, u"Some of the Alerts could not be cleared.");
}

HRESULT CBaseAlertAndFollowUpManager::DeleteAlert(const VARIANT& idsValue, const CRemApiLinkXPtr& link,
                                                  bool connectionWide) {
  CBstr text(idsValue);
  text.Trim();
  ManagerLock guard(section_);
  if (!loaded_) {
    HRESULT hr = connectionWide ? LoadUserAlerts(CBstr(), link) : EnsureLoaded(link);
    if (FAILED(hr)) return hr;
  }
  bool all = text.IsEmpty() || text.CompareNoCase(u"[ALL]") == 0;
  CBstr selectedType;
  for (const WCHAR* type : {u"BUG", u"REQ", u"TEST", u"TESTCYCL"}) {
    CBstr tag(u"[");
    tag += type;
    tag += u"]";
    if (text.CompareNoCase(tag.GetString()) == 0) selectedType = type;
  }
  CBstr wrapped;
  if (!all && selectedType.IsEmpty()) {
    wrapped = u",";
    wrapped += text;
    wrapped += u",";
  }
  std::list<Records::iterator> found;
  for (auto it = alerts_.begin(); it != alerts_.end(); ++it) {
    bool match = all;
    if (!match && !selectedType.IsEmpty()) match = it->entityType.CompareNoCase(selectedType.GetString()) == 0;
    if (!match && !wrapped.IsEmpty()) {
      CBstr id(u",");
      id += CBstr(static_cast<int>(it->id));
      id += u",";
      match = wrapped.Find(id.GetString()) >= 0;
    }
    if (match) found.push_back(it);
  }
  return DeleteFound(found, connectionWide, link);
}

HRESULT CBaseAlertAndFollowUpManager::CleanAllAlerts(const CRemApiLinkXPtr& link) {
  ManagerLock guard(section_);
  HRESULT hr = EnsureLoaded(link);
  if (FAILED(hr)) return hr;
  if (alerts_.empty()) return S_OK;
  std::list<Records::iterator> found;
  for (auto it = alerts_.begin(); it != alerts_.end(); ++it) found.push_back(it);
  return DeleteFound(found, true, link);
}
