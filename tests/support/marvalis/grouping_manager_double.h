// A grouping manager double: an object answering IGroupingManager (and IDispatch). The list
// operations hand it on to the fetch unchanged and never call it; the children lists use its
// scripted grouped result:
// - Filter and Group puts are recorded (the filter object kept, "group <column> <order>");
// - GroupList answers one GroupingItemDouble per scripted group (value, start, count), ItemList
//   an ItemListDouble whose id list holds `ids` and whose IsInFilter answers `inFilter` (S_FALSE
//   for every position when it is empty); each counts its calls. groupListResult, when failing,
//   is answered by GroupList.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "framework_factory_lists.h"
#include "framework_factory_lists_doubles.h"
#include "framework_seams.h"
#include "framework_seams_doubles.h"
#include "kx/dispatch/dispatch_impl.h"
#include "metadata_grouping.h"
#include "metadata_grouping_doubles.h"
#include "runtime/containers/plain_list_maker.h"
#include "support/fake_object.h"

namespace kxtest {

// One group of a grouped result.
class GroupingItemDouble : public FakeRoot,
                           public KxNotImplemented<IGroupingItem, KxNotImplemented<IDispatch, IGroupingItem>>,
                           public _IGroupingItemInternal {
 public:
  BEGIN_COM_MAP(GroupingItemDouble)
    COM_INTERFACE_ENTRY(IGroupingItem)
    COM_INTERFACE_ENTRY2(IDispatch, IGroupingItem)
    COM_INTERFACE_ENTRY(_IGroupingItemInternal)
  END_COM_MAP()
  HRESULT get_FieldValue(BSTR* out) override {
    if (!out) return E_POINTER;
    *out = SysAllocString(value.c_str());
    return S_OK;
  }
  HRESULT get_ItemCount(LONG* out) override {
    if (!out) return E_POINTER;
    *out = count;
    return S_OK;
  }
  HRESULT get_StartIndex(LONG* out) override {
    if (!out) return E_POINTER;
    *out = start;
    return S_OK;
  }

  std::u16string value;
  LONG start = 1;
  LONG count = 0;
};

// The item list of a grouped result: its ids as a plain list, and the in-filter flags.
class ItemListDouble
    : public FakeRoot,
      public KxNotImplemented<IHierarchySupportList, KxNotImplemented<IDispatch, IHierarchySupportList>>,
      public KxNotImplemented<_IListEx, KxNotImplemented<IDispatch, _IListEx>> {
 public:
  BEGIN_COM_MAP(ItemListDouble)
    COM_INTERFACE_ENTRY(IHierarchySupportList)
    COM_INTERFACE_ENTRY(IFactoryList)
    COM_INTERFACE_ENTRY(IList)
    COM_INTERFACE_ENTRY2(IDispatch, IHierarchySupportList)
    COM_INTERFACE_ENTRY(_IListEx)
  END_COM_MAP()
  HRESULT get_Count(LONG* out) override {
    if (!out) return E_POINTER;
    *out = static_cast<LONG>(ids.size());
    return S_OK;
  }
  HRESULT GetIdList(IList** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    CComPtr<IList> made;
    HRESULT hr = Global::CreatePlainList(&made);
    for (LONG id : ids) {
      if (FAILED(hr)) return hr;
      hr = made->Add(_variant_t(id));
    }
    if (FAILED(hr)) return hr;
    *out = made.Detach();
    return S_OK;
  }
  HRESULT get_IsInFilter(LONG index, VARIANT_BOOL* out) override {
    if (!out) return E_POINTER;
    ++flagReads;
    *out = VARIANT_FALSE;
    if (inFilter.empty()) return S_FALSE;
    if (index < 1 || index > static_cast<LONG>(inFilter.size())) return E_INVALIDARG;
    *out = inFilter[static_cast<size_t>(index - 1)];
    return S_OK;
  }

  std::vector<LONG> ids;
  std::vector<VARIANT_BOOL> inFilter;
  int flagReads = 0;
};

class GroupingManagerDouble : public FakeRoot,
                              public KxNotImplemented<IGroupingManager, IDispatchImpl<IGroupingManager>> {
 public:
  BEGIN_COM_MAP(GroupingManagerDouble)
    COM_INTERFACE_ENTRY(IGroupingManager)
    COM_INTERFACE_ENTRY2(IDispatch, IGroupingManager)
  END_COM_MAP()

  struct Group {
    std::u16string value;
    LONG start;
    LONG count;
  };

  HRESULT put_Filter(IDispatch* given) override {
    filter = given;
    return S_OK;
  }
  HRESULT put_Group(BSTR column, LONG order) override {
    calls.push_back(u"group " + std::u16string(column ? column : u"") + u" " +
                    std::u16string(1, static_cast<char16_t>(u'0' + order)));
    return S_OK;
  }
  HRESULT GroupList(IList** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    ++groupListCalls;
    if (FAILED(groupListResult)) return groupListResult;
    CComPtr<IList> made;
    HRESULT hr = Global::CreatePlainList(&made);
    for (const Group& group : groups) {
      if (FAILED(hr)) return hr;
      CComPtr<GroupingItemDouble> item = MakeFake<GroupingItemDouble>();
      item->value = group.value;
      item->start = group.start;
      item->count = group.count;
      VARIANT entry;
      entry.vt = VT_DISPATCH;
      entry.pdispVal = static_cast<IGroupingItem*>(item.p);
      hr = made->Add(entry);
    }
    if (FAILED(hr)) return hr;
    *out = made.Detach();
    return S_OK;
  }
  HRESULT ItemList(IList** out) override {
    if (!out) return E_POINTER;
    ++itemListCalls;
    *out = static_cast<IHierarchySupportList*>(items.p);
    (*out)->AddRef();
    return S_OK;
  }

  std::vector<Group> groups;
  CComPtr<ItemListDouble> items = MakeFake<ItemListDouble>();
  HRESULT groupListResult = S_OK;
  CComPtr<IDispatch> filter;
  std::vector<std::u16string> calls;
  int groupListCalls = 0;
  int itemListCalls = 0;
};

}  // namespace kxtest
