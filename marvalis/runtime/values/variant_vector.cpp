#include "runtime/values/variant_vector.h"

#include "kx/safearray.h"

namespace Global {

HRESULT MakeVariantVector(const _variant_t* elements, size_t count, VARIANT& out) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(count));
  if (!array) return E_OUTOFMEMORY;
  for (LONG index = 0; index < static_cast<LONG>(count); ++index) {
    const HRESULT hr = SafeArrayPutElement(array, &index, const_cast<_variant_t*>(&elements[index]));
    if (FAILED(hr)) {
      SafeArrayDestroy(array);
      return hr;
    }
  }
  out.vt = VT_ARRAY | VT_VARIANT;
  out.parray = array;
  return S_OK;
}

}  // namespace Global
