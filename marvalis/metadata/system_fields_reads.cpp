// CSystemFields: the VARIANT a client reads for a field's stored text.
#include "metadata/system_fields.h"
#include "runtime/errors/make_error.h"

HRESULT CSystemFields::FieldTextToVariant(const CBstr&, const CBstr&, VARIANT* value, const CRemApiLinkXPtr&) {
  if (!value) return E_POINTER;
  return Global::MakeError(E_NOTIMPL, u"Field value reads are not available yet.", GUID_NULL, GUID_NULL);
}
