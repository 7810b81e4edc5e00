/*
 * Appends the baseline number after the base class's four tagged parts.
 */
#include "runtime/ids/baselined_id.h"

CBstr CBaselinedID::ToString() const {
  CBstr text = CExtensibleID::ToString();
  text += u"~BASELINE:";
  text += CBstr(static_cast<int>(baseline_));
  return text;
}
