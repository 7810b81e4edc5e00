/*
 * Stores an id's parts and joins them with their tags: D, P, BUG and 17 give
 * "DOMAIN:D~PROJECT:P~TYPE:BUG~ID:17". Derived ids append their part to this text.
 */
#include "runtime/ids/extensible_id.h"

CExtensibleID::CExtensibleID(const CBstr& domain, const CBstr& project, LONG id, const CBstr& type)
    : domain_(domain), project_(project), id_(id), type_(type) {}

CExtensibleID::~CExtensibleID() = default;

CBstr CExtensibleID::ToString() const {
  CBstr text(u"DOMAIN:");
  text += domain_;
  text += u"~PROJECT:";
  text += project_;
  text += u"~TYPE:";
  text += type_;
  text += u"~ID:";
  text += CBstr(static_cast<int>(id_));
  return text;
}
