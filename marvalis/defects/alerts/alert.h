// CAlert (coclass Alert): one alert as the manager that made it had it cached (a snapshot, not
// tied to the cache afterwards), with a copy of the operation's server link. Unread put marks it
// read or unread on the server, drops the project's connection-wide manager and tells the
// owning entity (event 21), whose alert part then updates its cached alert.
//
// Locks: the object's own critical section guards its status; the post and the notice run
// without it held (the notice takes the project data's lock and the entity's alert part).
#pragma once

#include "connection/server_link.h"
#include "defects/alerts/alert_record.h"
#include "defects_rows_classes.h"
#include "kx/sync.h"

class CAlert : public KxImplements_Alert<CAlert> {
 public:
  CAlert();
  ~CAlert();

  // The KxCreate step: the record's values and the link.
  void Init(const CAlertRecord& record, const CRemApiLinkXPtr& link);

  HRESULT get_Description(BSTR* pVal) override;
  HRESULT get_AlertDate(DATE* pVal) override;
  HRESULT get_ID(LONG* pVal) override;
  HRESULT get_AlertType(LONG* pVal) override;
  HRESULT get_Unread(VARIANT_BOOL* pVal) override;
  // Status 0 for VARIANT_TRUE, else 1, posted with PostAlert. After the post: the project's
  // manager released and, for an alert of "BUG", "REQ", "TEST" or "TESTCYCL", the entity told
  // with event 21 and the record {AT_ID, AT_ALERT_STATUS, AT_DESCRIPTION, AT_DATE, AT_ALERT_TYPE};
  // an alert of another entity type tells nobody. A failed post changes nothing.
  HRESULT put_Unread(VARIANT_BOOL newVal) override;
  HRESULT get_Subject(BSTR* pVal) override;
  // E_NOTIMPL with a null text.
  HRESULT get_ParentEntityURL(BSTR* pVal) override;

 private:
  CRemApiLinkXPtr link_;
  CAlertRecord record_;
  CRITICAL_SECTION section_;
};

namespace Global {
// A new Alert of the record bound to a copy of the link, one reference for the caller.
HRESULT MakeAlert(const CAlertRecord& record, const CRemApiLinkXPtr& link, IDispatch** alert);
}  // namespace Global
