// What the children lists of several parents are built from (CFactoryComPart::GetChildrenLists):
// the maps keyed by a parent's id text, the parent condition of the children's filter, and the
// filter helpers that narrow a copy of the caller's filter to the parents.
#pragma once

#include <unordered_map>

#include "framework_seams.h"
#include "kx/com/comptr.h"
#include "metadata_filters.h"
#include "runtime/strings/cbstr.h"

// A parent's id text -> the children list of that parent. Keys ignore letter case.
typedef std::unordered_map<CBstr, CComPtr<IList>, cbstr_hash, cbstr_is_equal> ChildListMap;
// A parent's id text -> the parent entity.
typedef std::unordered_map<CBstr, CComPtr<IBaseField>, cbstr_hash, cbstr_is_equal> ParentIndexMap;

namespace Global {

// A map of either kind as the children lists make it: room for 100 keys, load factor 1.0.
template <class Map>
void PrepareChildrenMap(Map& map) {
  map.max_load_factor(1.0f);
  map.reserve(100);
}

// The id text of a list item that is an entity (its IBaseField ID as text): E_INVALIDARG for an
// item that holds no entity; the failure of the ID read.
[[nodiscard]] HRESULT ListItemIdText(const VARIANT& item, CComPtr<IBaseField>& entity, CBstr& text);

// Appends the ids of the list's entities joined by " Or " to `text` ("3 Or 7 Or 12"); an empty
// list appends nothing. The first failing Count, Item or ID read ends it with that HRESULT;
// E_INVALIDARG for an item that is no entity.
[[nodiscard]] HRESULT JoinListIdsWithOr(IList* list, CBstr& text);

// Adds `condition` to the condition of `field` in `filter`: read through the filter's public
// Filter (no condition: the condition alone; else "(" + current + ") AND (" + condition + ")"),
// stored through _IKxFilterInternal2::_put_Filter, which skips the syntax check. E_INVALIDARG for
// a filter without that interface; the failure of the read or the store.
[[nodiscard]] HRESULT AndFieldFilter(const CBstr& field, const CBstr& condition, IKxFilter* filter);

// Indexes the list's entities by their id text, the later of two equal keys winning. The first
// failing read ends it; the entries made before stay.
[[nodiscard]] HRESULT IndexListItemsById(IList* list, ParentIndexMap& index);

}  // namespace Global
