// The factory's lists: NewList, the cached list lookup, the field list and the subtype list.
#include <memory>
#include <vector>

#include "connection/project_data.h"
#include "framework/base_factory.h"
#include "framework/factory_com_part.h"
#include "framework/factory_list.h"
#include "framework/kx_base_field.h"
#include "framework/list_filter.h"
#include "kx/com/combstr.h"
#include "kx/safearray.h"
#include "metadata/project_system_fields.h"
#include "metadata_entity_subtypes.h"
#include "metadata_filters.h"
#include "metadata_grouping.h"
#include "runtime/containers/list_items.h"
#include "runtime/containers/plain_list_maker.h"
#include "metadata/system_fields.h"
#include "runtime/errors/make_error.h"

namespace {

CBstr Text(BSTR text) { return CBstr(text ? text : u""); }

// Appends the ids of a QueryIds answer (empty, or a one-dimensional SAFEARRAY of VARIANT).
HRESULT AppendIds(const VARIANT& found, std::vector<_variant_t>& ids) {
  if (found.vt == VT_EMPTY) return S_OK;
  if (found.vt != (VT_ARRAY | VT_VARIANT) || !found.parray) return E_UNEXPECTED;
  LONG lower = 0, upper = -1;
  HRESULT hr = SafeArrayGetLBound(found.parray, 1, &lower);
  if (SUCCEEDED(hr)) hr = SafeArrayGetUBound(found.parray, 1, &upper);
  if (FAILED(hr)) return hr;
  VARIANT* data = nullptr;
  hr = SafeArrayAccessData(found.parray, reinterpret_cast<void**>(&data));
  if (FAILED(hr)) return hr;
  ids.reserve(ids.size() + static_cast<size_t>(upper - lower + 1));
  for (LONG i = 0; i <= upper - lower; ++i) ids.emplace_back(data[i]);
  return SafeArrayUnaccessData(found.parray);
}

}  // namespace

HRESULT CFactoryComPart::NewList(BSTR filter, IList** list) {
  return KxPartMethod(site_, "NewList", [&]() -> HRESULT {
    const WCHAR* nameField = factory_.ListNameField();
    if (!nameField || !*nameField) return BuildList(Text(filter), nullptr, list);
    // The child and tree factories: any exception on this road is the unexpected error.
    try {
      return BuildList(OrderedByName(Text(filter), nameField), nullptr, list);
    } catch (...) {
      return Global::MakeKxError(KxOLE_UNEXPECTED, u"Unknown error", source_, KxIidOf<IBaseFactory>());
    }
  });
}

CBstr CFactoryComPart::OrderedByName(const CBstr& text, const WCHAR* nameField) {
  // A new filter object of the factory, used for this call only. Without one, or without its
  // internal interface, the text stays as it is.
  CComPtr<IDispatch> filter;
  if (FAILED(factory_.get_Filter(owner_, &filter)) || !filter) return text;
  CComPtr<_IKxFilterInternal> internal;
  if (FAILED(filter->QueryInterface(KxIidOf<_IKxFilterInternal>(), reinterpret_cast<void**>(&internal))) ||
      !internal)
    return text;
  CComBSTR given(text.GetString());
  CComBSTR field(nameField);
  CComBSTR ordered;
  if (internal->_GetOrderByFilterText(given, field, &ordered) != S_OK) return text;
  const BSTR answer = ordered;
  return CBstr(answer ? answer : u"");
}

HRESULT CFactoryComPart::NewList(BSTR filter, IUnknown* grouping, IList** list) {
  return KxPartMethod(site_, "NewList", [&]() -> HRESULT { return BuildList(Text(filter), grouping, list); });
}

HRESULT CFactoryComPart::BuildList(const CBstr& given, IUnknown* groupingObject, IList** list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  if (!makeList_) return NotAvailable(u"NewList");

  // The text is read once here; the fetch is handed what it sends.
  const CListFilter filter = ReadListFilter(given);
  const CListFilterMarks& marks = filter.marks;
  if (!filter.forced) {
    const HRESULT cached = factory_.GetCachedList(filter.text, list);
    if (FAILED(cached) || cached == S_OK) return cached;
  }
  // Only a grouping manager is handed on; another object hands none.
  CComPtr<IGroupingManager> grouping;
  if (groupingObject)
    static_cast<void>(
        groupingObject->QueryInterface(KxIidOf<IGroupingManager>(), reinterpret_cast<void**>(&grouping)));

  // The factory's own IBaseFactory (not counted): the list takes its own reference.
  IBaseFactory* source = nullptr;
  if (SUCCEEDED(owner_->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&source))) && source)
    source->Release();
  std::vector<_variant_t> ids;
  std::vector<bool> inFilter;
  LONG total = -1;
  CFactoryFetchContext fetch;
  HRESULT hr = S_OK;
  if (filter.forced && !marks.isEmpty) {
    // QueryIds takes the factory's lock itself and tells the listed entities and the other
    // tables' factories after leaving it: it must not run under this call's hold of the lock.
    VARIANT found;
    VariantInit(&found);
    hr = factory_.QueryIds(filter.text, &found, &inFilter, &total, grouping.p);
    if (SUCCEEDED(hr)) hr = AppendIds(found, ids);
    VariantClear(&found);
    if (FAILED(hr)) return hr;
  }
  CRemApiLinkXPtr link;
  CBstr tableName;
  {
    CBaseFactory::LockGuard lock(factory_);
    if (filter.fetched) {
      CBstr fieldNames;
      factory_.GetFieldNamesText(fieldNames);
      fetch.filter = std::addressof(filter.fetchText);
      fetch.request = std::addressof(filter.request);
      fetch.fieldNames = std::addressof(fieldNames);
      fetch.ids = &ids;
      fetch.inFilter = &inFilter;
      fetch.owner = &source;
      fetch.totalCount = &total;
      fetch.grouping = grouping.p;
      hr = factory_.FetchList(fetch);
    }
    link = factory_.Link();
    tableName = factory_.TableName();
  }
  // The list is made and cached after leaving the factory's lock: the list takes its own lock while
  // it is filled, and a list asks its factory under that lock (Refresh), so the two locks are never
  // taken factory first.
  if (SUCCEEDED(hr)) {
    FactoryListArguments arguments;
    arguments.link = &link;
    arguments.tableName = tableName;
    arguments.filterText = filter.listText;
    arguments.factory = source;
    arguments.ids = ids.data();
    arguments.idCount = static_cast<LONG>(ids.size());
    arguments.inFilter = inFilter;
    arguments.hierarchical = filter.hierarchical;
    arguments.serverBacked = !marks.isEmpty;
    arguments.totalCount = marks.isEmpty ? -1 : total;
    hr = makeList_(arguments, list);
    if (SUCCEEDED(hr) && !marks.skipList) factory_.PutCachedList(filter.listText, *list);
  }
  // Outside the factory's lock: the other tables' factories parse these under their own.
  const HRESULT forwarded = factory_.ForwardOtherTableRecords(fetch.otherTableRecords);
  if (FAILED(forwarded))
    KxMethodFrame::Current()->Record().AddError(forwarded, u"Records of another table were not passed on.");
  return hr;
}

HRESULT CFactoryComPart::GetCachedList(BSTR filter, IList** list) {
  return KxPartMethod(site_, "GetCachedList", [&]() -> HRESULT {
    if (!list) return E_POINTER;
    return factory_.GetCachedList(Text(filter), list);
  });
}

HRESULT CFactoryComPart::get_Fields(IList** fields) {
  return KxPartMethod(site_, "get_Fields", [&]() -> HRESULT {
    if (!fields) return E_POINTER;
    *fields = nullptr;
    if (factory_.ProjectData().IsNull()) return factory_.MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
    CBaseFactory::LockGuard lock(factory_);
    CComPtr<CSystemFields> systemFields;
    HRESULT hr = Global::GetProjectSystemFields(factory_.Link(), systemFields);
    if (FAILED(hr)) return hr;
    if (!systemFields) return factory_.MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
    return systemFields->GetFieldsList(factory_.TableName(), factory_.Link(), fields);
  });
}

HRESULT CFactoryComPart::get_Subtypes(IList** subtypes) {
  return KxPartMethod(site_, "get_Subtypes", [&]() -> HRESULT {
    if (!subtypes) return E_POINTER;
    *subtypes = nullptr;
    if (factory_.ProjectData().IsNull())
      return Global::MakeError(E_FAIL, u"The factory is not bound to a project.", source_,
                               KxIidOf<ISupportEntitySubtypes>());
    CBaseFactory::LockGuard lock(factory_);
    if (!subtypes_) {
      CComPtr<IList> made;
      const HRESULT hr = factory_.ProjectData()->GetEntitySubtypes(factory_.TableName(), factory_.Link(), &made);
      if (FAILED(hr)) return hr;
      if (!made) return E_UNEXPECTED;
      subtypes_ = made;
    }
    *subtypes = subtypes_;
    (*subtypes)->AddRef();
    return S_OK;
  });
}

HRESULT CFactoryComPart::GetSubtype(BSTR id, IDispatch** subtype) {
  return KxPartMethod(site_, nullptr, [&]() -> HRESULT {
    if (!subtype) return E_POINTER;
    *subtype = nullptr;
    if (factory_.ProjectData().IsNull())
      return Global::MakeError(E_FAIL, u"The factory is not bound to a project.", source_,
                               KxIidOf<ISupportEntitySubtypes>());
    // Subtypes builds the list under the factory's lock on any thread: take a reference under it
    // and scan outside it.
    CComPtr<IList> built;
    {
      CBaseFactory::LockGuard lock(factory_);
      built = subtypes_;
    }
    const CBstr wanted = Text(id);
    HRESULT hr = Global::ForEachListItem(built, [&](const VARIANT& item) -> HRESULT {
      if (*subtype) return S_OK;
      CComPtr<IEntitySubtype> candidate = Global::ListItemAs<IEntitySubtype>(item);
      if (!candidate) return S_OK;
      CComBSTR candidateId;
      if (FAILED(candidate->get_ID(&candidateId))) return S_OK;
      const BSTR text = candidateId;
      if (wanted.CompareNoCase(text ? text : u"") != 0) return S_OK;
      return candidate->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(subtype));
    });
    if (FAILED(hr) || *subtype) return hr;
    return factory_.ProjectData()->GetEntitySubtype(factory_.TableName(), wanted, factory_.Link(), subtype);
  });
}

HRESULT CFactoryComPart::CopyToPlainList(IList* source, IList** copy) {
  return KxPartMethod(site_, "CopyToPlainList", [&]() -> HRESULT { return CopyItemsToPlainList(source, copy); });
}

HRESULT CFactoryComPart::CopyItemsToPlainList(IList* source, IList** copy) {
  if (!copy) return E_POINTER;
  *copy = nullptr;
  CComPtr<IList> made;
  HRESULT hr = Global::CreatePlainList(&made);
  if (FAILED(hr)) return hr;
  hr = Global::ForEachListItem(source, [&](const VARIANT& item) { return made->Add(item); });
  if (FAILED(hr)) return hr;
  *copy = made.Detach();
  return S_OK;
}

HRESULT CFactoryComPart::NewListForGrouping(BSTR filter, IUnknown* grouping, IDispatch** list) {
  return KxPartMethod(site_, "NewListForGrouping", [&]() -> HRESULT {
    if (list) *list = nullptr;
    CComPtr<IList> made;
    HRESULT hr = BuildList(Text(filter), grouping, &made);
    if (FAILED(hr)) return hr;
    if (!list) return E_POINTER;
    if (!made) return E_UNEXPECTED;
    return made->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(list));
  });
}
