// CKxBaseBug: construction, the defaults of a new defect, post, fetch, notifications, the lock
// exemption of the mail flag and the subject id. The release and cycle matching is in
// bug_matching.cpp, the link factories and the lists in bug_links.cpp.
#include "defects/bug_data.h"

#include <cwchar>

#include "connection/login_info.h"
#include "connection/server_link.h"
#include "connection/server_link_calls.h"
#include "connection/user_session.h"
#include "defects_alerts.h"
#include "kx/comutil.h"
#include "kx/com/combstr.h"
#include "kx/comerror.h"
#include "runtime/errors/module_strings.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"

namespace {

constexpr UINT kNewStatusText = 108;  // "New"
constexpr LONG kChangeLinkAdded = 1;
constexpr LONG kChangeLinkRemoved = 2;
constexpr LONG kConsumedEvent = 8;
constexpr LONG kAlertChanged = 21;
constexpr WCHAR kMailFlagField[] = u"BG_TO_MAIL";

}  // namespace

CKxBaseBug::CKxBaseBug(const CObjectTypeInfo* type) : CKxBaseField(type) {
  SetErrorSource(type ? type->clsid_ : GUID_NULL, KxIidOf<IAlertable>());
}

CKxBaseBug::~CKxBaseBug() {
  // Released by hand to fix the order, bug links before other links; member destruction alone runs
  // in reverse of declaration and would take the other-link factory first.
  bugLinkFactory_.Release();
  othersLinkFactory_.Release();
}

LONG CKxBaseBug::OnNotify(CNotifyPayload& payload, CRemApiLinkXPtr* link) {
  // Once the last release has begun, the event is neither applied nor passed on to the generic
  // handling.
  if (LastReleaseBegun()) return S_FALSE;
  if (payload.event == kChangeLinkAdded || payload.event == kChangeLinkRemoved) {
    const HRESULT hr = ReloadFromDataCache(CBstr(u"BG_HAS_CHANGE"));
    if (FAILED(hr)) return hr;
  } else if (payload.event == kConsumedEvent) {
    return S_OK;
  } else if (payload.event == kAlertChanged && link) {
    // Reached only with a link; without one, event 21 gets just the generic handling.
    const HRESULT hr = UpdateAlertFromReply(payload.text, *link);
    if (FAILED(hr)) return hr;
  }
  return CKxBaseField::OnNotify(payload, link);
}

HRESULT CKxBaseBug::InitNewItem(const VARIANT& id, const CRemApiLinkXPtr& link) {
  LockGuard guard(*this);
  HRESULT hr = CKxBaseField::InitNewItem(id, link);
  // Only a new defect goes on; a stored one keeps its status and detecting user.
  if (FAILED(hr) || !IsVirtual()) return hr;
  try {
    CKxUserSession* session = link.UserSession();
    if (!session) return MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
    const HRESULT status = SetDefaultFieldValue(CBstr(u"BG_STATUS"), CBstrFromResourceId(kNewStatusText), link);
    if (FAILED(status)) return status;
    const HRESULT user = SetDefaultFieldValue(CBstr(u"BG_DETECTED_BY"), session->UserName(), link);
    if (FAILED(user)) return user;
    // The generic success code is returned, so an S_FALSE from it is not turned into S_OK.
    return hr;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseBug::Refresh(const CRemApiLinkXPtr& link, bool dropCache) {
  const HRESULT hr = CKxBaseField::Refresh(link, dropCache);
  // Done after the refresh and without the entity lock: dropped earlier, the alerts could be
  // loaded again by another thread from the old ALERT_DATA, and taking the alert lock under the
  // entity's would reverse the order LoadAlerts uses.
  ResetAlerts();
  return hr;
}

HRESULT CKxBaseBug::LoadAlerts(const CRemApiLinkXPtr& link) {
  try {
    _variant_t id;
    HRESULT hr = get_ID(&id);
    if (FAILED(hr)) return hr;
    _variant_t number;
    // An id that does not convert to a number gives key -1 instead of a failure; the text "57"
    // gives 57.
    if (FAILED(VariantChangeType(&number, &id, 0, VT_I4))) number = _variant_t(LONG{-1});
    BSTR records = nullptr;
    hr = GetFieldString(CBstr(u"ALERT_DATA"), &records, nullptr, link, false);
    const CBstr text(records, false);
    if (FAILED(hr)) return hr;
    FillAlerts(CBstr(u"BUG"), number.lVal, -1, -1, text);
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseBug::_DoPost_(const CBstr& record, CBstr& reply, const CRemApiLinkXPtr& link, LONG) {
  try {
    CComBSTR answer;
    // A failure of the call arrives as an exception, and reply is then left as it was.
    Global::ServerCalls(link).PostBug(CComBSTR(record.GetString()), &answer);
    reply = KxBstrText(answer);
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseBug::SendFetchRequest(const CBstr& request, CBstr& reply, const CRemApiLinkXPtr& link) {
  try {
    CFRec record(request);
    if (record.ReadRecord() < 0) return MakeKxErrorCode(KxOLE_UNEXPECTED);
    record.AddItem(u"HAS_LINKAGE", CBstr());
    record.AddItem(u"HAS_OTHERS_LINKAGE", CBstr());
    CComBSTR answer;
    Global::ServerCalls(link).GetBugValue(CComBSTR(record.GetRecordString().GetString()), &answer);
    reply = KxBstrText(answer);
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseBug::get_HasOthersLinkage(VARIANT_BOOL* has) {
  if (!has) return E_POINTER;
  *has = VARIANT_FALSE;
  LockGuard guard(*this);
  CBstr text;
  // Looks only at the loaded value and does not ask the server. S_FALSE is a success code, so a
  // caller testing FAILED alone takes "not loaded" for "no linkage".
  if (!Fields().CurrentValue(CBstr(u"BG_HAS_OTHERS_LINKAGE"), text)) return S_FALSE;
  if (text.CompareNoCase(u"Y") == 0) *has = VARIANT_TRUE;
  return S_OK;
}

HRESULT CKxBaseBug::AutoLockBeforeChange(const CRemApiLinkXPtr& link, const CBstr& name) {
  CLoginInfo* login = link.LoginInfo();
  if (!login || !login->FieldCheckBypass()) return CKxBaseField::AutoLockBeforeChange(link, name);
  if (name.CompareNoCase(kMailFlagField) == 0) return S_OK;
  LockGuard guard(*this);
  // Nothing is locked for a new defect, for an entity type of 0, or when a field other than the
  // mail flag is already modified. Setting BG_SUMMARY first finds no such field and locks; setting
  // BG_STATUS next finds BG_SUMMARY modified and returns. A modified BG_TO_MAIL does not count,
  // since setting it took no lock.
  if (IsVirtual() || Type().entityType_ == 0 || Fields().AnyOtherModified(CBstr(kMailFlagField))) return S_OK;
  bool changed = false;
  return _LockObject(link, &changed);
}

HRESULT CKxBaseBug::GetSubjectId(LONG* subject, IDispatch* item, const CRemApiLinkXPtr& link) {
  if (!subject) return E_POINTER;
  BSTR value = nullptr;
  const HRESULT hr = GetFieldString(CBstr(u"BG_SUBJECT"), &value, item, link, false);
  const CBstr text(value, false);
  // A failed read leaves *subject unwritten; otherwise "12" gives 12, "7x" gives 7 and "x7" gives
  // 0.
  if (FAILED(hr)) return hr;
  *subject = text.IsEmpty() ? 0 : static_cast<LONG>(wcstol(text.GetString(), nullptr, 10));
  return S_OK;
}
