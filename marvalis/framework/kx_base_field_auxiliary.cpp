// The entity's attachments, history, mail and audit factories come with the entity's auxiliary
// services; until then each answers E_NOTIMPL with its name.
#include "framework/kx_base_field.h"

HRESULT CKxBaseField::get_HasAttachment(VARIANT_BOOL* has, IDispatch*, const CRemApiLinkXPtr&) {
  if (!has) return E_POINTER;
  return NotAvailable(u"HasAttachment");
}

HRESULT CKxBaseField::GetHistory(IDispatch** history, const CBstr&, const CRemApiLinkXPtr&) {
  if (!history) return E_POINTER;
  *history = nullptr;
  return NotAvailable(u"History");
}

HRESULT CKxBaseField::get_History(IDispatch** history, const CRemApiLinkXPtr& link) {
  return GetHistory(history, TableName(), link);
}

HRESULT CKxBaseField::get_Attachments(IDispatch** attachments, const CRemApiLinkXPtr&, bool, const CBstr&) {
  if (!attachments) return E_POINTER;
  *attachments = nullptr;
  return NotAvailable(u"Attachments");
}

HRESULT CKxBaseField::Mail(const CBstr&, const CBstr&, LONG, const CBstr&, const CBstr&, const CRemApiLinkXPtr&) {
  return NotAvailable(u"Mail");
}

HRESULT CKxBaseField::MailEx(const CBstr&, const CBstr&, const CBstr&, LONG, const CBstr&, LONG, const CBstr&,
                             const CRemApiLinkXPtr&) {
  return NotAvailable(u"MailEx");
}

HRESULT CKxBaseField::get_AuditRecordFactory(IDispatch** factory, const CRemApiLinkXPtr&) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  return NotAvailable(u"AuditRecordFactory");
}

HRESULT CKxBaseField::get_AuditPropertyFactory(IDispatch** factory, const CRemApiLinkXPtr&) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  return NotAvailable(u"AuditPropertyFactory");
}
