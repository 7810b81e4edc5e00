// The item list of one grouped fetch, shared by the groups that fetch made, and how the factory's
// reply parser finds it on the manager running the fetch (_IGroupingReplyTarget).
//
// A group keeps the holder, never its manager: the manager goes when its client releases it, and
// a group a client still holds answers its items from the list of its own fetch.
#pragma once

#include <memory>
#include <mutex>

#include "KxAPIOLELib_fwd.h"
#include "kx/com/comptr.h"
#include "kx/unknwn.h"

// Made by the manager before it asks the factory for the list; filled once the factory returns
// it. Safe on any thread.
class CGroupingFetchItems {
 public:
  void Set(IList* items) {
    std::lock_guard<std::mutex> lock(lock_);
    items_ = items;
  }
  // The list, or null while the fetch has not returned it.
  CComPtr<IList> Get() const {
    std::lock_guard<std::mutex> lock(lock_);
    return items_;
  }

 private:
  mutable std::mutex lock_;
  CComPtr<IList> items_;
};

namespace Global {

// The holder of the fetch that the grouping manager `manager` runs now; a new, empty one when the
// object is no grouping manager of ours or runs no fetch (its groups then have no items).
std::shared_ptr<CGroupingFetchItems> GroupingFetchItemsOf(IUnknown* manager);

}  // namespace Global
