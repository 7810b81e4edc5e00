/*
 * Turns one named item of a record into a text, flag or number, so that an absent item does not
 * reach the caller as a null pointer.
 */
#include "customization/policy_record.h"

#include "runtime/errors/gen_exception.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/string_helpers.h"

namespace PolicyRecord {

CBstr Text(const CFRec& record, const WCHAR* name) {
  const WCHAR* value = record.GetValue(name);
  return CBstr(value ? value : u"");
}

VARIANT_BOOL Flag(const CFRec& record, const WCHAR* name) {
  const WCHAR* value = record.GetValue(name);
  // An empty value has its terminator at value[0] and so reads as false, as "1" does.
  return value && (value[0] == u'Y' || value[0] == u'y') ? VARIANT_TRUE : VARIANT_FALSE;
}

LONG Number(const CFRec& record, const WCHAR* name) {
  const WCHAR* value = record.GetValue(name);
  if (!value || !value[0]) return -1;
  return NAuxiliary::StringToLong(value);
}

void RaiseEmptyParameter() { throw CGenException(5000, u"Unexpected empty parameter."); }

}  // namespace PolicyRecord
