// The members of the filter objects: each opens its log record through the method boundary and
// forwards to the engine.
#include "metadata/filter/filter_objects.h"

#include "connection/project_data.h"
#include "defects_seams.h"
#include "framework_seams.h"
#include "runtime/com/method_boundary.h"

namespace {

CBstr TextOf(BSTR text) { return CBstr(text ? static_cast<const WCHAR*>(text) : u""); }

}  // namespace

template <class T, class IFilter, class TEngine>
template <class F>
HRESULT CBaseFilterImpl<T, IFilter, TEngine>::Run(const char* method, REFIID iid, F&& body) {
  return KxMethod(static_cast<T*>(this), method, iid, static_cast<F&&>(body));
}

// ---- IKxFilter ----

template <class T, class IFilter, class TEngine>
HRESULT CBaseFilterImpl<T, IFilter, TEngine>::get__Text(BSTR* text) {
  return Run("_get_Text", [&] { return engine_.get_Text(text); });
}

template <class T, class IFilter, class TEngine>
HRESULT CBaseFilterImpl<T, IFilter, TEngine>::put__Text(BSTR text) {
  return Run("_put_Text", [&] { return engine_.put_Text(TextOf(text)); });
}

template <class T, class IFilter, class TEngine>
HRESULT CBaseFilterImpl<T, IFilter, TEngine>::get_Filter(BSTR column, BSTR* condition) {
  return Run("_get_Filter", [&] { return engine_.get_Filter(TextOf(column), condition); });
}

template <class T, class IFilter, class TEngine>
HRESULT CBaseFilterImpl<T, IFilter, TEngine>::put_Filter(BSTR column, BSTR condition) {
  return Run("_put_Filter", [&] { return engine_.put_Filter(TextOf(column), TextOf(condition), true); });
}

template <class T, class IFilter, class TEngine>
HRESULT CBaseFilterImpl<T, IFilter, TEngine>::get_Order(BSTR column, LONG* order) {
  return Run("_get_Order", [&] { return engine_.get_Order(TextOf(column), order); });
}

template <class T, class IFilter, class TEngine>
HRESULT CBaseFilterImpl<T, IFilter, TEngine>::put_Order(BSTR column, LONG order) {
  return Run("_put_Order", [&] { return engine_.put_Order(TextOf(column), order); });
}

template <class T, class IFilter, class TEngine>
HRESULT CBaseFilterImpl<T, IFilter, TEngine>::get_OrderDirection(BSTR column, SHORT* direction) {
  return Run("_get_OrderDirection", [&] { return engine_.get_OrderDirection(TextOf(column), direction); });
}

template <class T, class IFilter, class TEngine>
HRESULT CBaseFilterImpl<T, IFilter, TEngine>::put_OrderDirection(BSTR column, SHORT direction) {
  return Run("_put_OrderDirection", [&] { return engine_.put_OrderDirection(TextOf(column), direction); });
}

template <class T, class IFilter, class TEngine>
HRESULT CBaseFilterImpl<T, IFilter, TEngine>::Clear() {
  return Run("_Clear", [&] { return engine_.Clear(); });
}

template <class T, class IFilter, class TEngine>
HRESULT CBaseFilterImpl<T, IFilter, TEngine>::NewList(IList** list) {
  return Run("_NewList", [&] { return engine_.NewList(list); });
}

template <class T, class IFilter, class TEngine>
HRESULT CBaseFilterImpl<T, IFilter, TEngine>::get_Fields(IList** fields) {
  return Run("_get_Fields", [&] { return engine_.get_Fields(fields); });
}

template <class T, class IFilter, class TEngine>
HRESULT CBaseFilterImpl<T, IFilter, TEngine>::Refresh() {
  return Run("_Refresh", [&] { return engine_.Refresh(); });
}

template <class T, class IFilter, class TEngine>
HRESULT CBaseFilterImpl<T, IFilter, TEngine>::get_CaseSensitive(BSTR column, VARIANT_BOOL* sensitive) {
  return Run("_get_CaseSensitive", [&] { return engine_.get_CaseSensitive(TextOf(column), sensitive); });
}

template <class T, class IFilter, class TEngine>
HRESULT CBaseFilterImpl<T, IFilter, TEngine>::put_CaseSensitive(BSTR column, VARIANT_BOOL sensitive) {
  return Run("_put_CaseSensitive", [&] { return engine_.put_CaseSensitive(TextOf(column), sensitive); });
}

template <class T, class IFilter, class TEngine>
HRESULT CBaseFilterImpl<T, IFilter, TEngine>::get_Text(BSTR* text) {
  return Run("_get_Text", [&] { return engine_.get_Text(text); });
}

template <class T, class IFilter, class TEngine>
HRESULT CBaseFilterImpl<T, IFilter, TEngine>::put_Text(BSTR text) {
  return Run("_put_Text", [&] { return engine_.put_Text(TextOf(text)); });
}

template <class T, class IFilter, class TEngine>
HRESULT CBaseFilterImpl<T, IFilter, TEngine>::get_XFilter(BSTR type, BSTR* text) {
  return Run("_GetXFilter", [&] {
    VARIANT_BOOL exists = VARIANT_TRUE;
    if (!text) return E_POINTER;
    return engine_.GetXFilter(TextOf(type), &exists, text);
  });
}

template <class T, class IFilter, class TEngine>
HRESULT CBaseFilterImpl<T, IFilter, TEngine>::put_XFilter(BSTR type, BSTR text) {
  return Run("_SetXFilter", [&] { return engine_.SetXFilter(TextOf(type), VARIANT_TRUE, TextOf(text)); });
}

template <class T, class IFilter, class TEngine>
HRESULT CBaseFilterImpl<T, IFilter, TEngine>::get_UFilter(BSTR type, BSTR* text) {
  return Run("_get_UFilter", [&] { return engine_.get_UFilter(TextOf(type), text); });
}

template <class T, class IFilter, class TEngine>
HRESULT CBaseFilterImpl<T, IFilter, TEngine>::put_UFilter(BSTR type, BSTR text) {
  return Run("_put_UFilter", [&] { return engine_.put_UFilter(TextOf(type), TextOf(text)); });
}

template <class T, class IFilter, class TEngine>
HRESULT CBaseFilterImpl<T, IFilter, TEngine>::get_DataType(BSTR* table) {
  return Run("_get_DataType", [&] { return engine_.get_DataType(table); });
}

// ---- IKxFilter2 ----

template <class T, class IFilter, class TEngine>
HRESULT CBaseFilterImpl<T, IFilter, TEngine>::SetXFilter(BSTR type, VARIANT_BOOL exists, BSTR text) {
  return Run("_SetXFilter", [&] { return engine_.SetXFilter(TextOf(type), exists, TextOf(text)); });
}

template <class T, class IFilter, class TEngine>
HRESULT CBaseFilterImpl<T, IFilter, TEngine>::GetXFilter(BSTR type, VARIANT_BOOL* exists, BSTR* text) {
  return Run("_GetXFilter", [&] { return engine_.GetXFilter(TextOf(type), exists, text); });
}

template <class T, class IFilter, class TEngine>
HRESULT CBaseFilterImpl<T, IFilter, TEngine>::IsClear(VARIANT_BOOL* clear) {
  return Run("_IsClear", [&] { return engine_.IsClear(clear); });
}

// ---- ISupportEntityTypes ----

template <class T, class IFilter, class TEngine>
HRESULT CBaseFilterImpl<T, IFilter, TEngine>::GetTypedFields(BSTR type, IList** fields) {
  return Run("_GetTypedFields", KxIidOf<ISupportEntityTypes>(),
             [&] { return engine_.GetTypedFields(TextOf(type), fields); });
}

template <class T, class IFilter, class TEngine>
HRESULT CBaseFilterImpl<T, IFilter, TEngine>::IsFieldRelevantToType(BSTR field, BSTR type, VARIANT_BOOL* relevant) {
  return Run("_IsFieldRelevantToType", KxIidOf<ISupportEntityTypes>(),
             [&] { return engine_.IsFieldRelevantToType(TextOf(field), TextOf(type), relevant); });
}

template <class T, class IFilter, class TEngine>
HRESULT CBaseFilterImpl<T, IFilter, TEngine>::IsFieldRequiredInType(BSTR field, BSTR type, VARIANT_BOOL* required) {
  return Run("_IsFieldRequiredInType", KxIidOf<ISupportEntityTypes>(),
             [&] { return engine_.IsFieldRequiredInType(TextOf(field), TextOf(type), required); });
}

// ---- limits and flags ----

template <class T, class IFilter, class TEngine>
HRESULT CBaseFilterImpl<T, IFilter, TEngine>::get_FetchLimit(LONG* limit) {
  return Run("_get_FetchLimit", KxIidOf<ISupportFetchLimit>(), [&] { return engine_.get_FetchLimit(limit); });
}

template <class T, class IFilter, class TEngine>
HRESULT CBaseFilterImpl<T, IFilter, TEngine>::put_FetchLimit(LONG limit) {
  return Run("_put_FetchLimit", KxIidOf<ISupportFetchLimit>(), [&] { return engine_.put_FetchLimit(limit); });
}

template <class T, class IFilter, class TEngine>
HRESULT CBaseFilterImpl<T, IFilter, TEngine>::get_DataLimit(LONG* limit) {
  return Run("_get_DataLimit", KxIidOf<_ISupportDataLimit>(), [&] { return engine_.get_DataLimit(limit); });
}

template <class T, class IFilter, class TEngine>
HRESULT CBaseFilterImpl<T, IFilter, TEngine>::put_DataLimit(LONG limit) {
  return Run("_put_DataLimit", KxIidOf<_ISupportDataLimit>(), [&] { return engine_.put_DataLimit(limit); });
}

template <class T, class IFilter, class TEngine>
HRESULT CBaseFilterImpl<T, IFilter, TEngine>::get_ForceRefresh(LONG* force) {
  return Run("_get_ForceRefresh", KxIidOf<_ISupportForceRefresh>(), [&] { return engine_.get_ForceRefresh(force); });
}

template <class T, class IFilter, class TEngine>
HRESULT CBaseFilterImpl<T, IFilter, TEngine>::put_ForceRefresh(LONG force) {
  return Run("_put_ForceRefresh", KxIidOf<_ISupportForceRefresh>(), [&] { return engine_.put_ForceRefresh(force); });
}

// ---- the internal interfaces ----

template <class T, class IFilter, class TEngine>
HRESULT CBaseFilterImpl<T, IFilter, TEngine>::_IsEmptySkipList(BSTR text, LONG* skipList, LONG* isEmpty) {
  return Run("_IsEmptySkipList", KxIidOf<_IKxFilterInternal>(),
             [&] { return engine_.IsEmptySkipList(TextOf(text), skipList, isEmpty); });
}

template <class T, class IFilter, class TEngine>
HRESULT CBaseFilterImpl<T, IFilter, TEngine>::_GetOrderByFilterText(BSTR text, BSTR field, BSTR* ordered) {
  return Run("_GetOrderByFilterText", KxIidOf<_IKxFilterInternal>(),
             [&] { return engine_.GetOrderByFilterText(TextOf(text), TextOf(field), ordered); });
}

template <class T, class IFilter, class TEngine>
HRESULT CBaseFilterImpl<T, IFilter, TEngine>::_put_Filter(BSTR column, BSTR condition) {
  return Run("_put_Filter", KxIidOf<_IKxFilterInternal2>(),
             [&] { return engine_.put_Filter(TextOf(column), TextOf(condition), false); });
}

template <class T, class IFilter, class TEngine>
HRESULT CBaseFilterImpl<T, IFilter, TEngine>::_get_Clone(IDispatch** clone) {
  return Run("_get_Clone", KxIidOf<_IKxFilterInternal2>(), [&] { return engine_.get_Clone(clone); });
}

// ---- the date converters ----

template <class T, class IFilter, class TEngine>
HRESULT CBaseFilterImpl<T, IFilter, TEngine>::ConvertVisualToLogicalDate(BSTR column, BSTR text, BSTR* converted) {
  return Run("_ConvertVisualToLogicalDate", KxIidOf<_IDateConverter>(),
             [&] { return engine_.ConvertVisualToLogicalDate(column, text, converted); });
}

template <class T, class IFilter, class TEngine>
HRESULT CBaseFilterImpl<T, IFilter, TEngine>::ConvertLogicalToVisualDate(BSTR column, BSTR text, BSTR* converted) {
  return Run("_ConvertLogicalToVisualDate", KxIidOf<_IDateConverter>(),
             [&] { return engine_.ConvertLogicalToVisualDate(column, text, converted); });
}

template <class T, class IFilter, class TEngine>
HRESULT CBaseFilterImpl<T, IFilter, TEngine>::ConvertVisualToLogicalDateType(LONG dataType, VARIANT_BOOL allow,
                                                                             BSTR text, BSTR* converted) {
  return Run("_ConvertVisualToLogicalDate", KxIidOf<_IDateConverter2>(),
             [&] { return engine_.ConvertVisualToLogicalDateType(dataType, allow, text, converted); });
}

template <class T, class IFilter, class TEngine>
HRESULT CBaseFilterImpl<T, IFilter, TEngine>::ConvertLogicalToVisualDateType(LONG dataType, VARIANT_BOOL allow,
                                                                             BSTR text, BSTR* converted) {
  return Run("_ConvertLogicalToVisualDate", KxIidOf<_IDateConverter2>(),
             [&] { return engine_.ConvertLogicalToVisualDateType(dataType, allow, text, converted); });
}

template class CBaseFilterImpl<CFilter, IKxFilter2, CBaseFilter>;
template class CBaseFilterImpl<CHierarchyFilter, IHierarchyFilter, CHierarchyFilterEngine>;

// ---- the hierarchy filter ----

HRESULT CHierarchyFilterEngine::Clear() {
  SetKeepHierarchical(false);
  return CBaseFilter::Clear();
}

HRESULT CHierarchyFilter::get_KeepHierarchical(VARIANT_BOOL* keep) {
  if (!keep) return E_POINTER;
  *keep = engine_.KeepHierarchical() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CHierarchyFilter::put_KeepHierarchical(VARIANT_BOOL keep) {
  // The engine drops a list asked with the other marker at its next NewList.
  engine_.SetKeepHierarchical(keep == VARIANT_TRUE);
  return S_OK;
}

// ---- making them ----

namespace Global {

namespace {

template <class C>
HRESULT MakeFilter(CComPtr<C>& made) {
  CComObject<C>* object = nullptr;
  const HRESULT hr = CComObject<C>::CreateInstance(&object);
  if (FAILED(hr)) return hr;
  made = object;
  return S_OK;
}

template <class C>
HRESULT BindFactoryFilter(IBaseFactory* owner, const ProjectDataRef& data, const CBstr& table, const CBstr& context,
                          const CRemApiLinkXPtr& link, IDispatch** filter) {
  CComPtr<C> made;
  const HRESULT hr = MakeFilter(made);
  if (FAILED(hr)) return hr;
  made->Engine().Initialize(owner, data, table, context, link);
  return made->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(filter));
}

}  // namespace

HRESULT CreateFactoryFilter(bool hierarchy, IBaseFactory* owner, const ProjectDataRef& data, const CBstr& table,
                            const CBstr& context, const CRemApiLinkXPtr& link, IDispatch** filter) {
  if (!filter) return E_POINTER;
  *filter = nullptr;
  return hierarchy ? BindFactoryFilter<CHierarchyFilter>(owner, data, table, context, link, filter)
                   : BindFactoryFilter<CFilter>(owner, data, table, context, link, filter);
}

HRESULT CreateHistoryFilter(IHistory* owner, const ProjectDataRef& data, const CRemApiLinkXPtr& link,
                            IDispatch** filter) {
  if (!filter) return E_POINTER;
  *filter = nullptr;
  CComPtr<CFilter> made;
  const HRESULT hr = MakeFilter(made);
  if (FAILED(hr)) return hr;
  made->Engine().InitializeForHistory(owner, data, link);
  return made->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(filter));
}

HRESULT MakeDateConverter(CProjectData*, const CRemApiLinkXPtr& link, _IDateConverter2** converter) {
  if (!converter) return E_POINTER;
  *converter = nullptr;
  // The counted reference of the link's project (the caller's pointer is not one).
  ProjectDataRef data;
  HRESULT hr = CProjectData::FindForLink(link, data);
  if (FAILED(hr)) return hr;
  CComPtr<CFilter> made;
  hr = MakeFilter(made);
  if (FAILED(hr)) return hr;
  made->Engine().Initialize(nullptr, data, CBstr(), CBstr(), link);
  return made->QueryInterface(KxIidOf<_IDateConverter2>(), reinterpret_cast<void**>(converter));
}

}  // namespace Global
