// The members both filter objects write themselves (the others come forwarded from their
// skeletons): each opens its log record through the method boundary and calls the engine.
#include "metadata/filter/filter_objects.h"

#include "connection/project_data.h"
#include "defects_seams.h"
#include "framework_seams.h"
#include "runtime/com/method_boundary.h"
#include "runtime/strings/bstr_text.h"

// Common path of the members below: passes the object as its final class D to KxMethod, with the
// log name, the interface the member belongs to and the body that calls the engine. Members that
// name no interface go through the overload in the class, which fills in IFilter.
template <class D, class IFilter, class Skeleton>
template <class F>
HRESULT CFilterOwnMembers<D, IFilter, Skeleton>::Run(const char* method, REFIID iid, F&& body) {
  return KxMethod(static_cast<D*>(this), method, iid, static_cast<F&&>(body));
}

// ---- IKxFilter, IKxFilter2 ----

template <class D, class IFilter, class Skeleton>
HRESULT CFilterOwnMembers<D, IFilter, Skeleton>::get__Text(BSTR* text) {
  return Run("_get_Text", [&] { return static_cast<D*>(this)->Engine().get_Text(text); });
}

template <class D, class IFilter, class Skeleton>
HRESULT CFilterOwnMembers<D, IFilter, Skeleton>::put__Text(BSTR text) {
  return Run("_put_Text", [&] { return static_cast<D*>(this)->Engine().put_Text(KxBstrText(text)); });
}

// Shares the engine's put_Filter with the internal _put_Filter further down and differs in the
// last argument, true here and false there. Both use the same log name, so only the interface ID
// passed to Run tells the two apart.
template <class D, class IFilter, class Skeleton>
HRESULT CFilterOwnMembers<D, IFilter, Skeleton>::put_Filter(BSTR column, BSTR condition) {
  return Run("_put_Filter", [&] {
    return static_cast<D*>(this)->Engine().put_Filter(KxBstrText(column), KxBstrText(condition), true);
  });
}

template <class D, class IFilter, class Skeleton>
HRESULT CFilterOwnMembers<D, IFilter, Skeleton>::get_XFilter(BSTR type, BSTR* text) {
  return Run("_GetXFilter", [&] {
    // The engine call needs a place for this flag, but the property has no way to return it, so
    // the value is dropped here.
    VARIANT_BOOL exists = VARIANT_TRUE;
    // Tested inside the body, so that a null pointer is also refused from within the method
    // boundary.
    if (!text) return E_POINTER;
    return static_cast<D*>(this)->Engine().GetXFilter(KxBstrText(type), &exists, text);
  });
}

template <class D, class IFilter, class Skeleton>
HRESULT CFilterOwnMembers<D, IFilter, Skeleton>::put_XFilter(BSTR type, BSTR text) {
  return Run("_SetXFilter", [&] {
    // The property takes no exists flag and always sends VARIANT_TRUE; the false form cannot be
    // set through this member.
    return static_cast<D*>(this)->Engine().SetXFilter(KxBstrText(type), VARIANT_TRUE, KxBstrText(text));
  });
}

// ---- the internal interfaces ----

template <class D, class IFilter, class Skeleton>
HRESULT CFilterOwnMembers<D, IFilter, Skeleton>::_IsEmptySkipList(BSTR text, LONG* skipList, LONG* isEmpty) {
  return Run("_IsEmptySkipList", KxIidOf<_IKxFilterInternal>(),
             [&] { return static_cast<D*>(this)->Engine().IsEmptySkipList(KxBstrText(text), skipList, isEmpty); });
}

template <class D, class IFilter, class Skeleton>
HRESULT CFilterOwnMembers<D, IFilter, Skeleton>::_GetOrderByFilterText(BSTR text, BSTR field, BSTR* ordered) {
  return Run("_GetOrderByFilterText", KxIidOf<_IKxFilterInternal>(), [&] {
    return static_cast<D*>(this)->Engine().GetOrderByFilterText(KxBstrText(text), KxBstrText(field), ordered);
  });
}

// The internal way to set a column's condition: same engine method as put_Filter, with false as
// the last argument.
template <class D, class IFilter, class Skeleton>
HRESULT CFilterOwnMembers<D, IFilter, Skeleton>::_put_Filter(BSTR column, BSTR condition) {
  return Run("_put_Filter", KxIidOf<_IKxFilterInternal2>(), [&] {
    return static_cast<D*>(this)->Engine().put_Filter(KxBstrText(column), KxBstrText(condition), false);
  });
}

template <class D, class IFilter, class Skeleton>
HRESULT CFilterOwnMembers<D, IFilter, Skeleton>::_get_Clone(IDispatch** clone) {
  return Run("_get_Clone", KxIidOf<_IKxFilterInternal2>(),
             [&] { return static_cast<D*>(this)->Engine().get_Clone(clone); });
}

// ---- the date converters ----

template <class D, class IFilter, class Skeleton>
HRESULT CFilterOwnMembers<D, IFilter, Skeleton>::ConvertVisualToLogicalDate(BSTR column, BSTR text, BSTR* converted) {
  return Run("_ConvertVisualToLogicalDate", KxIidOf<_IDateConverter>(),
             [&] { return static_cast<D*>(this)->Engine().ConvertVisualToLogicalDate(column, text, converted); });
}

template <class D, class IFilter, class Skeleton>
HRESULT CFilterOwnMembers<D, IFilter, Skeleton>::ConvertLogicalToVisualDate(BSTR column, BSTR text, BSTR* converted) {
  return Run("_ConvertLogicalToVisualDate", KxIidOf<_IDateConverter>(),
             [&] { return static_cast<D*>(this)->Engine().ConvertLogicalToVisualDate(column, text, converted); });
}

// Logs under the same name as the form that takes a column; the interface ID, _IDateConverter2
// instead of _IDateConverter, is what differs. The caller gives the data type itself, so no column
// is passed on.
template <class D, class IFilter, class Skeleton>
HRESULT CFilterOwnMembers<D, IFilter, Skeleton>::ConvertVisualToLogicalDateType(LONG dataType, VARIANT_BOOL allow, BSTR text, BSTR* converted) {
  return Run("_ConvertVisualToLogicalDate", KxIidOf<_IDateConverter2>(), [&] {
    return static_cast<D*>(this)->Engine().ConvertVisualToLogicalDateType(dataType, allow, text, converted);
  });
}

template <class D, class IFilter, class Skeleton>
HRESULT CFilterOwnMembers<D, IFilter, Skeleton>::ConvertLogicalToVisualDateType(LONG dataType, VARIANT_BOOL allow, BSTR text, BSTR* converted) {
  return Run("_ConvertLogicalToVisualDate", KxIidOf<_IDateConverter2>(), [&] {
    return static_cast<D*>(this)->Engine().ConvertLogicalToVisualDateType(dataType, allow, text, converted);
  });
}

// The member bodies stand in this source file, so other sources can link to them only through
// these two instantiations. They must stay below the definitions, because an explicit
// instantiation covers just the members defined before it. Another filter class built on
// CFilterOwnMembers needs its own line here.
template class CFilterOwnMembers<CFilter, IKxFilter2, KxImplements_KxFilter<CFilter>>;
template class CFilterOwnMembers<CHierarchyFilter, IHierarchyFilter, KxImplements_HierarchyFilter<CHierarchyFilter>>;

// ---- the hierarchy filter ----

HRESULT CHierarchyFilterEngine::Clear() {
  // With the flag off before the base class clears, GetTextMarker already returns null while
  // CBaseFilter::Clear runs.
  SetKeepHierarchical(false);
  return CBaseFilter::Clear();
}

HRESULT CHierarchyFilter::get_KeepHierarchical(VARIANT_BOOL* keep) {
  if (!keep) return E_POINTER;
  *keep = engine_.KeepHierarchical() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// Compares with VARIANT_TRUE, which is -1, instead of testing for non-zero: a client that passes 1
// turns the option off.
HRESULT CHierarchyFilter::put_KeepHierarchical(VARIANT_BOOL keep) {
  // The engine drops a list asked with the other marker at its next NewList.
  engine_.SetKeepHierarchical(keep == VARIANT_TRUE);
  return S_OK;
}

// ---- making them ----

namespace Global {

namespace {

// Creates a filter of class C, binds its engine and returns it as IDispatch. Expects filter to be
// non-null and already cleared, which CreateFactoryFilter does, so a failed creation leaves the
// caller with null.
template <class C>
HRESULT BindFactoryFilter(IBaseFactory* owner, const ProjectDataRef& data, const CBstr& table, const CBstr& context,
                          const CRemApiLinkXPtr& link, IDispatch** filter) {
  CComPtr<C> made;
  const HRESULT hr = KxCreate<C>(&made);
  if (FAILED(hr)) return hr;
  // The engine is bound before the interface is handed out, so the caller never receives a filter
  // without its project data and link.
  made->Engine().Initialize(owner, data, table, context, link);
  // QueryInterface takes the caller's own reference; the one held by made is released on return.
  // If the query fails, that release is the last one and the object goes away.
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

// Same steps as BindFactoryFilter, but the engine is bound through InitializeForHistory, which
// takes the history object and neither a table nor a context.
HRESULT CreateHistoryFilter(IHistory* owner, const ProjectDataRef& data, const CRemApiLinkXPtr& link,
                            IDispatch** filter) {
  if (!filter) return E_POINTER;
  *filter = nullptr;
  CComPtr<CFilter> made;
  const HRESULT hr = KxCreate<CFilter>(&made);
  if (FAILED(hr)) return hr;
  made->Engine().InitializeForHistory(owner, data, link);
  return made->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(filter));
}

HRESULT MakeDateConverter(CProjectData*, const CRemApiLinkXPtr& link, _IDateConverter2** converter) {
  if (!converter) return E_POINTER;
  *converter = nullptr;
  // The counted reference of the link's project (the caller's pointer is not one).
  ProjectDataRef data;
  // Looked up before the object is created, so a link without a project fails with the lookup's
  // own code and nothing has to be undone.
  HRESULT hr = CProjectData::FindForLink(link, data);
  if (FAILED(hr)) return hr;
  CComPtr<CFilter> made;
  hr = KxCreate<CFilter>(&made);
  if (FAILED(hr)) return hr;
  // The converter is an ordinary CFilter with a null owner and an empty table and context; only
  // the project data and the link are real.
  made->Engine().Initialize(nullptr, data, CBstr(), CBstr(), link);
  return made->QueryInterface(KxIidOf<_IDateConverter2>(), reinterpret_cast<void**>(converter));
}

}  // namespace Global
