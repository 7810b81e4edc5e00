/*
 * Extends a factory's level-0 field names after the framework's own filling.
 */
#include "framework/alert_data_field.h"

#include "framework/base_factory.h"
#include "framework/field_set.h"

namespace Global {

HRESULT AddAlertDataField(CBaseFactory& factory) {
  // The qualified call bypasses virtual dispatch, so an override of FillKxFields that calls this
  // function does not recurse.
  const HRESULT filled = factory.CBaseFactory::FillKxFields();
  CBaseFactory::LockGuard lock(factory);
  if (!factory.FieldSet(0).IsNull()) factory.FieldSet(0)->Insert(CBstr(u"ALERT_DATA"));
  return filled;
}

}  // namespace Global
