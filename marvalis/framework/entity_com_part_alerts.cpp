// The alert and follow-up members of an entity kind whose alert part is not built: each fails with
// a clear error, so that no entity pretends to hold alerts it cannot read.
#include "framework/entity_com_part.h"

HRESULT CEntityComPart::DeleteAlert(VARIANT) {
  return Run("DeleteAlert", [&] { return NotAvailable(u"DeleteAlert"); });
}
HRESULT CEntityComPart::CleanAllAlerts() {
  return Run("CleanAllAlerts", [&] { return NotAvailable(u"CleanAllAlerts"); });
}
HRESULT CEntityComPart::GetAlert(LONG, IDispatch**) {
  return Run("GetAlert", [&] { return NotAvailable(u"GetAlert"); });
}
HRESULT CEntityComPart::GetAlertList(VARIANT_BOOL, IList**) {
  return Run("GetAlertList", [&] { return NotAvailable(u"GetAlertList"); });
}
HRESULT CEntityComPart::HasAlerts(VARIANT_BOOL*) {
  return Run("HasAlerts", [&] { return NotAvailable(u"HasAlerts"); });
}
HRESULT CEntityComPart::HasNewAlerts(VARIANT_BOOL*) {
  return Run("HasNewAlerts", [&] { return NotAvailable(u"HasNewAlerts"); });
}
HRESULT CEntityComPart::AddAlert(BSTR, LONG, BSTR, BSTR, IDispatch**) {
  return Run("AddAlert", [&] { return NotAvailable(u"AddAlert"); });
}
HRESULT CEntityComPart::GetFollowUp(DATE*, BSTR*) {
  return Run("GetFollowUp", [&] { return NotAvailable(u"GetFollowUp"); });
}
HRESULT CEntityComPart::SetFollowUp(DATE, BSTR) {
  return Run("SetFollowUp", [&] { return NotAvailable(u"SetFollowUp"); });
}
HRESULT CEntityComPart::CancelFollowUp() {
  return Run("CancelFollowUp", [&] { return NotAvailable(u"CancelFollowUp"); });
}
HRESULT CEntityComPart::HasFollowUp(VARIANT_BOOL*) {
  return Run("HasFollowUp", [&] { return NotAvailable(u"HasFollowUp"); });
}
HRESULT CEntityComPart::IsFollowUpOverdue(VARIANT_BOOL*) {
  return Run("IsFollowUpOverdue", [&] { return NotAvailable(u"IsFollowUpOverdue"); });
}
