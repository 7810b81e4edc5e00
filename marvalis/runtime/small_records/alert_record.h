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
      : m_id(id),
        m_alertType(alertType),
        m_status(status),
        m_description(description),
        m_date(date),
        m_key1(key1),
        m_key2(key2),
        m_key3(key3),
        m_entityType(entityType) {}

  LONG m_id;         // "AT_ID"
  LONG m_alertType;  // "AT_ALERT_TYPE"
  LONG m_status;     // "AT_ALERT_STATUS"
  CBstr m_description;
  CBstr m_date;  // the date text as received
  LONG m_key1;
  LONG m_key2;
  LONG m_key3;
  CBstr m_entityType;
};
