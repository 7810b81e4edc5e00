/*
 * Keeps one flag for each list item in step with the item operations of the base list. The item
 * overrides call the base class first, then take flagsLock_ and carry the change over to inFilter_
 * at the same position. SetInFilterFlags replaces all the flags at once, and get_IsInFilter reads
 * one of them by its 1-based index.
 */
#include "framework/factory_list_hierarchy.h"

#include "framework/list_method.h"

HRESULT CHierarchyFactoryList::get_IsInFilter(LONG index, VARIANT_BOOL* inFilter) {
  return ListMethod<IHierarchySupportList>(this, "get_IsInFilter", [&]() -> HRESULT {
    if (!inFilter) return E_POINTER;
    const LONG count = Items().size();
    if (index < 1 || index > count) return E_INVALIDARG;
    std::lock_guard<std::mutex> guard(flagsLock_);
    // The index was checked against the items, not the flags: with 3 items and 2 flags, index 3
    // passes that check but would read past the end of the vector.
    if (inFilter_.size() != static_cast<size_t>(count)) return S_FALSE;
    *inFilter = inFilter_[static_cast<size_t>(index - 1)] ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

void CHierarchyFactoryList::SetInFilterFlags(std::vector<bool> flags) {
  std::lock_guard<std::mutex> guard(flagsLock_);
  inFilter_.swap(flags);
}

// Each item operation runs first: a refused one leaves the flags as they were. A replaced item
// (a removal, then an insertion) gets the flag 1.

void CHierarchyFactoryList::ClearItems() {
  CBaseFactoryList::ClearItems();
  std::lock_guard<std::mutex> guard(flagsLock_);
  inFilter_.clear();
}

void CHierarchyFactoryList::ReserveItems(LONG count) {
  CBaseFactoryList::ReserveItems(count);
  // A negative count would turn into a huge size_t in the reserve below.
  if (count <= 0) return;
  std::lock_guard<std::mutex> guard(flagsLock_);
  inFilter_.reserve(static_cast<size_t>(count));
}

void CHierarchyFactoryList::AppendItem(const VARIANT& item) {
  CBaseFactoryList::AppendItem(item);
  std::lock_guard<std::mutex> guard(flagsLock_);
  inFilter_.push_back(true);
}

void CHierarchyFactoryList::InsertItemAt(LONG position, const VARIANT& item) {
  CBaseFactoryList::InsertItemAt(position, item);
  std::lock_guard<std::mutex> guard(flagsLock_);
  // Position may equal the size, which appends: with 2 flags, position 2 is the new end.
  if (position >= 0 && static_cast<size_t>(position) <= inFilter_.size())
    inFilter_.insert(inFilter_.begin() + position, true);
}

void CHierarchyFactoryList::RemoveItemAt(LONG position) {
  CBaseFactoryList::RemoveItemAt(position);
  std::lock_guard<std::mutex> guard(flagsLock_);
  if (position >= 0 && static_cast<size_t>(position) < inFilter_.size()) inFilter_.erase(inFilter_.begin() + position);
}

void CHierarchyFactoryList::SwapItems(LONG first, LONG second) {
  CBaseFactoryList::SwapItems(first, second);
  std::lock_guard<std::mutex> guard(flagsLock_);
  const size_t a = static_cast<size_t>(first);
  const size_t b = static_cast<size_t>(second);
  if (first >= 0 && second >= 0 && a < inFilter_.size() && b < inFilter_.size()) {
    // Must be a real bool: auto would hold a proxy to the bit, and the next line would overwrite
    // the kept value.
    const bool kept = inFilter_[a];
    inFilter_[a] = inFilter_[b];
    inFilter_[b] = kept;
  }
}
