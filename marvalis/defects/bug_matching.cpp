// CKxBaseBug: the setter of a defect's fields. A release or cycle object set into a field of those
// types is stored as its id; a release field keeps its cycle field matched and a cycle field its
// release field (detected in: BG_DETECTED_IN_REL / BG_DETECTED_IN_RCYC; target: BG_TARGET_REL /
// BG_TARGET_RCYC), the release of a cycle asked of the connection's cycle factory.
//
// A matching failure leaves nothing half done: the field the caller set is put back to the value
// and modified mark it had before the set, then the failure is answered (a set reported as failed
// must not leave the new value to be posted).
#include <cwchar>

#include "defects/bug_data.h"
#include "framework_entities.h"
#include "kx/comutil.h"
#include "metadata/release_factories_seam.h"
#include "metadata/system_fields.h"
#include "runtime_errors.h"

namespace {

constexpr LONG kReleaseTreeType = 15;  // KxOLE_RELEASE_SINGLE_TREENODE
constexpr LONG kCycleTreeType = 17;    // KxOLE_RELEASECYCLE_SINGLE_TREENODE

struct MatchedPair {
  const WCHAR* release;
  const WCHAR* cycle;
};
constexpr MatchedPair kPairs[] = {{u"BG_DETECTED_IN_REL", u"BG_DETECTED_IN_RCYC"}, {u"BG_TARGET_REL", u"BG_TARGET_RCYC"}};

const MatchedPair* PairOfRelease(const CBstr& name) {
  for (const MatchedPair& pair : kPairs)
    if (name.CompareNoCase(pair.release) == 0) return &pair;
  return nullptr;
}

const MatchedPair* PairOfCycle(const CBstr& name) {
  for (const MatchedPair& pair : kPairs)
    if (name.CompareNoCase(pair.cycle) == 0) return &pair;
  return nullptr;
}

// The object a VARIANT holds (directly or by reference), not counted; null for any other value.
IDispatch* ObjectOf(const VARIANT& value) {
  if (value.vt == VT_DISPATCH) return value.pdispVal;
  if (value.vt == (VT_BYREF | VT_DISPATCH)) return value.ppdispVal ? *value.ppdispVal : nullptr;
  return nullptr;
}

// The object's IBaseField.ID; VT_EMPTY for an object without IBaseField or whose ID fails.
_variant_t IdOfObject(IDispatch* object) {
  _variant_t id;
  if (!object) return id;
  CComPtr<IBaseField> entity;
  if (FAILED(object->QueryInterface(KxIidOf<IBaseField>(), reinterpret_cast<void**>(&entity))) || !entity) return id;
  VARIANT read;
  VariantInit(&read);
  if (SUCCEEDED(entity->get_ID(&read))) id.Attach(read);
  return id;
}

// A VARIANT as a 4-byte number; 0 when it has none.
LONG NumberOf(const VARIANT& value) {
  _variant_t converted;
  if (FAILED(VariantChangeType(&converted, &value, 0, VT_I4))) return 0;
  return converted.lVal;
}

// The leading number of a text (an optional sign, then digits; 0 without them).
LONG NumberOfText(const VARIANT& value) {
  return value.bstrVal ? static_cast<LONG>(wcstol(value.bstrVal, nullptr, 10)) : 0;
}

bool IsEmptyText(const VARIANT& value) { return value.vt == VT_BSTR && (!value.bstrVal || !*value.bstrVal); }

// The id text of a release or cycle object (empty without IBaseField).
CBstr IdTextOfObject(IDispatch* object) {
  const _variant_t id = IdOfObject(object);
  _variant_t text;
  if (id.vt == VT_EMPTY || FAILED(VariantChangeType(&text, &id, 0, VT_BSTR))) return CBstr();
  return CBstr(static_cast<const VARIANT&>(text));
}

// The release a cycle belongs to, asked of the link's cycle factory; E_POINTER without one.
HRESULT ReleaseOfCycle(const CRemApiLinkXPtr& link, LONG cycle, LONG& release) {
  CComPtr<ICycleFactoryInternal> cycles;
  if (FAILED(Global::GetCycleFactory(link, &cycles)) || !cycles) {
    SetErrorInfo(0, nullptr);
    return E_POINTER;
  }
  return cycles->GetReleaseOfCycle(cycle, &release);
}

}  // namespace

bool CKxBaseBug::MatchingEnabled() {
  LockGuard guard(*this);
  return matching_;
}

bool CKxBaseBug::TreeObjectIdText(const CBstr& name, const VARIANT& value, const CRemApiLinkXPtr& link,
                                  CBstr& text) {
  IDispatch* object = ObjectOf(value);
  if (!object) return false;
  CComPtr<CSystemFields> fields;
  GetSystemFields(link, fields);
  LONG dataType = -1;
  if (FAILED(fields->GetFieldDataType(name, &dataType)) ||
      (dataType != kReleaseTreeType && dataType != kCycleTreeType))
    return false;
  text = IdTextOfObject(object);
  return true;
}

HRESULT CKxBaseBug::VariantToFieldText(CBstr& text, const CBstr& name, const VARIANT& value,
                                       const CRemApiLinkXPtr& link) {
  if (TreeObjectIdText(name, value, link, text)) return S_OK;
  return CKxBaseField::VariantToFieldText(text, name, value, link);
}

HRESULT CKxBaseBug::PutFieldValue(const WCHAR* name, const VARIANT& value, IDispatch* item,
                                  const CRemApiLinkXPtr& link) {
  if (!name) return E_POINTER;
  try {
    const CBstr field(name);
    _variant_t given(value);
    CBstr idText;
    if (TreeObjectIdText(field, value, link, idText)) given = _variant_t(idText.GetString());
    const MatchedPair* release = PairOfRelease(field);
    const MatchedPair* cycle = PairOfCycle(field);
    if (!release && !cycle) return CKxBaseField::PutFieldValue(name, given, item, link);

    // A matched field: its state before the set, to put back when the matching fails.
    LockGuard guard(*this);
    CBstr before;
    const bool wasLoaded = Fields().CurrentValue(field, before);
    HRESULT hr = CKxBaseField::PutFieldValue(name, given, item, link);
    if (FAILED(hr) || !matching_) return hr;
    const HRESULT matched = release ? MatchCycleToRelease(field, given, item, link)
                                    : MatchReleaseToCycle(field, given, item, link);
    if (SUCCEEDED(matched)) return release ? hr : matched;
    if (wasLoaded) {
      Fields().SetValue(field, before);
    } else {
      Fields().Reset(field);
    }
    return matched;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseBug::PutPartner(const WCHAR* partner, const VARIANT& value, IDispatch* item,
                               const CRemApiLinkXPtr& link, const WCHAR* failure) {
  matching_ = false;
  HRESULT hr;
  try {
    hr = put_Field(partner, value, item, link);
  } catch (...) {
    hr = E_FAIL;
  }
  matching_ = true;
  if (FAILED(hr)) return MakeKxErrorText(FIELD_INVALID, CBstr(failure));
  return S_OK;
}

HRESULT CKxBaseBug::MatchCycleToRelease(const CBstr& name, const VARIANT& value, IDispatch* item,
                                        const CRemApiLinkXPtr& link) {
  const MatchedPair* pair = PairOfRelease(name);
  LONG release = 0;
  if (value.vt == VT_BSTR && !IsEmptyText(value)) {
    release = NumberOfText(value);
  } else if (value.vt == VT_I2 || value.vt == VT_I4) {
    release = NumberOf(value);
  } else if (IDispatch* object = ObjectOf(value)) {
    release = NumberOf(IdOfObject(object));
  }
  _variant_t current;
  HRESULT hr = get_Field(pair->cycle, &current, nullptr, link);
  if (FAILED(hr)) return hr;
  IDispatch* object = ObjectOf(current);
  if (!object) return S_OK;
  const LONG cycle = NumberOf(IdOfObject(object));
  if (cycle < 1) return S_OK;
  LONG owner = 0;
  hr = ReleaseOfCycle(link, cycle, owner);
  if (FAILED(hr)) return hr;
  if (owner == release) return S_OK;
  return PutPartner(pair->cycle, _variant_t(u""), item, link, u"Failed to match the cycle to the release.");
}

HRESULT CKxBaseBug::MatchReleaseToCycle(const CBstr& name, const VARIANT& value, IDispatch* item,
                                        const CRemApiLinkXPtr& link) {
  const MatchedPair* pair = PairOfCycle(name);
  if (value.vt == VT_EMPTY || value.vt == VT_NULL || IsEmptyText(value)) return S_OK;
  LONG cycle = 0;
  if (value.vt == VT_BSTR) {
    cycle = NumberOfText(value);
  } else if (value.vt == VT_I2 || value.vt == VT_I4) {
    cycle = NumberOf(value);
  } else if (IDispatch* object = ObjectOf(value)) {
    cycle = NumberOf(IdOfObject(object));
  } else {
    return E_FAIL;
  }
  _variant_t current;
  HRESULT hr = get_Field(pair->release, &current, nullptr, link);
  if (FAILED(hr)) return hr;
  IDispatch* object = ObjectOf(current);
  const LONG currentRelease = object ? NumberOf(IdOfObject(object)) : 0;
  LONG owner = 0;
  hr = ReleaseOfCycle(link, cycle, owner);
  if (FAILED(hr)) return hr;
  if (object && currentRelease == owner) return S_OK;
  return PutPartner(pair->release, _variant_t(owner), item, link, u"Failed to match the release to the cycle.");
}
