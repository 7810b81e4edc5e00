// CAlertRecord: one cached alert of an entity, as the server's "AT_" items give it. The keys are
// "AT_KEY1" to "AT_KEY3" for the connection-wide alert manager and the entity's own keys
// otherwise; the entity type is "AT_ENTITY_TYPE" or the entity's table.
#pragma once

#include "kx/types.h"
#include "runtime/strings/cbstr.h"

class CAlertRecord {
 public:
  CAlertRecord(LONG id, LONG alertType, LONG status, const CBstr& description, const CBstr& date, LONG key1,
               LONG key2, LONG key3, const CBstr& entityType)
      : id_(id),
        alertType_(alertType),
        status_(status),
        description_(description),
        date_(date),
        key1_(key1),
        key2_(key2),
        key3_(key3),
        entityType_(entityType) {}

  LONG id_;         // "AT_ID"
  LONG alertType_;  // "AT_ALERT_TYPE"
  LONG status_;     // "AT_ALERT_STATUS"
  CBstr description_;
  CBstr date_;  // the date text as received
  LONG key1_;
  LONG key2_;
  LONG key3_;
  CBstr entityType_;
};
