/*
 * Translates between VARIANTs, permission masks and the customization's group objects. Groups are
 * found through the customization's group collection, and ids are read from the group objects
 * themselves. MaskToGroupList and GroupListToMask work in opposite directions, and AllGroupsMask
 * feeds the full group list to the latter. Exceptions are caught in the public functions and
 * turned into an error code.
 */
#include "runtime/permissions/group_list.h"

#include <vector>

#include "kx/com/comptr.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/errors/make_error.h"
#include "runtime/permissions/hex_mask.h"

namespace Global {

namespace {

const LONG kUnexpectedError = 5000;  // KxOLE_UNEXPECTED
const int kMaskDigits = kMaskGroupLimit / 4;

HRESULT UnexpectedError() { return MakeKxError(kUnexpectedError, GUID_NULL, GUID_NULL); }

// S_OK guarantees a non-null collection: a getter that succeeds but yields nothing is turned into
// E_FAIL, so callers need to test only the result.
HRESULT GroupsOf(ICustomization* customization, CComPtr<ICustomizationUsersGroups>& groups) {
  if (!customization) return E_INVALIDARG;
  HRESULT hr = customization->get_UsersGroups(&groups);
  if (FAILED(hr)) return hr;
  return groups ? S_OK : E_FAIL;
}

HRESULT IdOfGroupObject(IUnknown* object, LONG& id) {
  if (!object) return E_INVALIDARG;
  CComPtr<ICustomizationUsersGroup> group;
  if (FAILED(object->QueryInterface(KxIidOf<ICustomizationUsersGroup>(), reinterpret_cast<void**>(&group))) ||
      !group) {
    return E_INVALIDARG;
  }
  return group->get_ID(&id);
}

// A by-reference value as the value it refers to (through VARIANT references too); other types
// as they are. The result is a shallow view that is never cleared.
bool Unwrap(const VARIANT& value, VARIANT& plain) {
  const VARIANT* v = &value;
  // VARIANT references can point back at themselves, so the walk is cut off after 16 levels
  // instead of running forever.
  for (int depth = 0; depth < 16; ++depth) {
    VariantInit(&plain);
    if (!(v->vt & VT_BYREF)) {
      plain = *v;
      return true;
    }
    if (!v->byref) return false;
    // Only the by-reference flag is removed. A reference to an array keeps its array flag, matches
    // no case and is refused.
    switch (v->vt & ~VT_BYREF) {
      case VT_I2: plain.vt = VT_I2; plain.iVal = *v->piVal; return true;
      case VT_I4: plain.vt = VT_I4; plain.lVal = *v->plVal; return true;
      case VT_BSTR: plain.vt = VT_BSTR; plain.bstrVal = *v->pbstrVal; return true;
      case VT_DISPATCH: plain.vt = VT_DISPATCH; plain.pdispVal = *v->ppdispVal; return true;
      case VT_INT: plain.vt = VT_INT; plain.intVal = *v->pintVal; return true;
      case VT_VARIANT: v = v->pvarVal; break;
      default: return false;
    }
  }
  return false;  // a reference cycle
}

}  // namespace

HRESULT GroupIdFromVariant(const VARIANT& value, ICustomization* customization, LONG& id) {
  try {
    VARIANT plain;
    if (!Unwrap(value, plain)) return E_INVALIDARG;
    switch (plain.vt) {
      case VT_I2: id = plain.iVal; return S_OK;
      case VT_I4: id = plain.lVal; return S_OK;
      case VT_DISPATCH: return IdOfGroupObject(plain.pdispVal, id);
      case VT_BSTR: {
        CComPtr<ICustomizationUsersGroups> groups;
        HRESULT hr = GroupsOf(customization, groups);
        if (FAILED(hr)) return hr;
        CComPtr<ICustomizationUsersGroup> group;
        // The unwrapped view serves directly as the lookup key. It still belongs to the caller's
        // VARIANT, so it is not cleared here.
        hr = groups->get_Group(plain, &group);
        if (FAILED(hr)) return hr;
        if (!group) return E_INVALIDARG;
        return group->get_ID(&id);
      }
      default: return E_INVALIDARG;  // VT_INT included: not a group number
    }
  } catch (...) {
    return UnexpectedError();
  }
}

// The output is null from the start and receives the list only after every group was added; on an
// earlier error the partial list is released by its smart pointer.
HRESULT MaskToGroupList(const WCHAR* mask, ICustomization* customization, IList** list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  try {
    CComPtr<ICustomizationUsersGroups> groups;
    HRESULT hr = GroupsOf(customization, groups);
    if (FAILED(hr)) return hr;
    CComPtr<IList> result;
    hr = CreatePlainList(&result);
    if (FAILED(hr)) return hr;
    std::vector<LONG> ids;
    HexMaskToGroupIds(mask, ids);
    for (LONG id : ids) {
      VARIANT key;
      VariantInit(&key);
      key.vt = VT_I4;
      key.lVal = id;
      CComPtr<ICustomizationUsersGroup> group;
      if (FAILED(groups->get_Group(key, &group)) || !group) continue;  // no such group
      // The item borrows the pointer that group holds and takes no reference of its own, so it
      // must not be cleared.
      VARIANT item;
      VariantInit(&item);
      item.vt = VT_DISPATCH;
      item.pdispVal = group;
      hr = result->Add(item);
      if (FAILED(hr)) return hr;
    }
    *list = result.Detach();
    return S_OK;
  } catch (...) {
    return UnexpectedError();
  }
}

HRESULT GroupListToMask(IList* list, CBstr& mask) {
  if (!list) return E_INVALIDARG;
  try {
    // Holds digit values 0 to 15, not characters; they become text only at the end.
    std::vector<WCHAR> digits(kMaskDigits, 0);
    // Starting at 0 makes the final loop write at least one digit, which gives "0" for an empty
    // list.
    int highest = 0;
    LONG count = 0;
    HRESULT hr = list->get_Count(&count);
    if (FAILED(hr)) return hr;
    for (LONG i = 1; i <= count; ++i) {
      VARIANT item;
      VariantInit(&item);
      hr = list->get_Item(i, &item);
      if (FAILED(hr)) return hr;
      // Starts out of range, so an id that was never filled in is refused by the range check
      // below.
      LONG id = -1;
      hr = item.vt == VT_DISPATCH || item.vt == VT_UNKNOWN ? IdOfGroupObject(item.punkVal, id) : E_INVALIDARG;
      // Releases the item before the result is tested, so an item that is no group is freed too.
      VariantClear(&item);
      if (FAILED(hr)) return hr;
      if (id < 0 || id >= kMaskGroupLimit) return E_INVALIDARG;
      // Id 7 goes to digit 1 with bit 8 >> 3 = 1, and id 0 to digit 0 with bit 8, so a list of
      // both gives "81". The OR makes repeated groups harmless.
      int index = id / 4;
      if (index > highest) highest = index;
      digits[static_cast<size_t>(index)] |= static_cast<WCHAR>(8 >> (id % 4));
    }
    CBstr text;
    for (int i = 0; i <= highest; ++i) text += u"0123456789ABCDEF"[digits[static_cast<size_t>(i)]];
    // Assigned only once all items were accepted, which keeps the caller's mask unchanged on the
    // error returns above.
    mask = text;
    return S_OK;
  } catch (...) {
    return UnexpectedError();
  }
}

HRESULT AllGroupsMask(ICustomization* customization, CBstr& mask) {
  // Set first, so the early S_OK returns and a failed build both leave "0". The new mask is built
  // in a separate string and copied only on success.
  mask = u"0";
  try {
    CComPtr<ICustomizationUsersGroups> groups;
    if (FAILED(GroupsOf(customization, groups))) return S_OK;
    CComPtr<IList> all;
    if (FAILED(groups->get_Groups(&all)) || !all) return S_OK;
    CBstr built;
    HRESULT hr = GroupListToMask(all, built);
    if (FAILED(hr)) return hr;
    mask = built;
    return S_OK;
  } catch (...) {
    return UnexpectedError();
  }
}

}  // namespace Global
