// GetChildrenLists: the children of several parents from one grouped request. A copy of the
// caller's filter is narrowed to the parents on the parent-key field, a grouping manager of the
// factory groups the children by that field, every group whose value is a parent's id becomes
// that parent's list, and the parents without a group get empty lists; every list is bound to its
// parent's child factory and carries the caller's filter text.
//
// A group whose value matches no parent (the ancestor rows of a hierarchy-keeping filter, or a
// stray row) is skipped with its ids: the parents keep their lists.
#include <vector>

#include "framework/base_factory.h"
#include "framework/children_lists.h"
#include "framework/factory_com_part.h"
#include "framework/factory_list.h"
#include "framework_factory_lists.h"
#include "kx/com/combstr.h"
#include "metadata/list_filter_marks.h"
#include "metadata_grouping.h"
#include "runtime/containers/list_items.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/errors/make_error.h"

namespace {

// What every children list of one call shares.
struct ChildListContext {
  CBstr filterText;
  bool keepHierarchy = false;
};

}  // namespace

HRESULT CFactoryComPart::GetChildrenLists(IKxFilter* filter, IList* parents, IList** lists) {
  return KxPartMethod(site_, "GetChildrenLists", [&]() -> HRESULT {
    if (!lists) return E_POINTER;
    *lists = nullptr;
    ChildListMap childLists;
    Global::PrepareChildrenMap(childLists);
    return BuildChildrenLists(filter, parents, lists, childLists);
  });
}

HRESULT CFactoryComPart::BuildChildrenLists(IKxFilter* filter, IList* parents, IList** lists,
                                            ChildListMap& childLists) {
  if (!makeList_ || !makeFactory_) return NotAvailable(u"GetChildrenLists");
  // Only a filter of the system's filter classes and a list of entities are taken.
  CComPtr<_IKxFilterInternal2> internal;
  if (!filter || !parents ||
      FAILED(filter->QueryInterface(KxIidOf<_IKxFilterInternal2>(), reinterpret_cast<void**>(&internal))) ||
      !internal)
    return E_INVALIDARG;

  // A class without a parent-key field hands out no children lists; asked before anything is
  // copied or sent.
  const CBstr field = factory_.GetOwnerIdFieldName();
  if (field.IsEmpty())
    return Global::MakeKxError(FILTER_E_INVALIDVALUE, u"Filter error in field <  > : This Field can't be filtered",
                               source_, KxIidOf<_ISupportGetChildrenLists>());

  // The parent condition; every parent must be an entity.
  LONG parentCount = 0;
  HRESULT hr = parents->get_Count(&parentCount);
  if (FAILED(hr)) return hr;
  CBstr condition;
  hr = Global::JoinListIdsWithOr(parents, condition);
  if (FAILED(hr)) return hr;
  CComPtr<IList> result;
  if (parentCount <= 0) {
    // No parent: nothing is asked of the server, whose answer would be the whole table.
    hr = Global::CreatePlainList(&result);
    if (FAILED(hr)) return hr;
    *lists = result.Detach();
    return S_OK;
  }

  // The copy of the caller's filter, narrowed to the parents.
  CComPtr<IDispatch> cloned;
  hr = internal->_get_Clone(&cloned);
  if (FAILED(hr)) return hr;
  CComPtr<IKxFilter> copy;
  if (!cloned || FAILED(cloned->QueryInterface(KxIidOf<IKxFilter>(), reinterpret_cast<void**>(&copy))) || !copy)
    return E_INVALIDARG;
  hr = Global::AndFieldFilter(field, condition, copy);
  if (FAILED(hr)) return hr;

  // The grouping manager of the factory, grouping the copy's children by the parent-key field.
  CComPtr<IDispatch> managerObject;
  hr = factory_.get_GroupingManager(owner_, &managerObject);
  if (FAILED(hr)) return hr;
  CComPtr<IGroupingManager> manager;
  if (!managerObject ||
      FAILED(managerObject->QueryInterface(KxIidOf<IGroupingManager>(), reinterpret_cast<void**>(&manager))) ||
      !manager)
    return E_NOINTERFACE;
  hr = manager->put_Filter(copy);
  if (FAILED(hr)) return hr;
  hr = manager->put_Group(CComBSTR(field.GetString()), 1);
  if (FAILED(hr)) return hr;

  // The caller's text: the lists' filter text and their hierarchy mode.
  CComBSTR text;
  hr = filter->get__Text(&text);
  if (FAILED(hr)) return hr;
  ChildListContext context;
  const BSTR callerText = text;
  context.filterText = CBstr(callerText ? callerText : u"");
  context.keepHierarchy = IsKeepHierarchyFilter(context.filterText);

  {
    ParentIndexMap parentIndex;
    Global::PrepareChildrenMap(parentIndex);
    hr = BuildGroupedChildLists(manager, parents, context.filterText, context.keepHierarchy, childLists, parentIndex);
    if (FAILED(hr)) return hr;
  }

  // One list per parent in the parents' order: a parent's first occurrence takes its group's list.
  hr = Global::CreatePlainList(&result);
  if (FAILED(hr)) return hr;
  hr = Global::ForEachListItem(parents, [&](const VARIANT& item) -> HRESULT {
    CComPtr<IBaseField> parent;
    CBstr key;
    HRESULT step = Global::ListItemIdText(item, parent, key);
    if (FAILED(step)) return step;
    CComPtr<IList> list;
    const auto found = childLists.find(key);
    if (found != childLists.end()) {
      list = found->second;
      childLists.erase(found);
    } else {
      step = CreateEmptyChildList(&list, parent, context.filterText, context.keepHierarchy);
      if (FAILED(step)) return step;
    }
    if (!list) return E_UNEXPECTED;
    VARIANT entry;
    entry.vt = VT_DISPATCH;
    entry.pdispVal = nullptr;
    step = list->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&entry.pdispVal));
    if (FAILED(step)) return step;
    step = result->Add(entry);
    VariantClear(&entry);
    return step;
  });
  if (FAILED(hr)) return hr;
  *lists = result.Detach();
  return S_OK;
}

HRESULT CFactoryComPart::BuildGroupedChildLists(IGroupingManager* manager, IList* parents, const CBstr& filterText,
                                                bool keepHierarchy, ChildListMap& childLists,
                                                ParentIndexMap& parentIndex) {
  // One grouped fetch answers both.
  CComPtr<IList> groups;
  HRESULT hr = manager->GroupList(&groups);
  if (FAILED(hr)) return hr;
  CComPtr<IList> items;
  hr = manager->ItemList(&items);
  if (FAILED(hr)) return hr;
  CComPtr<_IListEx> itemIds;
  if (!items || FAILED(items->QueryInterface(KxIidOf<_IListEx>(), reinterpret_cast<void**>(&itemIds))) || !itemIds)
    return E_NOINTERFACE;
  CComPtr<IList> idList;
  hr = itemIds->GetIdList(&idList);
  if (FAILED(hr)) return hr;
  if (!idList) return E_UNEXPECTED;
  CComPtr<IHierarchySupportList> hierarchy;
  if (keepHierarchy &&
      (FAILED(items->QueryInterface(KxIidOf<IHierarchySupportList>(), reinterpret_cast<void**>(&hierarchy))) ||
       !hierarchy))
    return E_NOINTERFACE;

  hr = Global::IndexListItemsById(parents, parentIndex);
  if (FAILED(hr)) return hr;

  hr = Global::ForEachListItem(groups, [&](const VARIANT& entry) -> HRESULT {
    CComPtr<IGroupingItem> group = Global::ListItemAs<IGroupingItem>(entry);
    CComPtr<_IGroupingItemInternal> position = Global::ListItemAs<_IGroupingItemInternal>(entry);
    if (!group || !position) return E_NOINTERFACE;
    LONG count = 0;
    HRESULT step = group->get_ItemCount(&count);
    if (FAILED(step)) return step;
    LONG start = 0;
    step = position->get_StartIndex(&start);
    if (FAILED(step)) return step;

    std::vector<_variant_t> ids;
    std::vector<bool> inFilter;
    ids.reserve(count > 0 ? static_cast<size_t>(count) : 0);
    for (LONG j = 0; j < count; ++j) {
      _variant_t id;
      step = idList->get_Item(start + j, &id);
      if (FAILED(step)) return step;
      ids.push_back(std::move(id));
      if (keepHierarchy) {
        VARIANT_BOOL flag = VARIANT_FALSE;
        step = hierarchy->get_IsInFilter(start + j, &flag);
        if (FAILED(step)) return step;
        // A list without flags holds only matching items.
        inFilter.push_back(step == S_FALSE || flag != VARIANT_FALSE);
      }
    }
    CComBSTR value;
    step = group->get_FieldValue(&value);
    if (FAILED(step)) return step;
    const BSTR valueText = value;
    const CBstr key(valueText ? valueText : u"");
    const auto parent = parentIndex.find(key);
    if (parent == parentIndex.end()) return S_OK;  // no parent of the call: skipped

    CComPtr<IBaseFactory> childFactory;
    step = CreateChildFactoryOf(parent->second, childFactory);
    if (FAILED(step)) return step;
    FactoryListArguments arguments;
    arguments.link = &factory_.Link();
    arguments.tableName = factory_.TableName();
    arguments.filterText = filterText;
    arguments.factory = childFactory;
    arguments.ids = ids.data();
    arguments.idCount = static_cast<LONG>(ids.size());
    arguments.inFilter = inFilter;
    arguments.hierarchical = keepHierarchy;
    arguments.serverBacked = true;
    arguments.totalCount = -1;
    CComPtr<IList> list;
    step = makeList_(arguments, &list);
    if (FAILED(step)) return step;
    childLists[key] = list;
    return step;
  });
  parentIndex.clear();
  return hr;
}

HRESULT CFactoryComPart::CreateEmptyChildList(IList** list, IBaseField* parent, const CBstr& filterText,
                                              bool keepHierarchy) {
  if (!list) return E_POINTER;
  *list = nullptr;
  CComPtr<IBaseFactory> childFactory;
  HRESULT hr = CreateChildFactoryOf(parent, childFactory);
  if (FAILED(hr)) return hr;
  FactoryListArguments arguments;
  arguments.link = &factory_.Link();
  arguments.tableName = factory_.TableName();
  arguments.filterText = filterText;
  arguments.factory = childFactory;
  arguments.hierarchical = keepHierarchy;
  arguments.serverBacked = true;
  arguments.totalCount = -1;
  return makeList_(arguments, list);
}

HRESULT CFactoryComPart::CreateChildFactoryOf(IBaseField* parent, CComPtr<IBaseFactory>& childFactory) {
  CComPtr<IDispatch> made;
  HRESULT hr = CreateChildFactory(parent, &made);
  if (FAILED(hr)) return hr;
  if (!made) return E_UNEXPECTED;
  return made->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&childFactory));
}
