// CGroupingManager: the grouping of a factory's filtered list (coclass GroupingManager, not
// creatable; the factory makes one and binds it with Initialize). The client names grouping
// columns with their orders (Group or Text) and may attach a filter; GroupList and ItemList run
// the grouped fetch through the owner factory on first use: the factory's NewListForGrouping with
// the grouping request gives the item list, and the factory's reply parser puts the top-level
// groups into its list cache under "GROUPING" + request, where the manager takes them from.
//
// Lifetime: the manager holds its factory; the groups hold the item list of their fetch, not the
// manager, so the manager goes when its client releases it. It then drops the cached lists of its
// last request (the item list's, then the groups'), ignoring failures.
//
// Threads: every member runs under the manager's lock, the fetch too (it calls the factory while
// holding it). The reply parser's _GetFetchItems runs inside the fetch and takes only its own
// lock.
#pragma once

#include <memory>
#include <mutex>

#include "connection/kx_base.h"
#include "connection/project_data_ref.h"
#include "kx/com/coclass.h"
#include "kx/com/comptr.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "metadata/grouping/grouping_reply_target.h"
#include "metadata/grouping/grouping_text.h"
#include "metadata_grouping.h"

class CGroupingManager : public IDispatchImpl<IGroupingManager>,
                         public _IGroupingReplyTarget,
                         public KxSupportErrorInfoOf<CGroupingManager>,
                         public CKxBase,
                         public CComObjectRootEx<CComMultiThreadModel> {
  KX_COCLASS(CGroupingManager, GroupingManager)

  // Binds the manager to its owner factory (any interface of it: it must answer
  // IBaseFactoryInternal2 and _IBaseFactory for the fetch), the project data, the link, the
  // factory's table and its cache-key context.
  void Initialize(IUnknown* owner, const ProjectDataRef& projectData, const CRemApiLinkXPtr& link,
                  const CBstr& table, const CBstr& cacheContext);
  void FinalRelease();

  HRESULT get_Filter(IDispatch** filter) override;
  // E_INVALIDARG for an object without IKxFilter2; releases both lists.
  HRESULT put_Filter(IDispatch* filter) override;
  HRESULT get_Group(BSTR Column, LONG* order) override;
  // Releases the group list and stores the order unchecked (1002 when the column cannot be added).
  HRESULT put_Group(BSTR Column, LONG order) override;
  HRESULT GroupList(IList** groups) override;
  HRESULT ItemList(IList** items) override;
  HRESULT Refresh() override;
  HRESULT Clear() override;
  HRESULT IsClear(VARIANT_BOOL* clear) override;
  HRESULT get_Text(BSTR* text) override;
  // A blank text clears; without "[Grouping]" 5100 "Bad filter format.". Replaces the columns and
  // releases both lists, so that the next GroupList fetches the groups of the new columns.
  HRESULT put_Text(BSTR text) override;

  // `holder` is a std::shared_ptr<CGroupingFetchItems>*: it receives the running fetch's holder
  // (a new one when none runs). E_POINTER for null.
  HRESULT _GetFetchItems(void* holder) override;

 private:
  // With the lock held: the grouped fetch (Refresh's with "[force_refresh]" in front).
  HRESULT Fetch(bool refresh);
  void ReleaseLists();

  CComPtr<IUnknown> owner_;
  ProjectDataRef projectData_;
  CBstr table_;
  CBstr cacheContext_;
  CGroupingColumns columns_;
  CComPtr<IKxFilter2> filter_;
  CBstr lastRequest_;
  bool requested_ = false;
  CComPtr<IList> items_;
  CComPtr<IList> groups_;

  std::mutex fetchLock_;
  std::shared_ptr<CGroupingFetchItems> fetchItems_;  // while a fetch runs
};
