/*
 * Runs a grouped fetch through the owner factory and keeps its two results, the item list and the
 * top-level groups, until a change outdates them. The setters change the columns or the filter and
 * release lists; GroupList and ItemList call Fetch when theirs is null, and Refresh calls it
 * regardless. Fetch builds the request, publishes a holder for the reply parser, asks the factory
 * for the list, fills the holder and takes the groups from the factory's cache. Initialize must
 * come before the first fetch, which otherwise fails with E_UNEXPECTED.
 */
#include "metadata/grouping/grouping_manager.h"

#include <new>

#include "connection/project_data.h"
#include "framework_factories.h"
#include "framework_seams.h"
#include "kx/com/combstr.h"
#include "metadata/attached_filter.h"
#include "metadata_filters.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/make_error.h"

namespace {

constexpr const WCHAR* kGroupingKey = u"GROUPING";

CBstr Text(BSTR text) { return CBstr(text ? text : u""); }

}  // namespace

void CGroupingManager::Initialize(IUnknown* owner, const ProjectDataRef& projectData, const CRemApiLinkXPtr& link,
                                  const CBstr& table, const CBstr& cacheContext) {
  ObjectLock lock(this);
  owner_ = owner;
  projectData_ = projectData;
  link_ = link;
  table_ = table;
  cacheContext_ = cacheContext;
}

void CGroupingManager::FinalRelease() {
  // Without a started fetch there are no keys to drop, and without an owner there is no cache to
  // ask.
  if (!requested_ || !owner_) return;
  CComPtr<_IBaseFactory> factory;
  if (FAILED(owner_->QueryInterface(KxIidOf<_IBaseFactory>(), reinterpret_cast<void**>(&factory))) || !factory)
    return;
  CBstr groupsKey(kGroupingKey);
  groupsKey += lastRequest_;
  static_cast<void>(factory->RemoveCachedList(CComBSTR(lastRequest_.GetString())));
  static_cast<void>(factory->RemoveCachedList(CComBSTR(groupsKey.GetString())));
}

void CGroupingManager::ReleaseLists() {
  items_.Release();
  groups_.Release();
}

// The reply parser gets here while Fetch is still inside the factory call with the object lock
// held. Taking that lock here would block a parser that runs on another thread.
HRESULT CGroupingManager::_GetFetchItems(void* holder) {
  if (!holder) return E_POINTER;
  std::lock_guard<std::mutex> lock(fetchLock_);
  *static_cast<std::shared_ptr<CGroupingFetchItems>*>(holder) =
      fetchItems_ ? fetchItems_ : std::make_shared<CGroupingFetchItems>();
  return S_OK;
}

namespace Global {

std::shared_ptr<CGroupingFetchItems> GroupingFetchItemsOf(IUnknown* manager) {
  // Stays null when the object is null, has no _IGroupingReplyTarget or fails to answer. The
  // caller then gets a fresh holder, so it need not test for null.
  std::shared_ptr<CGroupingFetchItems> holder;
  CComPtr<_IGroupingReplyTarget> target;
  if (manager &&
      SUCCEEDED(manager->QueryInterface(KxIidOf<_IGroupingReplyTarget>(), reinterpret_cast<void**>(&target))) &&
      target && SUCCEEDED(target->_GetFetchItems(&holder)) && holder)
    return holder;
  return std::make_shared<CGroupingFetchItems>();
}

}  // namespace Global

HRESULT CGroupingManager::Fetch(bool refresh) {
  // Released first, so that a failure further on leaves no list of an earlier request behind.
  ReleaseLists();
  CBstr filterText;
  if (filter_) {
    // The filter's text is asked for at each fetch, not kept from put_Filter.
    const HRESULT hr = Global::AttachedFilterText(filter_, filterText);
    if (FAILED(hr)) return hr;
  }
  const CBstr request = Global::BuildGroupingRequest(filterText, columns_);
  // Stored without the refresh mark, because FinalRelease uses it as a cache key, and before the
  // factory is called, so that the keys of a failed fetch are dropped too.
  lastRequest_ = request;
  requested_ = true;
  CBstr sent(refresh ? u"[force_refresh]" : u"");
  sent += request;

  if (!owner_) return KxMethodError(E_UNEXPECTED, u"The grouping manager is not bound to a factory.");
  CComPtr<IBaseFactoryInternal2> lists;
  HRESULT hr = owner_->QueryInterface(KxIidOf<IBaseFactoryInternal2>(), reinterpret_cast<void**>(&lists));
  if (FAILED(hr)) return hr;
  const auto items = std::make_shared<CGroupingFetchItems>();
  {
    // Published before the factory call, because the parser gives this holder to the groups it
    // loads during that call.
    std::lock_guard<std::mutex> lock(fetchLock_);
    fetchItems_ = items;
  }
  CComPtr<IDispatch> made;
  hr = lists->NewListForGrouping(CComBSTR(sent.GetString()), static_cast<IGroupingManager*>(this), &made);
  {
    // Withdrawn before the result is looked at, so that a failed fetch does not leave its holder
    // behind. Groups already made keep theirs through the shared_ptr.
    std::lock_guard<std::mutex> lock(fetchLock_);
    fetchItems_.reset();
  }
  if (FAILED(hr)) return hr;
  // Success without a list is accepted: items_ stays null, and the next ItemList fetches again.
  if (made) {
    hr = made->QueryInterface(KxIidOf<IList>(), reinterpret_cast<void**>(&items_));
    if (FAILED(hr)) return hr;
  }
  // From here on the groups of this fetch can answer ItemList; until now their holder was empty.
  items->Set(items_);

  if (columns_.empty()) return S_OK;
  CComPtr<_IBaseFactory> cache;
  hr = owner_->QueryInterface(KxIidOf<_IBaseFactory>(), reinterpret_cast<void**>(&cache));
  if (FAILED(hr)) return hr;
  // The request already begins with "GROUPING", so this key begins with "GROUPINGGROUPING". It
  // must equal the key under which the parser stored the groups.
  CBstr groupsKey(kGroupingKey);
  groupsKey += request;
  hr = cache->GetCachedList(CComBSTR(groupsKey.GetString()), &groups_);
  // Success codes other than S_OK are not passed on.
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CGroupingManager::get_Filter(IDispatch** filter) {
  return KxMethod(this, "get_Filter", [&]() -> HRESULT {
    if (!filter) return E_POINTER;
    *filter = nullptr;
    ObjectLock lock(this);
    if (!filter_) return S_OK;
    return filter_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(filter));
  });
}

HRESULT CGroupingManager::put_Filter(IDispatch* filter) {
  return KxMethod(this, "put_Filter", [&]() -> HRESULT {
    CComPtr<IKxFilter2> attached;
    // Tested before anything changes, so a refused object leaves the old filter and both lists in
    // place.
    const HRESULT hr = Global::AsAttachableFilter(filter, attached);
    if (FAILED(hr)) return KxMethodError(hr, u"The grouping filter must be a filter object.");
    ObjectLock lock(this);
    ReleaseLists();
    filter_ = attached;
    return S_OK;
  });
}

HRESULT CGroupingManager::get_Group(BSTR Column, LONG* order) {
  return KxMethod(this, "get_Group", [&]() -> HRESULT {
    if (!order) return E_POINTER;
    ObjectLock lock(this);
    const auto found = columns_.find(Text(Column));
    *order = found == columns_.end() ? 0 : found->second;
    // An unknown column gives 0 with S_FALSE, which tells it apart from a column stored with order
    // 0.
    return found == columns_.end() ? S_FALSE : S_OK;
  });
}

HRESULT CGroupingManager::put_Group(BSTR Column, LONG order) {
  return KxMethod(this, "put_Group", [&]() -> HRESULT {
    ObjectLock lock(this);
    // The item list stays until the fetch of the next GroupList replaces it.
    groups_.Release();
    try {
      // Replaces the order of a column already there. An order below 1 is kept in the map, but the
      // request and the text leave that column out.
      columns_[Text(Column)] = order;
    } catch (const std::bad_alloc&) {
      return KxMethodError(Global::KxCodeToHResult(KxOLE_GENERROR), u"General Stl Error in put_filter");
    }
    return S_OK;
  });
}

HRESULT CGroupingManager::GroupList(IList** groups) {
  return KxMethod(this, "GroupList", [&]() -> HRESULT {
    if (!groups) return E_POINTER;
    *groups = nullptr;
    ObjectLock lock(this);
    // Without columns the answer is null with S_OK, and no fetch is made.
    if (columns_.empty()) {
      groups_.Release();
      return S_OK;
    }
    if (!groups_) {
      const HRESULT hr = Fetch(false);
      if (FAILED(hr)) return hr;
    }
    *groups = CComPtr<IList>(groups_).Detach();
    return S_OK;
  });
}

HRESULT CGroupingManager::ItemList(IList** items) {
  return KxMethod(this, "ItemList", [&]() -> HRESULT {
    if (!items) return E_POINTER;
    *items = nullptr;
    ObjectLock lock(this);
    if (!items_) {
      const HRESULT hr = Fetch(false);
      if (FAILED(hr)) return hr;
    }
    *items = CComPtr<IList>(items_).Detach();
    return S_OK;
  });
}

HRESULT CGroupingManager::Refresh() {
  return KxMethod(this, "Refresh", [&]() -> HRESULT {
    ObjectLock lock(this);
    // Fetches even when both lists are present, and without columns too.
    return Fetch(true);
  });
}

HRESULT CGroupingManager::Clear() {
  return KxMethod(this, "Clear", [&]() -> HRESULT {
    ObjectLock lock(this);
    // The filter stays attached, and IsClear does not look at it.
    columns_.clear();
    ReleaseLists();
    return S_OK;
  });
}

HRESULT CGroupingManager::IsClear(VARIANT_BOOL* clear) {
  return KxMethod(this, "IsClear", [&]() -> HRESULT {
    if (!clear) return E_POINTER;
    ObjectLock lock(this);
    *clear = columns_.empty() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

HRESULT CGroupingManager::get_Text(BSTR* text) {
  return KxMethod(this, "get_Text", [&]() -> HRESULT {
    if (!text) return E_POINTER;
    ObjectLock lock(this);
    *text = SysAllocString(Global::WriteGroupingText(columns_).GetString());
    return *text ? S_OK : E_OUTOFMEMORY;
  });
}

HRESULT CGroupingManager::put_Text(BSTR text) {
  return KxMethod(this, "put_Text", [&]() -> HRESULT {
    CBstr given = Text(text);
    CBstr trimmed(given);
    trimmed.Trim();
    CGroupingColumns columns;
    // Parsed into a local map, so a bad text leaves the present grouping and its lists as they
    // were. A blank text skips the parser and leaves the map empty.
    if (!trimmed.IsEmpty() && !Global::ReadGroupingText(given, columns))
      return KxMethodError(Global::KxCodeToHResult(KxOLE_INVALID_PARAM), u"Bad filter format.");
    ObjectLock lock(this);
    columns_.swap(columns);
    ReleaseLists();
    return S_OK;
  });
}
