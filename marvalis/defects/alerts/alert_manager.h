// CAlertManager (coclass AlertManager): the project's connection-wide manager of the logged-in
// user's alerts across entities. The project data makes one on first request with the link of the
// caller (Global::MakeAlertManager, installed by the module entry) and drops it after every
// successful deletion or read mark; a client that still holds a dropped one keeps working on its
// own cache. Its members forward to its manager part with that link; DeleteAlert runs as the
// connection-wide manager. IAlertManagerInternal::ResetAlertList empties the cache (the project's
// shutdown).
#pragma once

#include "connection/server_link.h"
#include "defects/alerts/alert_manager_part.h"
#include "defects_rows_classes.h"

class CAlertManager : public KxImplements_AlertManager<CAlertManager>, public CBaseAlertAndFollowUpManager {
 public:
  CAlertManager();

  // The KxCreate step: a copy of the link.
  void Init(const CRemApiLinkXPtr& link) { link_ = link; }

  HRESULT DeleteAlert(VARIANT IDs) override;
  HRESULT CleanAllAlerts() override;
  HRESULT get_Alert(LONG ID, IDispatch** pVal) override;
  // NeedRefresh: missing, or any value but VARIANT_TRUE (-1), uses a loaded cache as it is.
  HRESULT get_AlertList(BSTR EntityType, VARIANT NeedRefresh, IList** pVal) override;
  HRESULT GetFilterText(BSTR* FilterText) override;
  HRESULT DeleteAlertsByFilter(BSTR EntityType, BSTR Filter) override;
  HRESULT ResetAlertList() override;

 private:
  CRemApiLinkXPtr link_;
};

namespace Global {
// The project data's maker: a new manager bound to a copy of the link.
HRESULT MakeAlertManager(const CRemApiLinkXPtr& link, IUnknown** manager);
}  // namespace Global
