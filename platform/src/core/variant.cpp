// VARIANT life cycle: VariantInit, VariantClear, VariantCopy, VariantCopyInd.
#include <cstring>

#include "kx/bstr.h"
#include "kx/oaidl.h"
#include "kx/safearray.h"
#include "variant_types.h"

namespace kx_variant {

bool IsScalarType(VARTYPE base) {
  switch (base) {
    case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY: case VT_DATE: case VT_BSTR:
    case VT_DISPATCH: case VT_ERROR: case VT_BOOL: case VT_UNKNOWN: case VT_I1: case VT_UI1:
    case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8: case VT_INT: case VT_UINT:
      return true;
    default:
      return false;
  }
}

bool IsValidType(VARTYPE vt) {
  VARTYPE base = vt & VT_TYPEMASK;
  VARTYPE modifiers = vt & ~VT_TYPEMASK;
  // A modifier bit other than VT_ARRAY and VT_BYREF makes the type invalid, whatever its base
  // type.
  if (modifiers & ~(VT_ARRAY | VT_BYREF)) return false;
  if (modifiers == 0) return base == VT_EMPTY || base == VT_NULL || IsScalarType(base);
  // Arrays and references name a real element type; VARIANT and DECIMAL only through them.
  return IsScalarType(base) || base == VT_VARIANT || (base == VT_DECIMAL && modifiers == VT_BYREF);
}

}  // namespace kx_variant

using kx_variant::IsValidType;

void VariantInit(VARIANTARG* v) {
  if (!v) return;
  std::memset(v, 0, sizeof(VARIANT));
  v->vt = VT_EMPTY;
}

// An invalid type or a failed SafeArrayDestroy returns before the reset, so v keeps its type and
// value fields.
HRESULT VariantClear(VARIANTARG* v) {
  if (!v) return E_INVALIDARG;
  if (!IsValidType(v->vt)) return DISP_E_BADVARTYPE;
  // A by-reference variant does not own its target, so clearing it resets only the VARIANT itself.
  if (!(v->vt & VT_BYREF)) {
    if (v->vt & VT_ARRAY) {
      if (HRESULT hr = SafeArrayDestroy(v->parray); FAILED(hr)) return hr;
    } else if (v->vt == VT_BSTR) {
      SysFreeString(v->bstrVal);
    } else if (v->vt == VT_UNKNOWN || v->vt == VT_DISPATCH) {
      if (v->punkVal) v->punkVal->Release();
    }
  }
  VariantInit(v);
  return S_OK;
}

namespace {

// Copies the value of `source` (not by reference) into the cleared `dest`.
HRESULT CopyValue(VARIANT* dest, const VARIANT* source) {
  // The work happens in a local VARIANT, so a failed array or string copy leaves dest untouched.
  VARIANT copy;
  std::memcpy(&copy, source, sizeof(VARIANT));
  if (!(source->vt & VT_BYREF)) {
    if (source->vt & VT_ARRAY) {
      copy.parray = nullptr;
      if (HRESULT hr = SafeArrayCopy(source->parray, &copy.parray); FAILED(hr)) return hr;
    } else if (source->vt == VT_BSTR && source->bstrVal) {
      // Copying by byte length keeps embedded zeros and an odd last byte, which a copy by
      // characters could lose.
      copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(source->bstrVal), SysStringByteLen(source->bstrVal));
      if (!copy.bstrVal) return E_OUTOFMEMORY;
    } else if ((source->vt == VT_UNKNOWN || source->vt == VT_DISPATCH) && source->punkVal) {
      source->punkVal->AddRef();
    }
  }
  std::memcpy(dest, &copy, sizeof(VARIANT));
  return S_OK;
}

}  // namespace

HRESULT VariantCopy(VARIANTARG* dest, const VARIANTARG* source) {
  if (!dest || !source) return E_INVALIDARG;
  if (dest == source) return S_OK;
  if (!IsValidType(source->vt)) return DISP_E_BADVARTYPE;
  // The old value of dest goes before the copy is made: if CopyValue then fails, dest stays
  // VT_EMPTY.
  if (HRESULT hr = VariantClear(dest); FAILED(hr)) return hr;
  return CopyValue(dest, source);
}

HRESULT VariantCopyInd(VARIANT* dest, const VARIANTARG* source) {
  if (!dest || !source) return E_INVALIDARG;
  if (!(source->vt & VT_BYREF)) return dest == source ? S_OK : VariantCopy(dest, source);
  if (!IsValidType(source->vt)) return DISP_E_BADVARTYPE;
  if (!source->byref) return E_INVALIDARG;
  // This is a shallow view that borrows the referenced string, array or object, so it must not be
  // cleared; CopyValue makes the owned copy.
  VARIANT value;
  VariantInit(&value);
  VARTYPE target = source->vt & ~VT_BYREF;
  if (target == VT_VARIANT) {
    const VARIANT* inner = source->pvarVal;
    if (inner->vt & VT_BYREF) return E_INVALIDARG;  // a reference to a reference is not a value
    if (!IsValidType(inner->vt)) return DISP_E_BADVARTYPE;
    std::memcpy(&value, inner, sizeof(VARIANT));
  } else if (target == VT_DECIMAL) {
    return DISP_E_BADVARTYPE;  // VARIANT carries no DECIMAL value here
  } else {
    value.vt = target;
    // A reference to an array points at a SAFEARRAY pointer, so only that pointer is fetched here.
    // The union members share one start, so bytes written at llVal are read back through the
    // member that fits target.
    size_t size = (target & VT_ARRAY) ? sizeof(SAFEARRAY*) : kx_variant::ValueSize(target);
    std::memcpy(&value.llVal, source->byref, size);
  }
  VARIANT copy;
  VariantInit(&copy);
  if (HRESULT hr = CopyValue(&copy, &value); FAILED(hr)) return hr;
  // The copy is complete by now, so dest may be source itself or own the data that source refers
  // to.
  if (HRESULT hr = VariantClear(dest); FAILED(hr)) {
    VariantClear(&copy);
    return hr;
  }
  // Ownership moves to dest with the bytes; clearing copy afterwards would free what dest now
  // holds.
  std::memcpy(dest, &copy, sizeof(VARIANT));
  return S_OK;
}
