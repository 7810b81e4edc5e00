/*
 * Converts automation values to texts and numbers, treating an object that offers IBaseField as
 * its ID. ListToText and VariantToLong share that lookup through EntityId, while ArrayToText
 * accepts only 16-bit and 32-bit integers. ArrayFromVariant merely finds the array inside a
 * VARIANT and hands it out without copying.
 */
#include "runtime/dates/value_texts.h"

#include "framework_seams.h"
#include "kx/com/comptr.h"
#include "kx/safearray.h"

namespace Global {

namespace {

// The entity's ID when the VARIANT holds an entity object; false otherwise.
bool EntityId(const VARIANT& value, VARIANT& id) {
  // Both object types can be read through punkVal, because IDispatch derives from IUnknown and
  // shares its place in the union.
  if ((value.vt != VT_DISPATCH && value.vt != VT_UNKNOWN) || !value.punkVal) return false;
  CComPtr<IBaseField> entity;
  if (FAILED(value.punkVal->QueryInterface(KxIidOf<IBaseField>(), reinterpret_cast<void**>(&entity))) || !entity) {
    return false;
  }
  return SUCCEEDED(entity->get_ID(&id));
}

// Text of one list item; the ID is fetched into a local VARIANT that is cleared on either path.
CBstr ItemText(const VARIANT& item) {
  VARIANT id;
  VariantInit(&id);
  CBstr text;
  if (EntityId(item, id)) {
    text.AssignVariant(id);
  } else if (item.vt != VT_EMPTY) {
    text.AssignVariant(item);
  }
  VariantClear(&id);
  return text;
}

}  // namespace

CBstr ListToText(IUnknown* list) {
  CBstr text;
  if (!list) return text;
  CComPtr<IList> items;
  if (FAILED(list->QueryInterface(KxIidOf<IList>(), reinterpret_cast<void**>(&items))) || !items) return text;
  LONG count = 0;
  if (FAILED(items->get_Count(&count))) return text;
  for (LONG i = 1; i <= count; ++i) {
    // The separator is added before the item is fetched, so an item that fails keeps its place:
    // "a;;c".
    if (i > 1) text += u';';
    VARIANT item;
    VariantInit(&item);
    if (SUCCEEDED(items->get_Item(i, &item))) text += ItemText(item);
    VariantClear(&item);
  }
  return text;
}

HRESULT ArrayToText(CBstr& result, SAFEARRAY* array) {
  if (!array || SafeArrayGetDim(array) != 1) return E_INVALIDARG;
  VARTYPE type = VT_EMPTY;
  HRESULT hr = SafeArrayGetVartype(array, &type);
  if (FAILED(hr)) return hr;
  if (type != VT_VARIANT) return E_INVALIDARG;
  LONG lower = 0;
  // These start values describe an empty range; an array without elements appends nothing and
  // returns S_OK.
  LONG upper = -1;
  if (FAILED(hr = SafeArrayGetLBound(array, 1, &lower))) return hr;
  if (FAILED(hr = SafeArrayGetUBound(array, 1, &upper))) return hr;
  for (LONG i = lower; i <= upper; ++i) {
    VARIANT element;
    VariantInit(&element);
    LONG index = i;
    if (FAILED(hr = SafeArrayGetElement(array, &index, &element))) return hr;
    LONG number = 0;
    if (element.vt == VT_I2) {
      number = element.iVal;
    } else if (element.vt == VT_I4) {
      number = element.lVal;
    } else {
      // SafeArrayGetElement hands out a copy, so an element of a refused type must be released
      // here.
      VariantClear(&element);
      return E_INVALIDARG;
    }
    // Compared with the lower bound and not with 0, as a SAFEARRAY may start at any index; text
    // already in result gets no comma after it.
    if (i > lower) result += u',';
    result += CBstr(static_cast<int>(number));
  }
  return S_OK;
}

// The caller must not destroy the array and may use it only while the VARIANT keeps it.
HRESULT ArrayFromVariant(const VARIANT& value, SAFEARRAY** array) {
  if (!array) return E_POINTER;
  const VARIANT* v = &value;
  // A chain of references ends at a value; a bounded walk keeps a cycle from hanging.
  for (int depth = 0; depth < 16; ++depth) {
    if (v->vt == (VT_ARRAY | VT_VARIANT)) {
      if (!v->parray) return E_INVALIDARG;
      *array = v->parray;
      return S_OK;
    }
    if (v->vt == (VT_BYREF | VT_ARRAY | VT_VARIANT)) {
      if (!v->pparray || !*v->pparray) return E_INVALIDARG;
      *array = *v->pparray;
      return S_OK;
    }
    // Only a reference to another VARIANT is followed; at most 16 VARIANTs are looked at, the
    // first included.
    if (v->vt != (VT_BYREF | VT_VARIANT) || !v->pvarVal) return E_INVALIDARG;
    v = v->pvarVal;
  }
  return E_INVALIDARG;
}

// A result of -1 is ambiguous, since the value itself may be -1.
LONG VariantToLong(const VARIANT& value) {
  VARIANT id;
  VariantInit(&id);
  if (EntityId(value, id) && id.vt == VT_I4) return id.lVal;
  // An ID of another type is dropped, and the conversion below works on the original value.
  VariantClear(&id);
  VARIANT number;
  VariantInit(&number);
  if (FAILED(VariantChangeType(&number, &value, 0, VT_I4))) return -1;
  return number.lVal;
}

}  // namespace Global
