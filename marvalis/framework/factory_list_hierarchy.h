// The list of a filter that keeps the hierarchy: besides the matching entities it holds their
// ancestors, and one in-filter flag per item, parallel to the items, tells which matched.
// The flags have their own lock; an item operation and its flag change are two steps, so the
// flags only follow the items while one thread changes the list at a time (IsInFilter answers
// S_FALSE whenever their numbers differ).
#pragma once

#include <mutex>
#include <vector>

#include "framework/factory_list_base.h"

class CHierarchyFactoryList : public CBaseFactoryList<IHierarchySupportList> {
 public:
  // E_POINTER; E_INVALIDARG outside 1..Count; S_FALSE with the out value untouched when the
  // flags do not number Count; else the item's flag.
  HRESULT get_IsInFilter(LONG index, VARIANT_BOOL* inFilter) override;

  // The creator's flags, one per id.
  void SetInFilterFlags(std::vector<bool> flags);

 protected:
  void ClearItems() override;
  void ReserveItems(LONG count) override;
  void AppendItem(const VARIANT& item) override;
  void InsertItemAt(LONG position, const VARIANT& item) override;
  void RemoveItemAt(LONG position) override;
  void SwapItems(LONG first, LONG second) override;

 private:
  std::mutex flagsLock_;
  std::vector<bool> inFilter_;
};
