/*
 * Appends the version number after the base class's four tagged parts.
 */
#include "runtime/ids/versioned_id.h"

CBstr CVersionedID::ToString() const {
  CBstr text = CExtensibleID::ToString();
  text += u"~VERSION:";
  text += CBstr(static_cast<int>(version_));
  return text;
}
