/*
 * Serves one alert's values from its own record and carries a change of the read mark to the
 * server. The getters answer from the snapshot given to Init, without a server call. A put of
 * Unread runs in a fixed order: post, local status, release of the project's manager, then the
 * notice to the owning entity's subscribers.
 */
#include "defects/alerts/alert.h"

#include "connection/project_data.h"
#include "connection/server_link_calls.h"
#include "kx/com/combstr.h"
#include "kx/com/comvariant.h"
#include "kx/com/object.h"
#include "runtime/com/method_boundary.h"
#include "runtime/records/cfrec.h"

namespace {

// The type code of an alertable entity type; 0 for any other.
LONG TypeCodeOf(const CBstr& entityType) {
  if (entityType.CompareNoCase(u"BUG") == 0) return 2;
  if (entityType.CompareNoCase(u"REQ") == 0) return 7;
  if (entityType.CompareNoCase(u"TEST") == 0) return 10;
  if (entityType.CompareNoCase(u"TESTCYCL") == 0) return 12;
  return 0;
}

// Key 1, then key 2 when it is not -1 or a key 3 follows, then key 3 when it is not -1, joined by "~".
CBstr EntityKeyOf(const CAlertRecord& record) {
  // Keys 5, -1, -1 give "5" and keys 5, 2, -1 give "5~2". Keys 5, -1, 7 give "5~-1~7", because key
  // 2 must hold its place when key 3 follows.
  CBstr key(static_cast<int>(record.key1_));
  if (record.key2_ != -1 || record.key3_ != -1) {
    key += u"~";
    key += CBstr(static_cast<int>(record.key2_));
  }
  if (record.key3_ != -1) {
    key += u"~";
    key += CBstr(static_cast<int>(record.key3_));
  }
  return key;
}

}  // namespace

// The record is a blank common alert until Init replaces it.
CAlert::CAlert() : record_(Global::NewAlertRecord(kCommonAlert, CBstr(), CBstr())) {
  InitializeCriticalSection(&section_);
}

CAlert::~CAlert() { DeleteCriticalSection(&section_); }

void CAlert::Init(const CAlertRecord& record, const CRemApiLinkXPtr& link) {
  record_ = record;
  link_ = link;
}

HRESULT CAlert::get_Description(BSTR* pVal) {
  return KxMethod(this, "get_Description", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = Global::AlertDescriptionText(record_).AllocSysString();
    return S_OK;
  });
}

HRESULT CAlert::get_AlertDate(DATE* pVal) {
  return KxMethod(this, "get_AlertDate", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = 0;
    DATE date = 0;
    // A date text that cannot be converted yields 0 with S_OK, not an error.
    if (SUCCEEDED(Global::AlertDateToVariantTime(record_.date_, date))) *pVal = date;
    return S_OK;
  });
}

HRESULT CAlert::get_ID(LONG* pVal) {
  return KxMethod(this, "get_ID", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = record_.id_;
    return S_OK;
  });
}

HRESULT CAlert::get_AlertType(LONG* pVal) {
  return KxMethod(this, "get_AlertType", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = record_.alertType_;
    return S_OK;
  });
}

HRESULT CAlert::get_Unread(VARIANT_BOOL* pVal) {
  return KxMethod(this, "get_Unread", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    // The status is the one value of the record that changes after Init, so reading it needs the
    // lock, while the other getters do without.
    KxSectionLock guard(section_);
    *pVal = record_.status_ == 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

HRESULT CAlert::put_Unread(VARIANT_BOOL newVal) {
  return KxMethod(this, "put_Unread", [&]() -> HRESULT {
    // Only VARIANT_TRUE (-1) means unread. A caller that passes 1 marks the alert read.
    const LONG status = newVal == VARIANT_TRUE ? 0 : 1;
    CFRec values;
    values.AddLong(u"AT_ALERT_STATUS", status);
    CFRec request;
    request.AddItem(u"METHOD", u"POST");
    request.AddLong(u"ID", record_.id_);
    request.AddItem(u"NEW_VALUES", values.GetRecordString().GetString());
    CComBSTR reply;
    // The post comes before any local change, so an exception thrown here leaves the status and
    // the project's manager as they were.
    Global::ServerCalls(link_).PostAlert(CComBSTR(request.GetRecordString().GetString()), &reply);
    CFRec notice;
    {
      // The notice is built under the lock so that it carries the status just set. The scope ends
      // before the project is called.
      KxSectionLock guard(section_);
      record_.status_ = status;
      notice.AddLong(u"AT_ID", record_.id_);
      notice.AddLong(u"AT_ALERT_STATUS", record_.status_);
      notice.AddItem(u"AT_DESCRIPTION", record_.description_.GetString());
      notice.AddItem(u"AT_DATE", record_.date_.GetString());
      notice.AddLong(u"AT_ALERT_TYPE", record_.alertType_);
    }
    ProjectDataRef project;
    HRESULT hr = CProjectData::FindForLink(link_, project);
    // At this point the server and this object already have the new status, so an error returned
    // here does not mean that the mark was refused.
    if (FAILED(hr)) return hr;
    // Released before the type check, so the manager is dropped for alerts of other entity types
    // too.
    project->ReleaseAlertManager();
    const LONG code = TypeCodeOf(record_.entityType_);
    if (code == 0) return S_OK;
    CBstr text = notice.GetRecordString();
    project->NotifySubscribers(code, EntityKeyOf(record_), 21, text, &link_);
    return S_OK;
  });
}

HRESULT CAlert::get_Subject(BSTR* pVal) {
  return KxMethod(this, "get_Subject", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = Global::AlertSubjectText(record_).AllocSysString();
    return S_OK;
  });
}

HRESULT CAlert::get_ParentEntityURL(BSTR* pVal) {
  return KxMethod(this, "get_ParentEntityURL", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    return E_NOTIMPL;
  });
}

namespace Global {

HRESULT MakeAlert(const CAlertRecord& record, const CRemApiLinkXPtr& link, IDispatch** alert) {
  return KxCreate<CAlert>(alert, record, link);
}

}  // namespace Global
