// CSystemFields: a client's value made ready to be stored as a field's text.
#include "metadata/system_fields.h"
#include "runtime/errors/make_error.h"

HRESULT CSystemFields::NormalizeFieldValue(CBase&, const CBstr&, VARIANT* value, const CRemApiLinkXPtr&) {
  if (!value) return E_POINTER;
  return Global::MakeError(E_NOTIMPL, u"Field value writes are not available yet.", GUID_NULL, GUID_NULL);
}
