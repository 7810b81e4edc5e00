// The operations of the post, refresh, undo, lock wrappers and change notifications, while they
// are being built: each answers E_NOTIMPL with its name.
#include "framework/kx_base_field.h"

// The event goes to the base class as it came, and the base's answer is returned unchanged.
LONG CKxBaseField::OnNotify(CNotifyPayload& payload, CRemApiLinkXPtr* link) { return CBase::OnNotify(payload, link); }
HRESULT CKxBaseField::_LockObject(const CRemApiLinkXPtr&, bool*) { return NotAvailable(u"_LockObject"); }
HRESULT CKxBaseField::BuildLockRequest(CBstr&, const CRemApiLinkXPtr&) { return NotAvailable(u"BuildLockRequest"); }
HRESULT CKxBaseField::ApplyLockReply(const CBstr&, bool*) { return NotAvailable(u"ApplyLockReply"); }
// VerifyFieldChangeAllowed ignores what this answers, but PostEx returns a failure from here as
// its own result when it only gives up a lock.
HRESULT CKxBaseField::_UnLockObject(const CRemApiLinkXPtr&) { return NotAvailable(u"_UnLockObject"); }
HRESULT CKxBaseField::_get_IsLocked(const CRemApiLinkXPtr&, VARIANT_BOOL*) { return NotAvailable(u"_get_IsLocked"); }
HRESULT CKxBaseField::_GetLockParams(const CRemApiLinkXPtr&, BSTR*, BSTR*) { return NotAvailable(u"_GetLockParams"); }
// PostEx returns at once on any answer other than S_OK, so a failure here ends the post before
// _DoPost_ is reached.
HRESULT CKxBaseField::_BeforePost_(CBstr&, IDispatch*, const CRemApiLinkXPtr&) { return NotAvailable(u"_BeforePost_"); }
HRESULT CKxBaseField::_AfterPost_(const CBstr&, IDispatch*, const CRemApiLinkXPtr&) { return NotAvailable(u"_AfterPost_"); }
HRESULT CKxBaseField::_UndoField(const WCHAR*) { return NotAvailable(u"_UndoField"); }
HRESULT CKxBaseField::PostEx(IDispatch*, const CRemApiLinkXPtr&, VARIANT_BOOL, LONG) { return NotAvailable(u"PostEx"); }
HRESULT CKxBaseField::Post(IDispatch*, const CRemApiLinkXPtr&) { return NotAvailable(u"Post"); }
HRESULT CKxBaseField::Refresh(const CRemApiLinkXPtr&, bool) { return NotAvailable(u"Refresh"); }
HRESULT CKxBaseField::Undo() { return NotAvailable(u"Undo"); }
HRESULT CKxBaseField::GetFieldStringOrNotify(const CBstr&, BSTR* value, IDispatch*, const CRemApiLinkXPtr&) {
  // The out value is cleared before the failure is returned, so a caller that tests or frees the
  // string finds null and not an old pointer. A null out pointer is tolerated.
  if (value) *value = nullptr;
  return NotAvailable(u"GetFieldStringOrNotify");
}
HRESULT CKxBaseField::SubscribeTo(LONG, const CBstr&, LONG, const CBstr&) { return NotAvailable(u"SubscribeTo"); }
HRESULT CKxBaseField::SendLockRequest(const CBstr&, CBstr&, const CRemApiLinkXPtr&) {
  return NotAvailable(u"SendLockRequest");
}
// 1 is S_FALSE, the answer that means no object was there to be told. It is not negative, so code
// such as ApplyCreateReply, which stops only on values below zero, carries on. The text is left as
// it came.
LONG CKxBaseField::NotifyTarget(LONG, CBstr&, CRemApiLinkXPtr*) { return 1; }
LONG CKxBaseField::NotifyDependentsOfKind(LONG, CBstr&, LONG, CRemApiLinkXPtr*) { return 1; }
LONG CKxBaseField::NotifyDependents(LONG, CBstr&, CRemApiLinkXPtr*) { return 1; }
HRESULT CKxBaseField::BuildBatchPostRecord(CBstr&, const CRemApiLinkXPtr&) { return NotAvailable(u"BuildBatchPostRecord"); }
HRESULT CKxBaseField::AutoLockBeforeChange(const CRemApiLinkXPtr&, const CBstr&) {
  return NotAvailable(u"AutoLockBeforeChange");
}
