/*
 * Puts the COM face on the shared alert manager part: the members wrap its calls in the error
 * boundary, and those that may reach the server pass the stored link. The cache, its lock and the
 * rules of loading and deleting all live in the base class.
 */
#include "defects/alerts/alert_manager.h"

#include "kx/com/object.h"
#include "kx/comutil.h"
#include "runtime/com/method_boundary.h"

// Errors that the base class builds are reported under this class and interface.
CAlertManager::CAlertManager() { SetErrorSource(CLSID_AlertManager, KxIidOf<IAlertManager2>()); }

HRESULT CAlertManager::DeleteAlert(VARIANT IDs) {
  return KxMethod(this, "DeleteAlert", [&] { return CBaseAlertAndFollowUpManager::DeleteAlert(IDs, link_, true); });
}

HRESULT CAlertManager::CleanAllAlerts() {
  return KxMethod(this, "CleanAllAlerts", [&] { return CBaseAlertAndFollowUpManager::CleanAllAlerts(link_); });
}

HRESULT CAlertManager::get_Alert(LONG ID, IDispatch** pVal) {
  return KxMethod(this, "get_Alert", [&] { return GetAlert(ID, pVal, link_); });
}

HRESULT CAlertManager::get_AlertList(BSTR EntityType, VARIANT NeedRefresh, IList** pVal) {
  return KxMethod(this, "get_AlertList", [&]() -> HRESULT {
    bool refresh = false;
    // An optional argument left out by the caller arrives as VT_ERROR, so it counts as no refresh,
    // like VT_EMPTY.
    if (NeedRefresh.vt != VT_ERROR && NeedRefresh.vt != VT_EMPTY) {
      _variant_t number;
      // A boolean TRUE converts to -1 and asks for a refresh. The number 1 does not, and neither
      // does a value that cannot be converted.
      if (SUCCEEDED(VariantChangeType(&number, &NeedRefresh, 0, VT_I4))) refresh = number.lVal == VARIANT_TRUE;
    }
    return GetUserAlertList(CBstr(EntityType), refresh, pVal, link_);
  });
}

HRESULT CAlertManager::GetFilterText(BSTR* FilterText) {
  return KxMethod(this, "GetFilterText", [&] { return CBaseAlertAndFollowUpManager::GetFilterText(FilterText); });
}

HRESULT CAlertManager::DeleteAlertsByFilter(BSTR EntityType, BSTR Filter) {
  return KxMethod(this, "DeleteAlertsByFilter", [&] {
    return CBaseAlertAndFollowUpManager::DeleteAlertsByFilter(CBstr(EntityType), CBstr(Filter), link_);
  });
}

HRESULT CAlertManager::ResetAlertList() {
  return KxMethod(this, "ResetAlertList", KxIidOf<IAlertManagerInternal>(), [&] {
    ResetAlerts();
    return S_OK;
  });
}

namespace Global {

HRESULT MakeAlertManager(const CRemApiLinkXPtr& link, IUnknown** manager) {
  return KxCreate<CAlertManager>(manager, link);
}

}  // namespace Global
