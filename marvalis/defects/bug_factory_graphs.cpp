// CBugFactory: the defect graphs. Each is a graph definition of the defect module made by the
// connection's graph builder, given its properties in the graph type's order, the full-path
// properties of cycle fields when asked, the filter when one is given, then built. The members for
// the project alone are those for several projects with an empty project list.
#include "connection/project_object_makers.h"
#include "defects/bug_factory.h"
#include "framework_seams.h"
#include "metadata/project_system_fields.h"
#include "metadata/system_fields.h"
#include "runtime/com/method_boundary.h"
#include "runtime/helpers/cycle_graph.h"
#include "runtime/helpers/filter_from_variant.h"

namespace {

constexpr LONG kDefectModule = 0;  // MODULE_DEFECT
constexpr LONG kSummaryGraph = 0;
constexpr LONG kAgeGraph = 1;
constexpr LONG kProgressGraph = 2;
constexpr LONG kTrendGraph = 3;

constexpr LONG kXAxis = 0;      // GRAPH_XAXIS
constexpr LONG kGroupBy = 1;    // GRAPH_GROUP_BY
constexpr LONG kSumOf = 2;      // GRAPH_SUM_OF
constexpr LONG kStartDate = 3;  // GRAPH_START_DATE
constexpr LONG kProjects = 12;  // GRAPH_PROJECTS

_variant_t Text(BSTR text) { return _variant_t(text ? static_cast<const WCHAR*>(text) : u""); }

CBstr Name(BSTR text) { return CBstr(text ? static_cast<const WCHAR*>(text) : u""); }

}  // namespace

HRESULT CBugFactory::BuildGraph(LONG graphType, const std::vector<GraphProperty>& properties, bool fullPathLast,
                                const CBstr& xAxisField, const CBstr& groupByField, VARIANT_BOOL showFullPath,
                                const VARIANT& filter, IDispatch** graph) {
  if (!graph) return E_POINTER;
  *graph = nullptr;
  CComPtr<IDispatch> made;
  HRESULT hr = Global::CreateLinkObject(Global::LinkObjectKind::GraphBuilder, Link(), &made);
  if (FAILED(hr)) return hr;
  CComPtr<IGraphBuilder> builder;
  hr = made->QueryInterface(KxIidOf<IGraphBuilder>(), reinterpret_cast<void**>(&builder));
  if (FAILED(hr)) return hr;
  CComPtr<IGraphDefinition> definition;
  hr = builder->CreateGraphDefinition(kDefectModule, graphType, &definition);
  if (FAILED(hr)) return hr;
  if (!definition) return E_POINTER;
  auto fullPath = [&]() -> HRESULT {
    if (showFullPath != VARIANT_TRUE) return S_OK;
    CComPtr<CSystemFields> fields;
    HRESULT found = Global::GetProjectSystemFields(Link(), fields);
    if (FAILED(found)) return found;
    return Global::SetCycleGraphProperties(xAxisField, definition, fields, groupByField);
  };
  // The project list is the last property; the full path goes before it, or after it when asked.
  for (size_t i = 0; i < properties.size(); ++i) {
    if (i + 1 == properties.size() && !fullPathLast) {
      hr = fullPath();
      if (FAILED(hr)) return hr;
    }
    hr = definition->put_Property(properties[i].id, properties[i].value);
    if (FAILED(hr)) return hr;
  }
  if (fullPathLast) {
    hr = fullPath();
    if (FAILED(hr)) return hr;
  }
  CComPtr<IDispatch> filterObject;
  if (SUCCEEDED(Global::FilterFromVariant(filter, &filterObject)) && filterObject) {
    hr = definition->put_Filter(filterObject);
    if (FAILED(hr)) return hr;
  } else {
    // No filter object given: the graph is not restricted.
    SetErrorInfo(0, nullptr);
  }
  return builder->BuildGraph(definition, graph);
}

HRESULT CBugFactory::BuildSummaryGraph(BSTR xAxisField, BSTR groupByField, BSTR sumOfField, LONG maxCols,
                                       VARIANT filter, VARIANT_BOOL forceRefresh, VARIANT_BOOL showFullPath,
                                       IDispatch** graph) {
  return KxPartMethod(KxImpl().Site(), "BuildSummaryGraph", [&]() -> HRESULT {
    return BuildMultiProjectSummaryGraph(xAxisField, groupByField, sumOfField, nullptr, maxCols, filter, forceRefresh,
                                         showFullPath, graph);
  });
}

HRESULT CBugFactory::BuildAgeGraph(BSTR groupByField, BSTR sumOfField, LONG maxAge, LONG maxCols, VARIANT filter,
                                   VARIANT_BOOL forceRefresh, VARIANT_BOOL showFullPath, IDispatch** graph) {
  return KxPartMethod(KxImpl().Site(), "BuildAgeGraph", [&]() -> HRESULT {
    return BuildMultiProjectAgeGraph(groupByField, sumOfField, nullptr, maxAge, maxCols, filter, forceRefresh,
                                     showFullPath, graph);
  });
}

HRESULT CBugFactory::BuildProgressGraph(BSTR groupByField, BSTR sumOfField, LONG byHistory, LONG majorSkip,
                                        LONG minorSkip, LONG maxCols, VARIANT filter, VARIANT frDate,
                                        VARIANT_BOOL forceRefresh, VARIANT_BOOL showFullPath, IDispatch** graph) {
  return KxPartMethod(KxImpl().Site(), "BuildProgressGraph", [&]() -> HRESULT {
    return BuildMultiProjectProgressGraph(groupByField, sumOfField, nullptr, byHistory, majorSkip, minorSkip, maxCols,
                                          filter, frDate, forceRefresh, showFullPath, graph);
  });
}

HRESULT CBugFactory::BuildTrendGraph(BSTR groupByField, BSTR sumOfField, LONG maxCols, VARIANT filter,
                                     VARIANT frDate, VARIANT_BOOL forceRefresh, VARIANT_BOOL showFullPath,
                                     IDispatch** graph) {
  return KxPartMethod(KxImpl().Site(), "BuildTrendGraph", [&]() -> HRESULT {
    return BuildMultiProjectTrendGraph(groupByField, sumOfField, nullptr, maxCols, filter, frDate, forceRefresh,
                                       showFullPath, graph);
  });
}

HRESULT CBugFactory::BuildPerfGraph(BSTR, BSTR, LONG, VARIANT, VARIANT, VARIANT_BOOL, VARIANT_BOOL,
                                    IDispatch** graph) {
  return KxPartMethod(KxImpl().Site(), "BuildPerfGraph", [&]() -> HRESULT {
    if (!graph) return E_POINTER;
    *graph = nullptr;
    return KxMethodError(E_NOTIMPL, u"The defect factory builds no performance graph.");
  });
}

HRESULT CBugFactory::BuildMultiProjectSummaryGraph(BSTR xAxisField, BSTR groupByField, BSTR sumOfField,
                                                   BSTR selectedProjects, LONG, VARIANT filter, VARIANT_BOOL,
                                                   VARIANT_BOOL showFullPath, IDispatch** graph) {
  return KxPartMethod(KxImpl().Site(), "BuildMultiProjectSummaryGraph", [&]() -> HRESULT {
    return BuildGraph(kSummaryGraph,
                      {{kXAxis, Text(xAxisField)},
                       {kGroupBy, Text(groupByField)},
                       {kSumOf, Text(sumOfField)},
                       {kProjects, Text(selectedProjects)}},
                      true, Name(xAxisField), Name(groupByField), showFullPath, filter, graph);
  });
}

HRESULT CBugFactory::BuildMultiProjectAgeGraph(BSTR groupByField, BSTR sumOfField, BSTR selectedProjects, LONG,
                                               LONG, VARIANT filter, VARIANT_BOOL, VARIANT_BOOL showFullPath,
                                               IDispatch** graph) {
  return KxPartMethod(KxImpl().Site(), "BuildMultiProjectAgeGraph", [&]() -> HRESULT {
    return BuildGraph(kAgeGraph,
                      {{kGroupBy, Text(groupByField)}, {kSumOf, Text(sumOfField)}, {kProjects, Text(selectedProjects)}},
                      false, CBstr(), Name(groupByField), showFullPath, filter, graph);
  });
}

HRESULT CBugFactory::BuildMultiProjectProgressGraph(BSTR groupByField, BSTR sumOfField, BSTR selectedProjects, LONG,
                                                    LONG, LONG, LONG, VARIANT filter, VARIANT frDate, VARIANT_BOOL,
                                                    VARIANT_BOOL showFullPath, IDispatch** graph) {
  return KxPartMethod(KxImpl().Site(), "BuildMultiProjectProgressGraph", [&]() -> HRESULT {
    return BuildGraph(kProgressGraph,
                      {{kGroupBy, Text(groupByField)},
                       {kStartDate, _variant_t(frDate)},
                       {kSumOf, Text(sumOfField)},
                       {kProjects, Text(selectedProjects)}},
                      false, CBstr(), Name(groupByField), showFullPath, filter, graph);
  });
}

HRESULT CBugFactory::BuildMultiProjectTrendGraph(BSTR groupByField, BSTR sumOfField, BSTR selectedProjects, LONG,
                                                 VARIANT filter, VARIANT frDate, VARIANT_BOOL,
                                                 VARIANT_BOOL showFullPath, IDispatch** graph) {
  return KxPartMethod(KxImpl().Site(), "BuildMultiProjectTrendGraph", [&]() -> HRESULT {
    return BuildGraph(kTrendGraph,
                      {{kGroupBy, Text(groupByField)},
                       {kStartDate, _variant_t(frDate)},
                       {kSumOf, Text(sumOfField)},
                       {kProjects, Text(selectedProjects)}},
                      false, CBstr(), Name(groupByField), showFullPath, filter, graph);
  });
}
