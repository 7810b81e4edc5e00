// The test entities of alertable_thing_rows.idl: CAlertableThing answers the alert members through
// KxAlertableEntity and its data's alert part (loaded from alertData as a defect loads from its
// ALERT_DATA); CUnalertableThing, whose entity kind has no alert part, through the entity part.
#pragma once

#include <string>

#include "alertable_thing_rows_classes.h"
#include "defects/alerts/alertable_entity.h"
#include "defects/alerts/alert_manager_part.h"
#include "simple_key_entity.h"

namespace alerttest {

class CAlertableThingData : public kxtest::SimpleKeyEntityData, public CBaseAlertAndFollowUpManager {
 public:
  using SimpleKeyEntityData::SimpleKeyEntityData;
  std::u16string alertData;

 protected:
  HRESULT LoadAlerts(const CRemApiLinkXPtr&) override {
    FillAlerts(CBstr(u"BUG"), 7, -1, -1, CBstr(alertData.c_str()));
    return S_OK;
  }
};

class CUnalertableThingData : public kxtest::SimpleKeyEntityData {
 public:
  using SimpleKeyEntityData::SimpleKeyEntityData;
};

class CAlertableThing
    : public KxAlertableEntity<CAlertableThing, KxImplements_AlertableThing<CAlertableThing>> {};
class CUnalertableThing : public KxImplements_UnalertableThing<CUnalertableThing> {};

}  // namespace alerttest
