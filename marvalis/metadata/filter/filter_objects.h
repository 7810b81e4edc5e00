// The filter objects: CFilter (coclass KxFilter, default IKxFilter2) for ordinary factories and
// CHierarchyFilter (coclass HierarchyFilter, default IHierarchyFilter) for tree factories, each the
// COM face of one CBaseFilter engine. Their skeletons (metadata_filters.idl) forward the members to
// the engine through the method boundary with their log names ("_get_Filter", ...); the members
// whose log name or call differs are written once for both (CFilterOwnMembers); KeepHierarchical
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
#include "metadata/filter/base_filter.h"
#include "metadata_filters_classes.h"

class CProjectData;

// The members both filter classes write themselves, between their skeleton (metadata_filters.idl,
// which forwards the rest of their interfaces to the engine) and the class: those whose log name or
// engine call differs from the forwarded rule, the internal interfaces and the date converters.
// D: the class; IFilter: its filter interface.
template <class D, class IFilter, class Skeleton>
class CFilterOwnMembers : public Skeleton {
 public:
  // ---- IKxFilter, IKxFilter2 ----
  HRESULT get__Text(BSTR* text) override;
  HRESULT put__Text(BSTR text) override;
  HRESULT put_Filter(BSTR column, BSTR condition) override;
  HRESULT get_XFilter(BSTR type, BSTR* text) override;
  HRESULT put_XFilter(BSTR type, BSTR text) override;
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

 private:
  template <class F>
  HRESULT Run(const char* method, REFIID iid, F&& body);
  template <class F>
  HRESULT Run(const char* method, F&& body) {
    return Run(method, KxIidOf<IFilter>(), static_cast<F&&>(body));
  }
};

class CFilter : public CFilterOwnMembers<CFilter, IKxFilter2, KxImplements_KxFilter<CFilter>> {
  friend class KxImplements_KxFilter<CFilter>;

 public:
  CBaseFilter& Engine() { return engine_; }

 private:
  CBaseFilter engine_;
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

class CHierarchyFilter
    : public CFilterOwnMembers<CHierarchyFilter, IHierarchyFilter, KxImplements_HierarchyFilter<CHierarchyFilter>> {
  friend class KxImplements_HierarchyFilter<CHierarchyFilter>;

 public:
  CHierarchyFilterEngine& Engine() { return engine_; }

  // VARIANT_TRUE or VARIANT_FALSE. The put turns the option on only for VARIANT_TRUE; a change
  // makes the next NewList ask the factory again. No log record, no lock.
  HRESULT get_KeepHierarchical(VARIANT_BOOL* keep) override;
  HRESULT put_KeepHierarchical(VARIANT_BOOL keep) override;

 private:
  CHierarchyFilterEngine engine_;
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
