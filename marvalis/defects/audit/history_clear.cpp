// CHistory::ClearHistory: the permission check and the request of AUDIT_LOG and AUDIT_PROPERTIES
// filters (filter texts: "[Filter]" and field records of TableName, ColumnName, LogicalFilter and
// NO_CASE).
#include "connection/login_info.h"
#include "connection/user_session.h"
#include "connection/server_link_calls.h"
#include "connection_seams.h"
#include "defects/audit/history.h"
#include "defects/audit/history_texts.h"
#include "framework/connection_dispatch.h"
#include "kx/com/combstr.h"
#include "kx/com/comptr.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/make_error.h"
#include "runtime/permissions/hex_mask.h"
#include "runtime/records/cfrec.h"
#include "runtime_errors.h"

namespace {

constexpr UINT kClearNoPermissionText = 362;  // "You do not have the required permissions to execute this action."
constexpr WCHAR kFilterMark[] = u"[Filter]";
constexpr int kFilterMarkLength = 8;
constexpr WCHAR kFieldNameMark[] = u"[FieldName]";
constexpr int kFieldNameMarkLength = 11;

using history_texts::BeginsWithNoCase;
using history_texts::OptionalText;

// Appends one filter record; a null condition writes no LogicalFilter, a null case flag no NO_CASE.
void AddCondition(CFRec& out, const WCHAR* table, const WCHAR* column, const WCHAR* condition,
                  const WCHAR* noCase = u"") {
  out.AddItem(u"TableName", table);
  out.AddItem(u"ColumnName", column);
  if (condition) out.AddItem(u"LogicalFilter", condition);
  if (noCase) out.AddItem(u"NO_CASE", noCase);
  out.WriteRecord();
}

CBstr FilterText(const CFRec& records) { return CBstr(kFilterMark) + records.Buffer(); }

CBstr EntityCondition(LONG numericId) { return CBstr(u"=") + CBstr(static_cast<int>(numericId)); }

// The three AUDIT_LOG records of an empty or "[FieldName]" filter: the entity, the update action
// and the entity type.
CBstr EntityUpdatesFilter(const CBstr& entityType, LONG numericId) {
  CFRec log;
  AddCondition(log, u"AUDIT_LOG", u"AU_ENTITY_ID", EntityCondition(numericId).GetString());
  AddCondition(log, u"AUDIT_LOG", u"AU_ACTION", u"=UPDATE");
  AddCondition(log, u"AUDIT_LOG", u"AU_ENTITY_TYPE", (CBstr(u"=") + entityType).GetString());
  return FilterText(log);
}

// The two filters of a "[Filter]" text: the caller's AU_TIME condition on the update actions of the
// type (of the entity, when one is bound) and each other caller record as a field-name condition.
void CallerFilters(const CBstr& filter, const CBstr& entityType, LONG numericId, CFRec& request) {
  CFRec caller(filter.Mid(kFilterMarkLength).GetString());
  CBstr time;
  bool hasTime = false;
  CFRec properties;
  while (caller.ReadRecord() == 1) {
    const WCHAR* column = caller.GetValue(u"ColumnName");
    if (column && CBstr(column).Compare(u"AU_TIME") == 0) {
      if (!hasTime && caller.IsAttribute(u"LogicalFilter")) {
        time = caller.GetValue(u"LogicalFilter");
        hasTime = true;
      }
      continue;
    }
    AddCondition(properties, u"AUDIT_PROPERTIES", u"AP_FIELD_NAME", caller.GetValue(u"LogicalFilter"),
                 caller.IsAttribute(u"NO_CASE") ? caller.GetValue(u"NO_CASE") : nullptr);
  }
  CFRec log;
  // The entity's own condition first: without it an entity's history would clear the matching
  // history of every entity of its type.
  if (numericId != -1) AddCondition(log, u"AUDIT_LOG", u"AU_ENTITY_ID", EntityCondition(numericId).GetString());
  AddCondition(log, u"AUDIT_LOG", u"AU_TIME", hasTime ? time.GetString() : nullptr);
  AddCondition(log, u"AUDIT_LOG", u"AU_ACTION", u"=UPDATE");
  AddCondition(log, u"AUDIT_LOG", u"AU_ENTITY_TYPE", (CBstr(u"=") + entityType).GetString());
  request.AddItem(u"AUDIT_LOG", FilterText(log).GetString());
  request.AddItem(u"AUDIT_PROPERTIES", FilterText(properties).GetString());
}

}  // namespace

namespace Global {

HRESULT BuildClearHistoryRequest(const CBstr& filter, const CBstr& entityType, LONG numericId, CBstr& request) {
  CFRec out;
  out.AddItem(u"ENTITY_TYPE", entityType.GetString());
  if (filter.IsEmpty()) {
    out.AddItem(u"AUDIT_LOG", EntityUpdatesFilter(entityType, numericId).GetString());
  } else if (BeginsWithNoCase(filter, kFieldNameMark)) {
    out.AddItem(u"AUDIT_LOG", EntityUpdatesFilter(entityType, numericId).GetString());
    CFRec properties;
    AddCondition(properties, u"AUDIT_PROPERTIES", u"AP_FIELD_NAME", filter.Mid(kFieldNameMarkLength).GetString());
    out.AddItem(u"AUDIT_PROPERTIES", FilterText(properties).GetString());
  } else if (BeginsWithNoCase(filter, kFilterMark)) {
    CallerFilters(filter, entityType, numericId, out);
  } else {
    return E_NOTIMPL;
  }
  request = out.GetRecordString();
  return S_OK;
}

}  // namespace Global

HRESULT CHistory::CheckClearPermission(const Bound& bound) {
  CKxUserSession* session = bound.link.UserSession();
  if (!session) return Global::MakeKxError(KxOLE_DBNOTCONNECTED, GetObjectCLSID(), KxIidOf<IHistory>());
  const CLoginInfo* login = session->LoginInfo();
  const bool privileged = login && (login->FieldCheckBypass() || login->WorkflowBypass());
  if (privileged || Global::HexMaskFirstBitSet(session->Group().GetString())) return S_OK;
  _variant_t permission;
  HRESULT hr = Global::InvokeConnection(bound.link, u"ActionPermission", DISPATCH_PROPERTYGET, nullptr, 0,
                                        permission.GetAddress());
  if (FAILED(hr)) return hr;
  if (permission.vt != VT_DISPATCH || !permission.pdispVal) return Global::MakeKxError(KxOLE_UNEXPECTED, GetObjectCLSID(), KxIidOf<IHistory>());
  CComPtr<IActionPermission> actions;
  hr = permission.pdispVal->QueryInterface(KxIidOf<IActionPermission>(), reinterpret_cast<void**>(&actions));
  if (FAILED(hr)) return hr;
  VARIANT_BOOL enabled = VARIANT_FALSE;
  hr = actions->get_ActionEnabled(_variant_t(u"ac_clear_history"), _variant_t(session->UserName().GetString()),
                                  &enabled);
  if (FAILED(hr)) return hr;
  if (enabled == VARIANT_FALSE)
    return Global::MakeKxError(ITEM_E_NO_REMOVE, kClearNoPermissionText, GetObjectCLSID(), KxIidOf<IHistory>());
  return S_OK;
}

HRESULT CHistory::ClearHistory(VARIANT filter) {
  return KxMethod(this, "ClearHistory", KxIidOf<IHistory>(), [&]() -> HRESULT {
    CBstr text = OptionalText(filter);
    text.Trim();
    const Bound bound = Read();
    HRESULT hr = CheckClearPermission(bound);
    if (FAILED(hr)) return hr;
    CBstr request;
    hr = Global::BuildClearHistoryRequest(text, bound.entityType, bound.numericId, request);
    if (FAILED(hr)) return hr;
    Global::ServerCalls(bound.link).ClearHistory(CComBSTR(request.GetString()));
    return S_OK;
  });
}
