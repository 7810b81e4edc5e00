// The alert and follow-up members of an entity kind whose alert part is not built: each fails with
// a clear error, so that no entity pretends to hold alerts it cannot read.
#include "framework/entity_com_part.h"

// The ids are not looked at, and neither is the binding: NotAvailable is the whole answer, so the
// result is the same before and after BindData. The member name is given twice, narrow for the log
// record and wide for the error text; keep the two in step when one is renamed.
HRESULT CEntityComPart::DeleteAlert(VARIANT) {
  return KxPartMethod(site_, "DeleteAlert", [&] { return NotAvailable(u"DeleteAlert"); });
}
HRESULT CEntityComPart::CleanAllAlerts() {
  return KxPartMethod(site_, "CleanAllAlerts", [&] { return NotAvailable(u"CleanAllAlerts"); });
}
HRESULT CEntityComPart::GetAlert(LONG, IDispatch**) {
  return KxPartMethod(site_, "GetAlert", [&] { return NotAvailable(u"GetAlert"); });
}
HRESULT CEntityComPart::GetAlertList(VARIANT_BOOL, IList**) {
  return KxPartMethod(site_, "GetAlertList", [&] { return NotAvailable(u"GetAlertList"); });
}
// The out value stays as the caller set it, so the HRESULT has to be tested before the flag is
// read: E_NOTIMPL here does not mean that the entity has no alerts.
HRESULT CEntityComPart::HasAlerts(VARIANT_BOOL*) {
  return KxPartMethod(site_, "HasAlerts", [&] { return NotAvailable(u"HasAlerts"); });
}
HRESULT CEntityComPart::HasNewAlerts(VARIANT_BOOL*) {
  return KxPartMethod(site_, "HasNewAlerts", [&] { return NotAvailable(u"HasNewAlerts"); });
}
HRESULT CEntityComPart::AddAlert(BSTR, LONG, BSTR, BSTR, IDispatch**) {
  return KxPartMethod(site_, "AddAlert", [&] { return NotAvailable(u"AddAlert"); });
}
// Neither the date nor the description is written, so no string passes to the caller to be freed.
HRESULT CEntityComPart::GetFollowUp(DATE*, BSTR*) {
  return KxPartMethod(site_, "GetFollowUp", [&] { return NotAvailable(u"GetFollowUp"); });
}
HRESULT CEntityComPart::SetFollowUp(DATE, BSTR) {
  return KxPartMethod(site_, "SetFollowUp", [&] { return NotAvailable(u"SetFollowUp"); });
}
HRESULT CEntityComPart::CancelFollowUp() {
  return KxPartMethod(site_, "CancelFollowUp", [&] { return NotAvailable(u"CancelFollowUp"); });
}
HRESULT CEntityComPart::HasFollowUp(VARIANT_BOOL*) {
  return KxPartMethod(site_, "HasFollowUp", [&] { return NotAvailable(u"HasFollowUp"); });
}
HRESULT CEntityComPart::IsFollowUpOverdue(VARIANT_BOOL*) {
  return KxPartMethod(site_, "IsFollowUpOverdue", [&] { return NotAvailable(u"IsFollowUpOverdue"); });
}
