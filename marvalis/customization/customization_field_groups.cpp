// The customization field's group masks: their number forms, the bit of one group, the groups of
// a mask as a list, their texts for the fields section, and the new-defect mask's first read.
#include "customization/customization_field.h"
#include "customization/field_errors.h"
#include "customization/group_resolution.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/make_error.h"
#include "runtime/permissions/group_list.h"
#include "runtime/permissions/hex_mask.h"
#include "runtime/permissions/hex_mask_modify.h"

namespace {

const LONG kUnexpected = 5000;  // KxOLE_UNEXPECTED

// The length is passed explicitly, so characters after an embedded null are kept and an empty text
// still gives an allocated, empty BSTR. A null result therefore means only that memory ran out.
// The caller owns the string and frees it with SysFreeString.
HRESULT CopyGroupText(const CBstr& text, BSTR* out) {
  *out = SysAllocStringLen(text.GetString(), static_cast<UINT>(text.GetLength()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

// Raised by PutMaskNumber when the number cannot be merged into the stored mask text.
HRESULT NotAHexMask() {
  return KxMethodError(Global::KxCodeToHResult(kUnexpected), u"The group mask is not a hexadecimal text.");
}

}  // namespace

// ---- The new-defect visibility mask ----

HRESULT CCustomizationField::VisibleInNewBugMask(CBstr& mask) {
  {
    // The guard ends with this block, so the calls to the customization root below run without the
    // field's values locked.
    ValuesGuard guard(*lock_);
    // A stored "0" means that the mask has not been filled yet. Any other text is handed out as it
    // is, without asking the root.
    if (state_.visibleInNewBugMask.Compare(u"0") != 0) {
      mask = state_.visibleInNewBugMask;
      return S_OK;
    }
  }
  CComPtr<ICustomization> customization;
  HRESULT hr = Customization(customization);
  if (FAILED(hr)) return hr;
  CBstr all;
  // A failure here leaves the stored "0" in place, so the next read tries again.
  hr = Global::AllGroupsMask(customization, all);
  if (FAILED(hr)) return hr;
  // The state is locked a second time and checked again, because it was open during the calls
  // above. Filling the mask does not set the updated flag: a mere read must not mark the field as
  // changed.
  ValuesGuard guard(*lock_);
  // Another thread may have set the mask meanwhile: its mask stays.
  if (state_.visibleInNewBugMask.Compare(u"0") == 0) state_.visibleInNewBugMask = all;
  // The stored mask is returned and not the local one, so a caller that lost the race gets the
  // same mask as the winner.
  mask = state_.visibleInNewBugMask;
  return S_OK;
}

// Picks the way to read by comparing the member pointer: the new-defect mask goes through its
// first-read filling, the other masks are copied under the guard. The caller gets its own text and
// can work on it after the lock is gone.
HRESULT CCustomizationField::ReadMask(CBstr State::*mask, CBstr& text) {
  if (mask == &State::visibleInNewBugMask) return VisibleInNewBugMask(text);
  ValuesGuard guard(*lock_);
  text = state_.*mask;
  return S_OK;
}

// Fills the new-defect mask before a write, so that the write starts from the real mask and not
// from "0". For example, taking one group out of a mask never read must leave all groups but that
// one. Call it before taking the guard, since it locks the values itself and may call the root.
// For the other masks it does nothing.
HRESULT CCustomizationField::PrepareMaskWrite(CBstr State::*mask) {
  if (mask != &State::visibleInNewBugMask) return S_OK;
  CBstr ignored;
  return VisibleInNewBugMask(ignored);
}

HRESULT CCustomizationField::GetVisibleInNewBugMask(BSTR* mask) {
  return KxMethod(this, "GetVisibleInNewBugMask", [&]() -> HRESULT {
    // This hands out the same text as get_VisibleInNewBugMaskText, through the same filling.
    if (!mask) return E_POINTER;
    *mask = nullptr;
    CBstr text;
    HRESULT hr = VisibleInNewBugMask(text);
    if (FAILED(hr)) return hr;
    return CopyGroupText(text, mask);
  });
}

// ---- Number forms ----

HRESULT CCustomizationField::GetMaskNumber(const char* method, CBstr State::*mask, LONG* out) {
  return KxMethod(this, method, [&]() -> HRESULT {
    if (!out) return E_POINTER;
    CBstr text;
    // The number is made from the text only after a successful read, so a failed call leaves the
    // caller's variable untouched.
    HRESULT hr = ReadMask(mask, text);
    if (FAILED(hr)) return hr;
    *out = Global::HexMaskToLong(text);
    return S_OK;
  });
}

// Writes a mask through its number form: fill it if needed, compare, convert a copy, then store.
// The comparison and the store share one guard, so no other writer can come between them.
HRESULT CCustomizationField::PutMaskNumber(const char* method, CBstr State::*mask, LONG number) {
  return KxMethod(this, method, [&]() -> HRESULT {
    HRESULT hr = PrepareMaskWrite(mask);
    if (FAILED(hr)) return hr;
    ValuesGuard guard(*lock_);
    // A number that the mask already shows ends the call here, which keeps the stored text and
    // does not raise the updated flag.
    if (!Global::HexMaskDiffersFromLong(state_.*mask, number)) return S_OK;
    // The conversion works on a copy, so a refusal leaves both the stored mask and the updated
    // flag as they were.
    CBstr changed = state_.*mask;
    if (!Global::LongToHexMask(number, changed)) return NotAHexMask();
    state_.*mask = changed;
    state_.updated = true;
    return S_OK;
  });
}

HRESULT CCustomizationField::get_GrantModifyMask(LONG* p) {
  return GetMaskNumber("get_GrantModifyMask", &State::grantModifyMask, p);
}
HRESULT CCustomizationField::put_GrantModifyMask(LONG v) {
  return PutMaskNumber("put_GrantModifyMask", &State::grantModifyMask, v);
}
HRESULT CCustomizationField::get_OwnerSensibleMask(LONG* p) {
  return GetMaskNumber("get_OwnerSensibleMask", &State::ownerSensibleMask, p);
}
HRESULT CCustomizationField::put_OwnerSensibleMask(LONG v) {
  return PutMaskNumber("put_OwnerSensibleMask", &State::ownerSensibleMask, v);
}
// The value is the whole mask as a number, not a yes or no, and the first read may fill the stored
// mask.
HRESULT CCustomizationField::get_IsVisibleInNewBug(LONG* p) {
  return GetMaskNumber("get_IsVisibleInNewBug", &State::visibleInNewBugMask, p);
}
HRESULT CCustomizationField::put_IsVisibleInNewBug(LONG v) {
  return PutMaskNumber("put_IsVisibleInNewBug", &State::visibleInNewBugMask, v);
}
HRESULT CCustomizationField::get_VisibleForGroups(LONG* p) {
  return GetMaskNumber("get_VisibleForGroups", &State::visibleForGroupsMask, p);
}
HRESULT CCustomizationField::put_VisibleForGroups(LONG v) {
  return PutMaskNumber("put_VisibleForGroups", &State::visibleForGroupsMask, v);
}

// ---- One group's bit, and the groups of a mask ----

HRESULT CCustomizationField::GetGroupBit(const char* method, CBstr State::*mask, const VARIANT& group,
                                         VARIANT_BOOL* out) {
  return KxMethod(this, method, [&]() -> HRESULT {
    if (!out) return E_POINTER;
    *out = VARIANT_FALSE;
    CComPtr<ICustomization> customization;
    // Without a root only numbers and group objects resolve; a name then fails as not found.
    if (FAILED(Customization(customization))) customization.Release();
    LONG id = 0;
    HRESULT hr = Global::ResolveGroupId(group, customization, id);
    if (FAILED(hr)) return hr;
    CBstr text;
    // The group is resolved first, so an unknown group fails before the mask is touched. For a
    // new-defect mask still at "0" this read needs the root after all, even when the group was
    // given as a number.
    hr = ReadMask(mask, text);
    if (FAILED(hr)) return hr;
    *out = Global::IsGroupInMask(text, id) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

// Sets or clears one group in a mask. The group and the filling are settled before the guard is
// taken, because both may call other objects; only the edit itself runs under the lock.
HRESULT CCustomizationField::PutGroupBit(const char* method, CBstr State::*mask, const VARIANT& group,
                                         VARIANT_BOOL value) {
  return KxMethod(this, method, [&]() -> HRESULT {
    CComPtr<ICustomization> customization;
    // A missing root is tolerated here as in GetGroupBit, and the pointer is emptied so that the
    // resolver sees plainly that there is none.
    if (FAILED(Customization(customization))) customization.Release();
    LONG id = 0;
    HRESULT hr = Global::ResolveGroupForMaskWrite(group, customization, id);
    if (FAILED(hr)) return hr;
    hr = PrepareMaskWrite(mask);
    if (FAILED(hr)) return hr;
    ValuesGuard guard(*lock_);
    bool changed = false;
    // The mask is edited in place under the guard, so two threads that write different groups do
    // not lose each other's bit.
    hr = Global::SetGroupInMask(state_.*mask, id, value == VARIANT_TRUE, changed);
    if (FAILED(hr)) return hr;
    // The flag is only ever raised here: an edit without effect must not clear a change that still
    // waits.
    if (changed) state_.updated = true;
    return S_OK;
  });
}

HRESULT CCustomizationField::GetMaskGroups(const char* method, CBstr State::*mask, IList** out) {
  return KxMethod(this, method, [&]() -> HRESULT {
    if (!out) return E_POINTER;
    *out = nullptr;
    CComPtr<ICustomization> customization;
    // Unlike the single-bit forms, the list cannot do without the root, so its failure ends the
    // call.
    HRESULT hr = Customization(customization);
    if (FAILED(hr)) return hr;
    CBstr text;
    hr = ReadMask(mask, text);
    if (FAILED(hr)) return hr;
    return Global::MaskToGroupList(text, customization, out);
  });
}

HRESULT CCustomizationField::get_GrantModifyForGroup(VARIANT g, VARIANT_BOOL* p) {
  return GetGroupBit("get_GrantModifyForGroup", &State::grantModifyMask, g, p);
}
HRESULT CCustomizationField::put_GrantModifyForGroup(VARIANT g, VARIANT_BOOL v) {
  return PutGroupBit("put_GrantModifyForGroup", &State::grantModifyMask, g, v);
}
HRESULT CCustomizationField::get_AuthorizedModifyForGroups(IList** p) {
  return GetMaskGroups("get_AuthorizedModifyForGroups", &State::grantModifyMask, p);
}
HRESULT CCustomizationField::get_OwnerSensibleForGroup(VARIANT g, VARIANT_BOOL* p) {
  return GetGroupBit("get_OwnerSensibleForGroup", &State::ownerSensibleMask, g, p);
}
HRESULT CCustomizationField::put_OwnerSensibleForGroup(VARIANT g, VARIANT_BOOL v) {
  return PutGroupBit("put_OwnerSensibleForGroup", &State::ownerSensibleMask, g, v);
}
HRESULT CCustomizationField::get_AuthorizedOwnerSensibleForGroups(IList** p) {
  return GetMaskGroups("get_AuthorizedOwnerSensibleForGroups", &State::ownerSensibleMask, p);
}
HRESULT CCustomizationField::get_VisibleInNewBugForGroup(VARIANT g, VARIANT_BOOL* p) {
  return GetGroupBit("get_VisibleInNewBugForGroup", &State::visibleInNewBugMask, g, p);
}
HRESULT CCustomizationField::put_VisibleInNewBugForGroup(VARIANT g, VARIANT_BOOL v) {
  return PutGroupBit("put_VisibleInNewBugForGroup", &State::visibleInNewBugMask, g, v);
}
HRESULT CCustomizationField::get_AuthorizedVisibleInNewBugForGroups(IList** p) {
  return GetMaskGroups("get_AuthorizedVisibleInNewBugForGroups", &State::visibleInNewBugMask, p);
}
HRESULT CCustomizationField::get_VisibleForGroup(VARIANT g, VARIANT_BOOL* p) {
  return GetGroupBit("get_VisibleForGroup", &State::visibleForGroupsMask, g, p);
}
HRESULT CCustomizationField::put_VisibleForGroup(VARIANT g, VARIANT_BOOL v) {
  return PutGroupBit("put_VisibleForGroup", &State::visibleForGroupsMask, g, v);
}
HRESULT CCustomizationField::get_AuthorizedVisibleForGroups(IList** p) {
  return GetMaskGroups("get_AuthorizedVisibleForGroups", &State::visibleForGroupsMask, p);
}

// ---- ICustomizationFieldInternal ----

HRESULT CCustomizationField::PutMaskText(const char* method, CBstr State::*mask, BSTR text) {
  return KxMethod(this, method, [&]() -> HRESULT {
    if (!text) return E_POINTER;
    const CBstr newMask(text);
    // The filling matters even though the whole text is replaced: the comparison below then runs
    // against the mask a reader would see, so putting the all-groups text on an unfilled mask
    // counts as no change.
    HRESULT hr = PrepareMaskWrite(mask);
    if (FAILED(hr)) return hr;
    ValuesGuard guard(*lock_);
    // Letter case is ignored because hexadecimal digits mean the same in both: "1f" over "1F" is
    // no change and the old spelling stays. The comparison is one of texts, though, so "01F" over
    // "1F" is stored as a change.
    if ((state_.*mask).CompareNoCase(newMask) == 0) return S_OK;
    state_.*mask = newMask;
    state_.updated = true;
    return S_OK;
  });
}

HRESULT CCustomizationField::get_GrantModifyMaskText(BSTR* p) {
  return GetText("get_GrantModifyMaskText", &State::grantModifyMask, p);
}
HRESULT CCustomizationField::put_GrantModifyMaskText(BSTR v) {
  return PutMaskText("put_GrantModifyMaskText", &State::grantModifyMask, v);
}
HRESULT CCustomizationField::get_OwnerSensibleMaskText(BSTR* p) {
  return GetText("get_OwnerSensibleMaskText", &State::ownerSensibleMask, p);
}
HRESULT CCustomizationField::put_OwnerSensibleMaskText(BSTR v) {
  return PutMaskText("put_OwnerSensibleMaskText", &State::ownerSensibleMask, v);
}
HRESULT CCustomizationField::get_VisibleForGroupsMaskText(BSTR* p) {
  return GetText("get_VisibleForGroupsMaskText", &State::visibleForGroupsMask, p);
}
HRESULT CCustomizationField::put_VisibleForGroupsMaskText(BSTR v) {
  return PutMaskText("put_VisibleForGroupsMaskText", &State::visibleForGroupsMask, v);
}
// Goes through VisibleInNewBugMask and not through GetText like the other mask texts, so that an
// unfilled "0" is replaced before it is handed out.
HRESULT CCustomizationField::get_VisibleInNewBugMaskText(BSTR* p) {
  return KxMethod(this, "get_VisibleInNewBugMaskText", [&]() -> HRESULT {
    if (!p) return E_POINTER;
    *p = nullptr;
    CBstr text;
    HRESULT hr = VisibleInNewBugMask(text);
    if (FAILED(hr)) return hr;
    return CopyGroupText(text, p);
  });
}
HRESULT CCustomizationField::put_VisibleInNewBugMaskText(BSTR v) {
  return PutMaskText("put_VisibleInNewBugMaskText", &State::visibleInNewBugMask, v);
}
HRESULT CCustomizationField::put_IsSupportsRequired(VARIANT_BOOL v) {
  return PutFlag("put_IsSupportsRequired", &State::isSupportsRequired, v, nullptr);
}
HRESULT CCustomizationField::put_IsSupportsHistory(VARIANT_BOOL v) {
  return PutFlag("put_IsSupportsHistory", &State::isSupportsHistory, v, nullptr);
}
