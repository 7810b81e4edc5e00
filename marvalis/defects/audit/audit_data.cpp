/*
 * Gives audit records and audit properties their common behaviour: a guarded copy of the owner
 * values, locking that does nothing, and post and fetch calls chosen by the kind fixed at
 * construction. Exceptions from the server calls end here and become error results.
 */
#include "defects/audit/audit_data.h"

#include "connection/server_link_calls.h"
#include "kx/com/combstr.h"
#include "runtime/strings/bstr_text.h"

CKxBaseAuditEntity::CKxBaseAuditEntity(const CObjectTypeInfo* type, Kind kind) : CKxBaseField(type), kind_(kind) {}

// Returns a copy, so the caller can use it after the lock is released.
CAuditOwner CKxBaseAuditEntity::Owner() {
  LockGuard guard(*this);
  return owner_;
}

void CKxBaseAuditEntity::SetOwner(const CAuditOwner& owner) {
  LockGuard guard(*this);
  owner_ = owner;
}

HRESULT CKxBaseAuditEntity::_LockObject(const CRemApiLinkXPtr&, bool* changed) {
  if (changed) *changed = false;
  return S_FALSE;
}

HRESULT CKxBaseAuditEntity::_UnLockObject(const CRemApiLinkXPtr&) { return S_OK; }

HRESULT CKxBaseAuditEntity::_get_IsLocked(const CRemApiLinkXPtr&, VARIANT_BOOL* locked) {
  if (!locked) return E_POINTER;
  *locked = VARIANT_FALSE;
  return S_OK;
}

HRESULT CKxBaseAuditEntity::_DoPost_(const CBstr& record, CBstr& reply, const CRemApiLinkXPtr& link, LONG) {
  try {
    // A null text is sent as an empty string.
    CComBSTR sent(record.GetString() ? record.GetString() : u"");
    CComBSTR answer;
    if (kind_ == Kind::kRecord) {
      Global::ServerCalls(link).AddAuditEvent(sent, &answer);
    } else {
      Global::ServerCalls(link).AddAuditEventProperty(sent, &answer);
    }
    // Set only after the call succeeded; on a failure the caller's reply keeps its former value.
    reply = KxBstrText(answer);
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseAuditEntity::SendFetchRequest(const CBstr& request, CBstr& reply, const CRemApiLinkXPtr& link) {
  try {
    CComBSTR sent(request.GetString() ? request.GetString() : u"");
    CComBSTR answer;
    if (kind_ == Kind::kRecord) {
      Global::ServerCalls(link).GetAuditInfo(sent, &answer);
    } else {
      // The kind must match the choice in _DoPost_, so that an entity is fetched and posted as the
      // same type.
      Global::ServerCalls(link).GetAuditPropertyInfo(sent, &answer);
    }
    reply = KxBstrText(answer);
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}
