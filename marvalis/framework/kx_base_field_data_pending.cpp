// Field-value operations while they are being built: each answers E_NOTIMPL with its name.
#include "framework/kx_base_field.h"

#include "metadata/system_fields.h"

HRESULT CKxBaseField::InitNewItem(const VARIANT&, const CRemApiLinkXPtr&) { return NotAvailable(u"InitNewItem"); }
HRESULT CKxBaseField::SetNeighborhood(const VARIANT*, LONG, LONG) { return NotAvailable(u"SetNeighborhood"); }
HRESULT CKxBaseField::SetLevelFieldSet(const RefPtr<CFieldSet>&, LONG) { return NotAvailable(u"SetLevelFieldSet"); }
HRESULT CKxBaseField::GetLevelFieldNames(LONG, CBstr&) { return NotAvailable(u"GetLevelFieldNames"); }
HRESULT CKxBaseField::GetFieldString(const WCHAR* name, BSTR* value, IDispatch* item, const CRemApiLinkXPtr& link,
                                     bool typed) {
  return GetFieldString(CBstr(name), value, item, link, typed);
}
HRESULT CKxBaseField::GetFieldString(const CBstr&, BSTR*, IDispatch*, const CRemApiLinkXPtr&, bool) {
  return NotAvailable(u"GetFieldString");
}
HRESULT CKxBaseField::PutFieldStringInternal(const CBstr&, const CBstr&, IDispatch*, const CRemApiLinkXPtr&, bool) {
  return NotAvailable(u"PutFieldStringInternal");
}
HRESULT CKxBaseField::PutFieldString(const CBstr&, const CBstr&, IDispatch*, const CRemApiLinkXPtr&) {
  return NotAvailable(u"PutFieldString");
}
HRESULT CKxBaseField::GetFieldDouble(const CBstr&, double*, IDispatch*, const CRemApiLinkXPtr&) {
  return NotAvailable(u"GetFieldDouble");
}
HRESULT CKxBaseField::PutFieldDouble(const CBstr&, double, IDispatch*, const CRemApiLinkXPtr&) {
  return NotAvailable(u"PutFieldDouble");
}
HRESULT CKxBaseField::GetFieldLong(const CBstr&, LONG*, IDispatch*, const CRemApiLinkXPtr&) {
  return NotAvailable(u"GetFieldLong");
}
HRESULT CKxBaseField::PutFieldLong(const CBstr&, LONG, IDispatch*, const CRemApiLinkXPtr&) {
  return NotAvailable(u"PutFieldLong");
}
HRESULT CKxBaseField::GetFieldDate(const CBstr&, DATE*, IDispatch*, const CRemApiLinkXPtr&) {
  return NotAvailable(u"GetFieldDate");
}
HRESULT CKxBaseField::PutFieldDate(const CBstr&, DATE, IDispatch*, const CRemApiLinkXPtr&) {
  return NotAvailable(u"PutFieldDate");
}
HRESULT CKxBaseField::GetFieldBool(const CBstr&, VARIANT_BOOL*, IDispatch*, const CRemApiLinkXPtr&) {
  return NotAvailable(u"GetFieldBool");
}
HRESULT CKxBaseField::PutFieldBool(const CBstr&, VARIANT_BOOL, IDispatch*, const CRemApiLinkXPtr&) {
  return NotAvailable(u"PutFieldBool");
}
HRESULT CKxBaseField::GetFieldInt64(const CBstr&, LONGLONG*, IDispatch*, const CRemApiLinkXPtr&) {
  return NotAvailable(u"GetFieldInt64");
}
HRESULT CKxBaseField::get_Field(const WCHAR*, VARIANT*, IDispatch*, const CRemApiLinkXPtr&, bool) {
  return NotAvailable(u"Field");
}
HRESULT CKxBaseField::put_Field(const WCHAR*, const VARIANT&, IDispatch*, const CRemApiLinkXPtr&) {
  return NotAvailable(u"Field");
}
HRESULT CKxBaseField::PutFieldValue(const WCHAR*, const VARIANT&, IDispatch*, const CRemApiLinkXPtr&) {
  return NotAvailable(u"PutFieldValue");
}
HRESULT CKxBaseField::_SetRequired_(const CBstr&, SHORT, const CRemApiLinkXPtr&) { return NotAvailable(u"_SetRequired_"); }
HRESULT CKxBaseField::_GetRequired_(const CBstr&, SHORT*, const CRemApiLinkXPtr&) { return NotAvailable(u"_GetRequired_"); }
HRESULT CKxBaseField::_RestoreRequired_(const CBstr&, const CRemApiLinkXPtr&) { return NotAvailable(u"_RestoreRequired_"); }
HRESULT CKxBaseField::_SetRoot_(const CBstr&, IDispatch*, const CRemApiLinkXPtr&) { return NotAvailable(u"_SetRoot_"); }
HRESULT CKxBaseField::_GetRoot_(const CBstr&, IDispatch**, const CRemApiLinkXPtr&) { return NotAvailable(u"_GetRoot_"); }
HRESULT CKxBaseField::_RestoreRoot_(const CBstr&, const CRemApiLinkXPtr&) { return NotAvailable(u"_RestoreRoot_"); }
HRESULT CKxBaseField::_put_Field(const WCHAR*, const VARIANT&, IDispatch*, const CRemApiLinkXPtr&, bool) {
  return NotAvailable(u"_put_Field");
}
HRESULT CKxBaseField::_VerifyPutField(const WCHAR*, const VARIANT&, VARIANT_BOOL*, IDispatch*, const CRemApiLinkXPtr&) {
  return NotAvailable(u"_VerifyPutField");
}
HRESULT CKxBaseField::_IsFieldModified(const WCHAR*, VARIANT*, VARIANT_BOOL*, const CRemApiLinkXPtr&) {
  return NotAvailable(u"_IsFieldModified");
}
HRESULT CKxBaseField::_VerifyPutFieldWithErrorOnFail(const WCHAR*, const VARIANT&, VARIANT_BOOL*, IDispatch*,
                                                     const CRemApiLinkXPtr&) {
  return NotAvailable(u"_VerifyPutFieldWithErrorOnFail");
}
HRESULT CKxBaseField::_GetEntityOwner(const CBstr&, BSTR*, const CRemApiLinkXPtr&) { return NotAvailable(u"_GetEntityOwner"); }
HRESULT CKxBaseField::_VerifyRemoveItem(const CBstr&, const VARIANT&, const CRemApiLinkXPtr&) {
  return NotAvailable(u"_VerifyRemoveItem");
}
HRESULT CKxBaseField::get_FieldMultiValue(const CBstr&, IMultiValue**, IDispatch*, const CRemApiLinkXPtr&) {
  return NotAvailable(u"FieldMultiValue");
}
HRESULT CKxBaseField::put_FieldMultiValue(const CBstr&, IMultiValue*, IDispatch*, const CRemApiLinkXPtr&) {
  return NotAvailable(u"FieldMultiValue");
}
HRESULT CKxBaseField::FetchFields(const CBstr&, CBstr&, const CRemApiLinkXPtr&) { return NotAvailable(u"FetchFields"); }
HRESULT CKxBaseField::ApplyRefreshReply(const CBstr&, const CBstr&) { return NotAvailable(u"ApplyRefreshReply"); }
HRESULT CKxBaseField::ApplyFetchReply(const CBstr&) { return NotAvailable(u"ApplyFetchReply"); }
HRESULT CKxBaseField::LoadFieldLevel(LONG, const CRemApiLinkXPtr&) { return NotAvailable(u"LoadFieldLevel"); }
HRESULT CKxBaseField::RemoveReceivedFieldNames(const CBstr&, CBstr&) { return NotAvailable(u"RemoveReceivedFieldNames"); }
HRESULT CKxBaseField::ClearFieldModified(const CBstr&) { return NotAvailable(u"ClearFieldModified"); }
HRESULT CKxBaseField::PutLoadedFieldValue(const CBstr&, const VARIANT&, const CRemApiLinkXPtr&) {
  return NotAvailable(u"PutLoadedFieldValue");
}
HRESULT CKxBaseField::SetDefaultFieldValue(const CBstr&, const CBstr&, const CRemApiLinkXPtr&) {
  return NotAvailable(u"SetDefaultFieldValue");
}
HRESULT CKxBaseField::InvalidateFieldValue(const CBstr&) { return NotAvailable(u"InvalidateFieldValue"); }
bool CKxBaseField::IsFieldModifiedLocked(const CBstr&) { return false; }
bool CKxBaseField::IsFieldLoaded(const CBstr&) { return false; }
HRESULT CKxBaseField::VariantToFieldText(CBstr&, const CBstr&, const VARIANT&, const CRemApiLinkXPtr&) {
  return NotAvailable(u"VariantToFieldText");
}
HRESULT CKxBaseField::GetFieldValue(const WCHAR*, VARIANT*, IDispatch*, const CRemApiLinkXPtr&, bool) {
  return NotAvailable(u"GetFieldValue");
}
HRESULT CKxBaseField::VerifyPutField(const CRemApiLinkXPtr&, const CBstr&, IDispatch*) { return NotAvailable(u"VerifyPutField"); }
HRESULT CKxBaseField::GetReferencedTables(IList*, const CRemApiLinkXPtr&) { return NotAvailable(u"GetReferencedTables"); }
HRESULT CKxBaseField::get_EntitySubtype(IEntitySubtype**, const CRemApiLinkXPtr&, IDispatch*) {
  return NotAvailable(u"EntitySubtype");
}
HRESULT CKxBaseField::EnsureFieldDefinitions(const CRemApiLinkXPtr&) { return NotAvailable(u"EnsureFieldDefinitions"); }
HRESULT CKxBaseField::ValidateFieldValue(const CBstr&, const CBstr&) { return NotAvailable(u"ValidateFieldValue"); }
HRESULT CKxBaseField::VerifySubtypeChange(const CBstr&, const CBstr&) { return NotAvailable(u"VerifySubtypeChange"); }
void CKxBaseField::GetSystemFields(const CRemApiLinkXPtr&, CComPtr<CSystemFields>&) { _com_issue_error(E_NOTIMPL); }
void CKxBaseField::LoadFromDataCache() {}
