// The filter objects: CFilter (coclass KxFilter, default IKxFilter2) for ordinary factories and
// CHierarchyFilter (coclass HierarchyFilter, default IHierarchyFilter) for tree factories, both on
// CBaseFilterImpl, the COM face of one CBaseFilter engine. Every member goes through the method
// boundary with its log name ("_get_Filter", ...) and forwards to the engine; KeepHierarchical
// writes no log record and takes no lock. The object's IDispatch serves the filter interface,
// ISupportEntityTypes and ISupportFetchLimit together.
//
// Neither class is creatable by clients: factories make them (CreateFactoryFilter), the history
// binds one to itself (CreateHistoryFilter) and the connection makes one for its date conversions
// (MakeDateConverter).
#pragma once

#include <atomic>
#include <cstdint>

#include "connection_further.h"
#include "kx/com/coclass.h"
#include "kx/dispatch/dispatch_impl.h"
#include "metadata/filter/base_filter.h"
#include "metadata_filters.h"
#include "runtime/com/x_multi_dual_impl.h"

class CProjectData;

// T: the class; IFilter: its filter interface; TEngine: its engine.
template <class T, class IFilter, class TEngine>
class CBaseFilterImpl : public XMultiDualImpl,
                        public CComObjectRootEx<CComMultiThreadModel>,
                        public KxSupportErrorInfoOf<T>,
                        public IDispatchImpl<IFilter>,
                        public IDispatchImpl<ISupportEntityTypes>,
                        public IDispatchImpl<ISupportFetchLimit>,
                        public _ISupportDataLimit,
                        public _IKxFilterInternal,
                        public _IKxFilterInternal2,
                        public _IDateConverter2,
                        public _ISupportForceRefresh {
 public:
  TEngine& Engine() { return engine_; }

  // ---- IKxFilter ----
  HRESULT get__Text(BSTR* text) override;
  HRESULT put__Text(BSTR text) override;
  HRESULT get_Filter(BSTR column, BSTR* condition) override;
  HRESULT put_Filter(BSTR column, BSTR condition) override;
  HRESULT get_Order(BSTR column, LONG* order) override;
  HRESULT put_Order(BSTR column, LONG order) override;
  HRESULT get_OrderDirection(BSTR column, SHORT* direction) override;
  HRESULT put_OrderDirection(BSTR column, SHORT direction) override;
  HRESULT Clear() override;
  HRESULT NewList(IList** list) override;
  HRESULT get_Fields(IList** fields) override;
  HRESULT Refresh() override;
  HRESULT get_CaseSensitive(BSTR column, VARIANT_BOOL* sensitive) override;
  HRESULT put_CaseSensitive(BSTR column, VARIANT_BOOL sensitive) override;
  HRESULT get_Text(BSTR* text) override;
  HRESULT put_Text(BSTR text) override;
  HRESULT get_XFilter(BSTR type, BSTR* text) override;
  HRESULT put_XFilter(BSTR type, BSTR text) override;
  HRESULT get_UFilter(BSTR type, BSTR* text) override;
  HRESULT put_UFilter(BSTR type, BSTR text) override;
  HRESULT get_DataType(BSTR* table) override;
  // ---- IKxFilter2 ----
  HRESULT SetXFilter(BSTR type, VARIANT_BOOL exists, BSTR text) override;
  HRESULT GetXFilter(BSTR type, VARIANT_BOOL* exists, BSTR* text) override;
  HRESULT IsClear(VARIANT_BOOL* clear) override;
  // ---- ISupportEntityTypes ----
  HRESULT GetTypedFields(BSTR type, IList** fields) override;
  HRESULT IsFieldRelevantToType(BSTR field, BSTR type, VARIANT_BOOL* relevant) override;
  HRESULT IsFieldRequiredInType(BSTR field, BSTR type, VARIANT_BOOL* required) override;
  // ---- ISupportFetchLimit, _ISupportDataLimit, _ISupportForceRefresh ----
  HRESULT get_FetchLimit(LONG* limit) override;
  HRESULT put_FetchLimit(LONG limit) override;
  HRESULT get_DataLimit(LONG* limit) override;
  HRESULT put_DataLimit(LONG limit) override;
  HRESULT get_ForceRefresh(LONG* force) override;
  HRESULT put_ForceRefresh(LONG force) override;
  // ---- _IKxFilterInternal, _IKxFilterInternal2 ----
  HRESULT _IsEmptySkipList(BSTR text, LONG* skipList, LONG* isEmpty) override;
  HRESULT _GetOrderByFilterText(BSTR text, BSTR field, BSTR* ordered) override;
  HRESULT _put_Filter(BSTR column, BSTR condition) override;
  HRESULT _get_Clone(IDispatch** clone) override;
  // ---- _IDateConverter, _IDateConverter2 ----
  HRESULT ConvertVisualToLogicalDate(BSTR column, BSTR text, BSTR* converted) override;
  HRESULT ConvertLogicalToVisualDate(BSTR column, BSTR text, BSTR* converted) override;
  HRESULT ConvertVisualToLogicalDateType(LONG dataType, VARIANT_BOOL allow, BSTR text, BSTR* converted) override;
  HRESULT ConvertLogicalToVisualDateType(LONG dataType, VARIANT_BOOL allow, BSTR text, BSTR* converted) override;

 protected:
  template <class F>
  HRESULT Run(const char* method, REFIID iid, F&& body);
  template <class F>
  HRESULT Run(const char* method, F&& body) {
    return Run(method, KxIidOf<IFilter>(), static_cast<F&&>(body));
  }

  TEngine engine_;
};

class CFilter : public CBaseFilterImpl<CFilter, IKxFilter2, CBaseFilter> {
  KX_COCLASS(CFilter, KxFilter)
};

// The hierarchy filter's engine: the keep-hierarchical flag (an atomic byte, read by the writer
// on any thread) and its marker "[Keep_Hierarchical]". Clear turns the flag off first.
class CHierarchyFilterEngine : public CBaseFilter {
 public:
  static constexpr WCHAR kMarker[] = u"[Keep_Hierarchical]";

  bool KeepHierarchical() const { return keepHierarchical_.load(std::memory_order_acquire) != 0; }
  void SetKeepHierarchical(bool keep) { keepHierarchical_.store(keep ? 1 : 0, std::memory_order_release); }

  HRESULT Clear() override;
  const WCHAR* GetTextMarker() const override { return KeepHierarchical() ? kMarker : nullptr; }
  const WCHAR* ReadTextMarker() const override { return kMarker; }
  void ParseTextMarker(bool found) override {
    if (found) SetKeepHierarchical(true);
  }

 private:
  std::atomic<std::uint8_t> keepHierarchical_{0};
};

class CHierarchyFilter : public CBaseFilterImpl<CHierarchyFilter, IHierarchyFilter, CHierarchyFilterEngine> {
  KX_COCLASS(CHierarchyFilter, HierarchyFilter)

 public:
  // VARIANT_TRUE or VARIANT_FALSE. The put turns the option on only for VARIANT_TRUE; a change
  // makes the next NewList ask the factory again.
  HRESULT get_KeepHierarchical(VARIANT_BOOL* keep) override;
  HRESULT put_KeepHierarchical(VARIANT_BOOL keep) override;
};

namespace Global {

// A new filter object (CHierarchyFilter when hierarchy, else CFilter) bound to the owner factory,
// the project data, the table, the factory's list-cache context and the link, as IDispatch.
[[nodiscard]] HRESULT CreateFactoryFilter(bool hierarchy, IBaseFactory* owner, const ProjectDataRef& data,
                                          const CBstr& table, const CBstr& context, const CRemApiLinkXPtr& link,
                                          IDispatch** filter);
// A new CFilter bound to a history object.
[[nodiscard]] HRESULT CreateHistoryFilter(IHistory* owner, const ProjectDataRef& data, const CRemApiLinkXPtr& link,
                                          IDispatch** filter);
// The connection's date converter (further_service_makers.h): a CFilter of the link's project with
// no owner and no table.
[[nodiscard]] HRESULT MakeDateConverter(CProjectData* data, const CRemApiLinkXPtr& link,
                                        _IDateConverter2** converter);

}  // namespace Global
