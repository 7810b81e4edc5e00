// CGroupingItem: one group of a grouped list (coclass GroupingItem, not creatable): its column
// and value, its item count, the position of its first item in the item list of its fetch, the
// server's total, and its sub-groups (none on the last level). The factory's reply parser makes
// the top-level groups and loads each with LoadFromReply, which makes the sub-groups.
//
// A group holds the item list of its fetch (CGroupingFetchItems), not its manager, and knows its
// parent only while loading. Its own item list is made once, on first request.
//
// Threads: the data is set while loading, before any client sees the group; the item list is
// made under the object's lock.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "kx/com/coclass.h"
#include "kx/com/comptr.h"
#include "kx/com/error_info.h"
#include "framework_seams.h"
#include "kx/dispatch/dispatch_impl.h"
#include "metadata/grouping/grouping_reply_target.h"
#include "metadata_grouping.h"
#include "runtime/strings/cbstr.h"

class CFRec;

// The grouping column of each level (0, 1, ...), as the request named them.
typedef std::map<LONG, CBstr> CGroupingLevels;

class CGroupingItem : public IDispatchImpl<IGroupingItem>,
                      public ISupportTotalCount,
                      public _IGroupingItemInternal,
                      public KxSupportErrorInfoOf<CGroupingItem>,
                      public CComObjectRootEx<CComMultiThreadModel> {
  KX_COCLASS(CGroupingItem, GroupingItem)

  // Fills this group from the reader's current record (a group record: no ID) and, on an inner
  // level, its sub-groups from the records that follow. `position` is the running 1-based item
  // position: this group starts there and a last-level group moves it past its items. Answers
  // whether the reader still holds a current record. Raises on failure to make a sub-group.
  bool LoadFromReply(CFRec& reader, const CGroupingLevels& levels, LONG level, const CGroupingItem* parent,
                     LONG& position, const std::shared_ptr<CGroupingFetchItems>& items);

  HRESULT get_FieldName(BSTR* name) override;
  HRESULT get_FieldValue(BSTR* value) override;
  HRESULT get_ItemCount(LONG* count) override;
  // The items at positions StartIndex .. StartIndex + ItemCount - 1 of the fetch's item list, in
  // a new list whose total count is TotalCount; the same list on every later call. E_UNEXPECTED
  // when the fetch's list is not there or holds fewer items (nothing kept then).
  HRESULT ItemList(IList** items) override;
  HRESULT GroupList(IList** groups) override;
  // The server's TOTAL_RESULTS_COUNT, or the item count when it gave none.
  HRESULT get_TotalCount(LONG* count) override;
  HRESULT get_StartIndex(LONG* index) override;

  LONG Total() const { return totalResults_ < 0 ? itemCount_ : totalResults_; }

 private:
  CBstr fieldName_;
  CBstr fieldValue_;
  LONG itemCount_ = 0;
  LONG firstItem_ = 1;
  LONG totalResults_ = -1;
  bool lastLevel_ = true;
  std::vector<CComPtr<IGroupingItem>> subGroups_;
  std::shared_ptr<CGroupingFetchItems> fetchItems_;
  CComPtr<IList> itemList_;
};
