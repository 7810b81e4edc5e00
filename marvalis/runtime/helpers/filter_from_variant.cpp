/*
 * Extracts a filter interface from a caller's VARIANT, following at most one level of VARIANT
 * reference before looking for an object.
 */
#include "runtime/helpers/filter_from_variant.h"

#include "metadata_filters.h"
#include "runtime/errors/make_error.h"

namespace Global {

namespace {

// The object a VARIANT holds directly or by reference; null for anything else.
IDispatch* HeldObject(const VARIANT& value) {
  if (value.vt == VT_DISPATCH) return value.pdispVal;
  if (value.vt == (VT_DISPATCH | VT_BYREF)) return value.ppdispVal ? *value.ppdispVal : nullptr;
  return nullptr;
}

}  // namespace

HRESULT FilterFromVariant(const VARIANT& value, IDispatch** result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  try {
    const VARIANT* held = &value;
    if (value.vt == (VT_VARIANT | VT_BYREF)) {
      held = value.pvarVal;
      if (!held) return E_INVALIDARG;
    }
    IDispatch* object = HeldObject(*held);
    if (!object) return E_INVALIDARG;
    IKxFilter2* filter = nullptr;
    // QueryInterface adds a reference, which passes to the caller through result; the VARIANT
    // keeps its own.
    if (FAILED(object->QueryInterface(KxIidOf<IKxFilter2>(), reinterpret_cast<void**>(&filter))) || !filter) {
      return E_INVALIDARG;
    }
    *result = filter;
    return S_OK;
  } catch (...) {
    // Turns a C++ exception into an HRESULT with error information, so none leaves this function
    // from the block above.
    return MakeKxError(KxOLE_UNEXPECTED, GUID_NULL, GUID_NULL);
  }
}

}  // namespace Global
