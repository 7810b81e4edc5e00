// Field-value operations while they are being built: each answers E_NOTIMPL with its name.
#include "framework/kx_base_field.h"

#include "metadata/system_fields.h"

HRESULT CKxBaseField::_GetEntityOwner(const CBstr&, BSTR*, const CRemApiLinkXPtr&) { return NotAvailable(u"_GetEntityOwner"); }
HRESULT CKxBaseField::_VerifyRemoveItem(const CBstr&, const VARIANT&, const CRemApiLinkXPtr&) {
  return NotAvailable(u"_VerifyRemoveItem");
}
