/*
 * Finds a parameter by name or position through a sorted index, then reads or changes its item
 * with the help of the parser base class. The index holds item positions, not items; a change of
 * the item set marks it stale, and the next Index call rebuilds it. Nothing here takes the lock,
 * so the caller must hold it across the whole call: even a read may rebuild the index.
 */
#include "testplan/params/param_collection.h"

#include <algorithm>

#include "kx/bstr.h"
#include "kx/variant.h"
#include "testplan/params/param_check.h"

namespace {

// A new BSTR of the text, null for the empty text.
HRESULT ParamCollectionBstrOut(const std::u16string& text, BSTR* out) {
  *out = nullptr;
  // The empty text succeeds with a null BSTR, so S_OK does not promise a non-null result.
  if (text.empty()) return S_OK;
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

enum ParamCollectionType : LONG { kCollectionTypePredef = 1, kCollectionTypeNull = 2, kCollectionTypeValue = 3, kCollectionTypeBase = 4 };

}  // namespace

void CParamCollection::Initialize(LONG ownerType, bool stripOwnerPrefix, LONG maxLength, std::u16string openingMarker,
                                  std::u16string closingMarker, std::u16string separator, std::u16string defaultType) {
  stripOwnerPrefix_ = stripOwnerPrefix;
  // The base call empties the items and reports ItemsChanged, which marks the index stale, so the
  // next lookup already uses the new prefix setting.
  CParamParser::Initialize(ownerType, maxLength, std::move(openingMarker), std::move(closingMarker),
                           std::move(separator), std::move(defaultType));
}

// With stripping on, "12~User" gives "user" and "7~A~b" gives "a~b", as only the first "~" counts.
// A name without "~" and a predefined name keep their whole text.
std::u16string CParamCollection::IndexKey(const ParamItem& item) const {
  std::u16string key = param_text::Lower(item.name);
  if (stripOwnerPrefix_ && !IsPredefined(item.name)) {
    const size_t tilde = key.find(u'~');
    if (tilde != std::u16string::npos) key.erase(0, tilde + 1);
  }
  return key;
}

const std::vector<std::pair<std::u16string, size_t>>& CParamCollection::Index() {
  if (!indexStale_) return index_;
  index_.clear();
  for (size_t position = 0; position < static_cast<size_t>(Count()); ++position) {
    index_.emplace_back(IndexKey(Item(position)), position);
  }
  // Lookup's binary search needs this order. The sort is stable so that equal keys stay in item
  // order: "1~user" and "2~user" both become "user", a lookup by name gives the first, and the
  // second is reached by its position.
  std::stable_sort(index_.begin(), index_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  indexStale_ = false;
  return index_;
}

HRESULT CParamCollection::Lookup(const VARIANT& param, ParamItem** item) {
  *item = nullptr;
  const auto& index = Index();
  VARIANT plain;
  VariantInit(&plain);
  // Resolves a by-reference argument, so that a reference to a BSTR also takes the name branch.
  // The result is a copy of its own and must be cleared before returning.
  if (FAILED(VariantCopyInd(&plain, &param))) return E_INVALIDARG;
  HRESULT hr = E_INVALIDARG;
  // A string is taken as a name even when it holds digits: "3" looks for a parameter called 3, not
  // for position 3.
  if (plain.vt == VT_BSTR) {
    const std::u16string key = param_text::Lower(plain.bstrVal ? plain.bstrVal : u"");
    const auto found = std::lower_bound(index.begin(), index.end(), key,
                                        [](const auto& entry, const std::u16string& k) { return entry.first < k; });
    if (found != index.end() && found->first == key && found->second < static_cast<size_t>(Count())) {
      *item = &Item(found->second);
      hr = S_OK;
    }
  } else {
    VARIANT position;
    VariantInit(&position);
    // The position counts in index order and is translated to the item position stored in that
    // entry; the two differ whenever the items were not found in alphabetical order.
    if (SUCCEEDED(VariantChangeType(&position, &plain, 0, VT_I4)) && position.lVal >= 0 &&
        static_cast<size_t>(position.lVal) < index.size() && index[position.lVal].second < static_cast<size_t>(Count())) {
      *item = &Item(index[position.lVal].second);
      hr = S_OK;
    }
    VariantClear(&position);
  }
  VariantClear(&plain);
  return hr;
}

HRESULT CParamCollection::GetParamValue(const VARIANT& param, BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  ParamItem* item = nullptr;
  const HRESULT hr = Lookup(param, &item);
  if (FAILED(hr)) return hr;
  std::u16string text;
  // For an item without a value GetValue succeeds and leaves the text empty, so the caller gets
  // S_OK and null; S_FALSE is the answer for a deleted item.
  if (!GetValue(item->name, text)) return S_FALSE;
  return ParamCollectionBstrOut(text, value);
}

HRESULT CParamCollection::PutParamValue(const VARIANT& param, const WCHAR* value) {
  ParamItem* item = nullptr;
  HRESULT hr = Lookup(param, &item);
  if (FAILED(hr)) return hr;
  hr = Global::CheckParamText(value);
  if (FAILED(hr)) return hr;
  // A null value is stored as the empty text, which is not the same as clearing: the item then
  // counts as having a value, and Type reports 3.
  SetValue(std::u16string(item->name), value ? value : u"");
  return S_OK;
}

HRESULT CParamCollection::ClearParam(const VARIANT& param) {
  ParamItem* item = nullptr;
  const HRESULT hr = Lookup(param, &item);
  if (FAILED(hr)) return hr;
  Clear(std::u16string(item->name));
  return S_OK;
}

HRESULT CParamCollection::Type(const VARIANT& param, LONG* type) {
  if (!type) return E_POINTER;
  ParamItem* item = nullptr;
  const HRESULT hr = Lookup(param, &item);
  if (FAILED(hr)) return hr;
  // The order decides: a predefined name is 1 whatever it holds, an item's own value gives 3 even
  // beside a base value, and the base value (4) counts only while the item is null.
  if (IsPredefined(item->name)) {
    *type = kCollectionTypePredef;
  } else if (!item->isNull) {
    *type = kCollectionTypeValue;
  } else {
    *type = item->hasBaseValue ? kCollectionTypeBase : kCollectionTypeNull;
  }
  return S_OK;
}

HRESULT CParamCollection::GetParamType(const VARIANT& param, BSTR* type) {
  if (!type) return E_POINTER;
  *type = nullptr;
  ParamItem* item = nullptr;
  const HRESULT hr = Lookup(param, &item);
  if (FAILED(hr)) return hr;
  return ParamCollectionBstrOut(item->type.empty() ? DefaultType() : item->type, type);
}

HRESULT CParamCollection::PutParamType(const VARIANT& param, const WCHAR* type) {
  ParamItem* item = nullptr;
  const HRESULT hr = Lookup(param, &item);
  if (FAILED(hr)) return hr;
  // A null or empty type makes GetParamType fall back to the default type again.
  item->type = type ? type : u"";
  return S_OK;
}

// Find compares whole item names, owner prefix included, and not the index keys that Lookup uses.
HRESULT CParamCollection::ParamExist(const WCHAR* name, VARIANT_BOOL* exists) {
  if (!exists) return E_POINTER;
  *exists = Find(name ? name : u"") ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// Gives the index key, not the name as written: in lower case and without a stripped prefix. The
// positions are those that Lookup accepts.
HRESULT CParamCollection::ParamName(LONG position, BSTR* name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  const auto& index = Index();
  if (position < 0 || static_cast<size_t>(position) >= index.size()) return E_INVALIDARG;
  return ParamCollectionBstrOut(index[position].first, name);
}

HRESULT CParamCollection::BaseValue(const VARIANT& param, VARIANT_BOOL* hasBase, BSTR* value) {
  if (!hasBase || !value) return E_POINTER;
  *hasBase = VARIANT_FALSE;
  *value = nullptr;
  ParamItem* item = nullptr;
  const HRESULT hr = Lookup(param, &item);
  if (FAILED(hr)) return hr;
  // A missing base value is a success, told apart by hasBase, because an empty base value also
  // comes back as a null BSTR.
  if (!item->hasBaseValue) return S_OK;
  *hasBase = VARIANT_TRUE;
  return ParamCollectionBstrOut(item->baseValue, value);
}
