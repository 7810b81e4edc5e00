/*
 * Brings root ids to one form, empty or VT_I4, which the two tests below rely on.
 */
#include "customization/field_root_id.h"

#include "runtime/com/method_boundary.h"

HRESULT RootIdFromVariant(const VARIANT& value, CComVariant& rootId) {
  rootId.Clear();
  const VARIANT* plain = &value;
  if (value.vt == (VT_VARIANT | VT_BYREF) && value.pvarVal) plain = value.pvarVal;
  if (plain->vt == VT_EMPTY || plain->vt == VT_NULL) return S_OK;
  VARIANT number;
  VariantInit(&number);
  // Objects are refused before the conversion, which could otherwise read a number from an
  // object's default property.
  if (plain->vt == VT_DISPATCH || plain->vt == VT_UNKNOWN ||
      FAILED(VariantChangeType(&number, plain, 0, VT_I4))) {
    VariantClear(&number);
    return KxMethodError(E_INVALIDARG, u"A root id is a number.");
  }
  rootId.vt = VT_I4;
  rootId.lVal = number.lVal;
  return S_OK;
}

bool SameRootId(const VARIANT& a, const VARIANT& b) {
  const bool aSet = a.vt == VT_I4;
  const bool bSet = b.vt == VT_I4;
  if (aSet != bSet) return false;
  // The number is compared only when both are set; an empty variant's lVal means nothing.
  return !aSet || a.lVal == b.lVal;
}

bool IsRootIdSet(const VARIANT& rootId) { return rootId.vt == VT_I4 && rootId.lVal != 0; }
