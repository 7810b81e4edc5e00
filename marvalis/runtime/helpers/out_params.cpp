#include "runtime/helpers/out_params.h"

namespace Global {

HRESULT CopyBstrOut(BSTR* out, const CBstr& text) {
  if (!out) return E_POINTER;
  *out = text.AllocSysString();
  // A null BSTR alone is ambiguous: it is right for an empty text and means failed allocation for
  // any other.
  return (*out || text.IsEmpty()) ? S_OK : E_OUTOFMEMORY;
}

HRESULT CopyLongOut(LONG* out, LONG value) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

HRESULT CopyBoolOut(VARIANT_BOOL* out, VARIANT_BOOL value) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

}  // namespace Global
