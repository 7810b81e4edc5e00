/*
 * Fills a settings value from separate parts or from the record a CFRec currently holds; in the
 * second form state_ keeps its in-class default.
 */
#include "runtime/small_records/settings_value.h"

#include "runtime/records/cfrec.h"

CSettingsValue::CSettingsValue(const CBstr& name, const CBstr& value, LONG state, const CBstr& isSystem,
                               bool hasValue)
    : name_(name), value_(value), state_(state), isSystem_(isSystem), hasValue_(hasValue) {}

CSettingsValue::CSettingsValue(const CFRec& record)
    : name_(record.GetValue(u"Name")),
      value_(record.GetValue(u"Value")),
      hasValue_(record.IsAttribute(u"Value")) {
  // Assigned only when the record has the item, so that the default "N" survives otherwise.
  if (record.IsAttribute(u"IS_SYSTEM")) isSystem_ = record.GetValue(u"IS_SYSTEM");
}
