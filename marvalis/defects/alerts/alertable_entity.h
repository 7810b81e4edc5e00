// KxAlertableEntity<TCom, TSkeleton>: the alert members of an alertable entity's COM class. The
// class's coclass lists IAlertable2 (with IAlertable), IAlertable2Dispatch and IFollowUpManager as
// [part] lines; the class derives through this template between its skeleton and itself:
//
//   class CBug : public KxAlertableEntity<CBug, KxImplements_Bug<CBug>> {};
//
// Every member runs through the method boundary under its own name and calls the same operation of
// the data object's alert part (its CBaseAlertAndFollowUpManager base) with the entity's server
// link; the members of IAlertable2 and IAlertable2Dispatch are the same functions. DeleteAlert runs
// as an entity manager. A data object without the alert part answers E_NOTIMPL with a clear text;
// an entity not bound to its data yet answers as its other members do.
#pragma once

#include "connection/kx_base.h"
#include "defects/alerts/alert_manager_part.h"
#include "defects_alerts.h"
#include "framework/kx_base_field.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/make_error.h"

template <class TCom, class TSkeleton>
class KxAlertableEntity : public TSkeleton {
 public:
  HRESULT DeleteAlert(VARIANT ids) override {
    return Alerts("DeleteAlert", [&](CBaseAlertAndFollowUpManager& m, const CRemApiLinkXPtr& link) {
      return m.DeleteAlert(ids, link, false);
    });
  }
  HRESULT CleanAllAlerts() override {
    return Alerts("CleanAllAlerts",
                  [&](CBaseAlertAndFollowUpManager& m, const CRemApiLinkXPtr& link) { return m.CleanAllAlerts(link); });
  }
  HRESULT GetAlert(LONG id, IDispatch** alert) override {
    return Alerts("GetAlert", [&](CBaseAlertAndFollowUpManager& m, const CRemApiLinkXPtr& link) {
      return m.GetAlert(id, alert, link);
    });
  }
  HRESULT GetAlertList(VARIANT_BOOL needRefresh, IList** list) override {
    return Alerts("GetAlertList", [&](CBaseAlertAndFollowUpManager& m, const CRemApiLinkXPtr& link) {
      return m.GetAlertList(needRefresh, list, link);
    });
  }
  HRESULT HasAlerts(VARIANT_BOOL* has) override {
    return Alerts("HasAlerts",
                  [&](CBaseAlertAndFollowUpManager& m, const CRemApiLinkXPtr& link) { return m.HasAlerts(has, link); });
  }
  HRESULT HasNewAlerts(VARIANT_BOOL* has) override {
    return Alerts("HasNewAlerts", [&](CBaseAlertAndFollowUpManager& m, const CRemApiLinkXPtr& link) {
      return m.HasNewAlerts(has, link);
    });
  }
  HRESULT AddAlert(BSTR changedEntityType, LONG changedEntityId, BSTR subject, BSTR description,
                   IDispatch** alert) override {
    return Alerts("AddAlert", [&](CBaseAlertAndFollowUpManager& m, const CRemApiLinkXPtr& link) {
      return m.AddAlert(CBstr(changedEntityType), changedEntityId, CBstr(subject), CBstr(description), alert, link);
    });
  }
  HRESULT GetFollowUp(DATE* date, BSTR* description) override {
    return Alerts("GetFollowUp", [&](CBaseAlertAndFollowUpManager& m, const CRemApiLinkXPtr& link) {
      return m.GetFollowUp(date, description, link);
    });
  }
  HRESULT SetFollowUp(DATE date, BSTR description) override {
    return Alerts("SetFollowUp", [&](CBaseAlertAndFollowUpManager& m, const CRemApiLinkXPtr& link) {
      return m.SetFollowUp(date, CBstr(description), link);
    });
  }
  HRESULT CancelFollowUp() override {
    return Alerts("CancelFollowUp",
                  [&](CBaseAlertAndFollowUpManager& m, const CRemApiLinkXPtr& link) { return m.CancelFollowUp(link); });
  }
  HRESULT HasFollowUp(VARIANT_BOOL* has) override {
    return Alerts("HasFollowUp", [&](CBaseAlertAndFollowUpManager& m, const CRemApiLinkXPtr& link) {
      return m.HasFollowUp(has, link);
    });
  }
  HRESULT IsFollowUpOverdue(VARIANT_BOOL* overdue) override {
    return Alerts("IsFollowUpOverdue", [&](CBaseAlertAndFollowUpManager& m, const CRemApiLinkXPtr& link) {
      return m.IsFollowUpOverdue(overdue, link);
    });
  }

 private:
  template <class F>
  HRESULT Alerts(const char* member, F&& call) {
    TCom* self = static_cast<TCom*>(this);
    return KxMethod(self, member, [&]() -> HRESULT {
      CKxBaseField* data = self->Data();
      if (!data) return self->KxImpl().NotBound();
      auto* part = dynamic_cast<CBaseAlertAndFollowUpManager*>(data);
      if (!part) {
        return Global::MakeError(E_NOTIMPL, u"The entity's data holds no alerts.", TCom::GetObjectCLSID(), GUID_NULL);
      }
      return call(*part, static_cast<const CKxBase&>(*self).Link());
    });
  }
};
