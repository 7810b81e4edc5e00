// The engine's operations that reach its owner: the list, its refresh, the fields, the clone, the
// sorted variant of a list text and the entity-type questions; and the list-cache marks.
#include "KxAPIOLELib_fwd.h"
#include "defects_seams.h"
#include "framework_factory_lists.h"
#include "framework_seams.h"
#include "kx/com/combstr.h"
#include "kx/comutil.h"
#include "metadata/filter/base_filter.h"
#include "metadata/filter/filter_columns.h"
#include "metadata/list_filter_marks.h"
#include "metadata_field_objects.h"
#include "metadata_filters.h"
#include "runtime/strings/bstr_text.h"

namespace {

HRESULT CopyListText(const CBstr& text, BSTR* out) {
  *out = SysAllocStringLen(text.GetString(), static_cast<UINT>(text.GetLength()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

// The owner factory's ISupportEntityTypes, or null.
CComPtr<ISupportEntityTypes> EntityTypesOf(IBaseFactory* owner) {
  // The result of the query can be ignored because types stays null when it fails. A missing owner
  // gives the same null, which the callers answer with E_NOTIMPL.
  CComPtr<ISupportEntityTypes> types;
  if (owner) static_cast<void>(owner->QueryInterface(KxIidOf<ISupportEntityTypes>(), reinterpret_cast<void**>(&types)));
  return types;
}

}  // namespace

// Hands out the cached list while it still fits, otherwise asks the owner with the written filter
// and caches the answer. The cache is set only after a successful call, so a failure is never
// kept.
HRESULT CBaseFilter::NewList(IList** list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  LockGuard guard(*this);
  if (!history && !owner_) return E_NOTIMPL;
  std::unique_ptr<IFilterColumns> columns;
  HRESULT hr = ProjectColumns(columns);
  if (FAILED(hr)) return hr;
  // Read once, so that the request text and the flag kept in cachedMarked_ speak of the same
  // marker. Only its presence is compared later, not its text.
  const WCHAR* marker = GetTextMarker();
  CBstr request = WriteText(true, marker, *columns);
  // A list asked with the other hierarchy marker answers another question.
  if (cachedList_ && cachedMarked_ != (marker != nullptr)) ReleaseCachedList();
  // QueryInterface gives the caller a reference of its own, so dropping the cache later does not
  // take the list away from him.
  if (cachedList_) return cachedList_->QueryInterface(KxIidOf<IList>(), reinterpret_cast<void**>(list));

  CComPtr<IList> made;
  if (history) {
    if (!historyOwner_) return E_NOTIMPL;
    hr = historyOwner_->NewList(CComBSTR(request.GetString()), &made);
  } else {
    // The prefix goes only into a request that reaches the factory; a history request is sent
    // without it.
    if (forceRefresh) request = CBstr(u"[force_refresh]") + request;
    hr = owner_->NewList(CComBSTR(request.GetString()), &made);
  }
  if (FAILED(hr)) return hr;
  // An owner may report success and still hand back no list; without this test the code below
  // would use a null pointer.
  if (!made) return E_POINTER;
  cachedList_ = made;
  cachedMarked_ = marker != nullptr;
  return made->QueryInterface(KxIidOf<IList>(), reinterpret_cast<void**>(list));
}

HRESULT CBaseFilter::get_Fields(IList** fields) {
  if (!fields) return E_POINTER;
  *fields = nullptr;
  LockGuard guard(*this);
  // A history engine reports success with a null list, so callers must test the list as well as
  // the result.
  if (history) return S_OK;
  if (!owner_) return E_NOTIMPL;
  return owner_->get_Fields(fields);
}

HRESULT CBaseFilter::Refresh() {
  LockGuard guard(*this);
  // S_FALSE says that nothing was refreshed. Without a cached list there is nothing to renew, as
  // the next NewList fetches one anyway.
  if (history || !cachedList_) return S_FALSE;
  const WCHAR* marker = GetTextMarker();
  // Refreshing would repeat the request with the former marker, so the list is dropped and the
  // next NewList makes a new one.
  if (cachedMarked_ != (marker != nullptr)) {
    ReleaseCachedList();
    return S_FALSE;
  }
  CComPtr<IFactoryList> factoryList;
  const HRESULT hr =
      cachedList_->QueryInterface(KxIidOf<IFactoryList>(), reinterpret_cast<void**>(&factoryList));
  if (FAILED(hr)) return hr;
  return factoryList->Refresh();
}

// The copy is made through the text: the owner supplies a new filter, which then reads what
// get_Text wrote. State that the text does not carry is not copied.
HRESULT CBaseFilter::get_Clone(IDispatch** clone) {
  if (!clone) return E_POINTER;
  *clone = nullptr;
  LockGuard guard(*this);
  if (!owner_) return E_NOTIMPL;
  CComBSTR text;
  HRESULT hr = get_Text(&text);
  if (FAILED(hr)) return hr;
  hr = owner_->get_Filter(clone);
  if (FAILED(hr)) return hr;
  if (!*clone) return E_POINTER;
  CComPtr<IKxFilter> made;
  hr = (*clone)->QueryInterface(KxIidOf<IKxFilter>(), reinterpret_cast<void**>(&made));
  if (FAILED(hr)) return hr;
  return made->put__Text(text);
}

// Works on the given text alone and touches no state of the engine, so it needs no lock.
HRESULT CBaseFilter::IsEmptySkipList(const CBstr& text, LONG* skipList, LONG* isEmpty) {
  if (skipList) *skipList = 0;
  if (isEmpty) *isEmpty = 0;
  if (!skipList || !isEmpty) return E_POINTER;
  const CListFilterMarks marks = ListFilterMarks(text);
  *skipList = marks.skipList ? 1 : 0;
  *isEmpty = marks.isEmpty ? 1 : 0;
  return S_OK;
}

// Uses this engine as its workspace: the text replaces the present filter, a sort is added if
// needed, and the result is written back out. Afterwards the engine holds the new filter, not the
// one it had before.
HRESULT CBaseFilter::GetOrderByFilterText(const CBstr& text, const CBstr& column, BSTR* ordered) {
  if (!ordered) return E_POINTER;
  *ordered = nullptr;
  LockGuard guard(*this);
  if (!owner_) return E_NOTIMPL;
  LONG skipList = 0;
  LONG isEmpty = 0;
  HRESULT hr = IsEmptySkipList(text, &skipList, &isEmpty);
  if (FAILED(hr)) return hr;
  // A text with one of these marks is returned unchanged; S_FALSE tells the caller that no sort
  // was added.
  if (skipList || isEmpty) {
    hr = CopyListText(text, ordered);
    return FAILED(hr) ? hr : S_FALSE;
  }

  // A grouping request keeps its grouping attribute after the sorted filter text.
  CBstr filter(text);
  CBstr tail;
  const int first = text.Find(u"GROUPING");
  const int second = first < 0 ? -1 : text.Find(u"GROUPING", first + 1);
  // Only a second GROUPING starts the tail, and the cut lies three characters before it. With the
  // second one at 40, the filter is the first 37 characters and the tail is the rest. A single
  // GROUPING stays in the filter.
  if (second >= 0) {
    const int start = second >= 3 ? second - 3 : 0;
    tail = text.Mid(start);
    filter = text.Left(start);
  }
  hr = put_Text(filter);
  if (FAILED(hr)) return hr;

  CComPtr<IList> fields;
  hr = owner_->get_Fields(&fields);
  if (FAILED(hr)) return hr;
  bool sorted = false;
  LONG count = 0;
  if (fields && SUCCEEDED(fields->get_Count(&count))) {
    // The list counts from 1. The search ends at the first field with a sort position; entries
    // that are not fields are passed over.
    for (LONG i = 1; i <= count && !sorted; ++i) {
      _variant_t item;
      if (FAILED(fields->get_Item(i, &item)) || item.vt != VT_DISPATCH || !item.pdispVal) continue;
      CComPtr<IKxField> field;
      if (FAILED(item.pdispVal->QueryInterface(KxIidOf<IKxField>(), reinterpret_cast<void**>(&field)))) continue;
      CComBSTR name;
      if (FAILED(field->get_Name(&name))) continue;
      LONG order = 0;
      // The result can be ignored: for a column without a record order is 0, which means not
      // sorted.
      static_cast<void>(get_Order(KxBstrText(name), &order));
      sorted = order != 0;
    }
  }
  // The column given by the caller is only a fallback; a sort already in the text wins. If the
  // fields could not be counted, the fallback applies too.
  if (!sorted) {
    hr = put_Order(column, 1);
    if (SUCCEEDED(hr)) hr = put_OrderDirection(column, 0);
    if (FAILED(hr)) return hr;
  }
  CComBSTR written;
  hr = get_Text(&written);
  if (FAILED(hr)) return hr;
  // The tail was never parsed, so it comes back exactly as it was cut off.
  return CopyListText(KxBstrText(written) + tail, ordered);
}

HRESULT CBaseFilter::GetTypedFields(const CBstr& type, IList** fields) {
  if (!fields) return E_POINTER;
  *fields = nullptr;
  LockGuard guard(*this);
  // A history engine has no factory to ask, so it answers with success and a null list instead of
  // E_NOTIMPL.
  if (history) return S_OK;
  CComPtr<ISupportEntityTypes> types = EntityTypesOf(owner_);
  if (!types) return E_NOTIMPL;
  return types->GetTypedFields(CComBSTR(type.GetString()), fields);
}

HRESULT CBaseFilter::IsFieldRelevantToType(const CBstr& field, const CBstr& type, VARIANT_BOOL* relevant) {
  if (!relevant) return E_POINTER;
  *relevant = VARIANT_FALSE;
  LockGuard guard(*this);
  // For a history engine no field is relevant to a type: the default set above is the answer.
  if (history) return S_OK;
  CComPtr<ISupportEntityTypes> types = EntityTypesOf(owner_);
  if (!types) return E_NOTIMPL;
  return types->IsFieldRelevantToType(CComBSTR(field.GetString()), CComBSTR(type.GetString()), relevant);
}

HRESULT CBaseFilter::IsFieldRequiredInType(const CBstr& field, const CBstr& type, VARIANT_BOOL* required) {
  if (!required) return E_POINTER;
  *required = VARIANT_FALSE;
  LockGuard guard(*this);
  // Here too a history engine answers with the default, so no field counts as required.
  if (history) return S_OK;
  CComPtr<ISupportEntityTypes> types = EntityTypesOf(owner_);
  if (!types) return E_NOTIMPL;
  return types->IsFieldRequiredInType(CComBSTR(field.GetString()), CComBSTR(type.GetString()), required);
}
