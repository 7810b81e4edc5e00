#include "runtime/small_records/settings_value.h"

#include "runtime/records/cfrec.h"

CSettingsValue::CSettingsValue(const CBstr& name, const CBstr& value, LONG state, const CBstr& isSystem,
                               bool hasValue)
    : m_name(name), m_value(value), m_state(state), m_isSystem(isSystem), m_hasValue(hasValue) {}

CSettingsValue::CSettingsValue(const CFRec& record)
    : m_name(record.GetValue(u"Name")),
      m_value(record.GetValue(u"Value")),
      m_hasValue(record.IsAttribute(u"Value")) {
  if (record.IsAttribute(u"IS_SYSTEM")) m_isSystem = record.GetValue(u"IS_SYSTEM");
}
