// CBugFactory: the defect graphs. Each is a graph definition of the defect module made by the
// connection's graph builder, given its properties in the graph type's order, the full-path
// properties of cycle fields when asked, the filter when one is given, then built. The members for
// the project alone are those for several projects with an empty project list.
#include "defects/bug_factory.h"
#include "framework/factory_graph.h"
#include "runtime/com/method_boundary.h"

namespace {

// Builds the summary, age, progress and trend graphs of defects from ordered lists of property
// codes and values. A single-project member passes a null project list to its multi-project
// counterpart, which makes the property list and hands it to BuildGraph. BuildGraph adds the
// connection and the defect module and leaves the rest to Global::BuildFactoryGraph. The order of
// the entries in each list matters, and the project list has to be the last of them. The
// performance graph stands apart and answers an error without reaching the builder.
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

// A null BSTR becomes an empty text, so the property still carries a string. This is what turns
// the null project list of the single-project members into an empty one.
_variant_t Text(BSTR text) { return _variant_t(text ? static_cast<const WCHAR*>(text) : u""); }

// The same null handling as Text, but as a CBstr, for the field names BuildGraph takes beside the
// properties for the full-path step.
CBstr Name(BSTR text) { return CBstr(text ? static_cast<const WCHAR*>(text) : u""); }

}  // namespace

// The field names come in twice: as values inside the properties, and as separate names used to
// decide on the full-path properties. A caller has to give the same field in both places.
HRESULT CBugFactory::BuildGraph(LONG graphType, const std::vector<GraphProperty>& properties, bool fullPathLast,
                                const CBstr& xAxisField, const CBstr& groupByField, VARIANT_BOOL showFullPath,
                                const VARIANT& filter, IDispatch** graph) {
  return Global::BuildFactoryGraph(Link(), kDefectModule, graphType, properties, fullPathLast, xAxisField,
                                   groupByField, showFullPath, filter, false, graph);
}

HRESULT CBugFactory::BuildSummaryGraph(BSTR xAxisField, BSTR groupByField, BSTR sumOfField, LONG maxCols,
                                       VARIANT filter, VARIANT_BOOL forceRefresh, VARIANT_BOOL showFullPath,
                                       IDispatch** graph) {
  // The multi-project member opens its own KxPartMethod inside this one, so the call runs in two
  // nested parts, the outer under the name the caller used.
  return KxPartMethod(KxImpl().Site(), "BuildSummaryGraph", [&]() -> HRESULT {
    return BuildMultiProjectSummaryGraph(xAxisField, groupByField, sumOfField, nullptr, maxCols, filter, forceRefresh,
                                         showFullPath, graph);
  });
}

HRESULT CBugFactory::BuildAgeGraph(BSTR groupByField, BSTR sumOfField, LONG maxAge, LONG maxCols, VARIANT filter,
                                   VARIANT_BOOL forceRefresh, VARIANT_BOOL showFullPath, IDispatch** graph) {
  return KxPartMethod(KxImpl().Site(), "BuildAgeGraph", [&]() -> HRESULT {
    // The null is the project list, third in the argument order here, after the sum-of field and
    // before the two limits.
    return BuildMultiProjectAgeGraph(groupByField, sumOfField, nullptr, maxAge, maxCols, filter, forceRefresh,
                                     showFullPath, graph);
  });
}

HRESULT CBugFactory::BuildProgressGraph(BSTR groupByField, BSTR sumOfField, LONG byHistory, LONG majorSkip,
                                        LONG minorSkip, LONG maxCols, VARIANT filter, VARIANT frDate,
                                        VARIANT_BOOL forceRefresh, VARIANT_BOOL showFullPath, IDispatch** graph) {
  return KxPartMethod(KxImpl().Site(), "BuildProgressGraph", [&]() -> HRESULT {
    // The null takes the selectedProjects place; the start date passes through unchanged and
    // becomes the kStartDate property there.
    return BuildMultiProjectProgressGraph(groupByField, sumOfField, nullptr, byHistory, majorSkip, minorSkip, maxCols,
                                          filter, frDate, forceRefresh, showFullPath, graph);
  });
}

HRESULT CBugFactory::BuildTrendGraph(BSTR groupByField, BSTR sumOfField, LONG maxCols, VARIANT filter,
                                     VARIANT frDate, VARIANT_BOOL forceRefresh, VARIANT_BOOL showFullPath,
                                     IDispatch** graph) {
  return KxPartMethod(KxImpl().Site(), "BuildTrendGraph", [&]() -> HRESULT {
    // As in the other single-project members, the null project list reaches the builder as an
    // empty text, not as a left-out property.
    return BuildMultiProjectTrendGraph(groupByField, sumOfField, nullptr, maxCols, filter, frDate, forceRefresh,
                                       showFullPath, graph);
  });
}

HRESULT CBugFactory::BuildPerfGraph(BSTR, BSTR, LONG, VARIANT, VARIANT, VARIANT_BOOL, VARIANT_BOOL,
                                    IDispatch** graph) {
  return KxPartMethod(KxImpl().Site(), "BuildPerfGraph", [&]() -> HRESULT {
    // The out pointer is checked and cleared before the error is made, so after E_NOTIMPL the
    // caller does not hold an old pointer it might release.
    if (!graph) return E_POINTER;
    *graph = nullptr;
    return KxMethodError(E_NOTIMPL, u"The defect factory builds no performance graph.");
  });
}

HRESULT CBugFactory::BuildMultiProjectSummaryGraph(BSTR xAxisField, BSTR groupByField, BSTR sumOfField,
                                                   BSTR selectedProjects, LONG, VARIANT filter, VARIANT_BOOL,
                                                   VARIANT_BOOL showFullPath, IDispatch** graph) {
  return KxPartMethod(KxImpl().Site(), "BuildMultiProjectSummaryGraph", [&]() -> HRESULT {
    // The one graph with an x-axis field, so both names go along for the full path. It is also the
    // one that passes true: the full-path properties follow the project list, giving x-axis,
    // group-by, sum-of, projects, full path.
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
    // There is no x-axis, so its name is empty and only the group-by field can get a full-path
    // property. With false that property goes in before the projects: group-by, sum-of, full path,
    // projects.
    return BuildGraph(kAgeGraph,
                      {{kGroupBy, Text(groupByField)}, {kSumOf, Text(sumOfField)}, {kProjects, Text(selectedProjects)}},
                      false, CBstr(), Name(groupByField), showFullPath, filter, graph);
  });
}

HRESULT CBugFactory::BuildMultiProjectProgressGraph(BSTR groupByField, BSTR sumOfField, BSTR selectedProjects, LONG,
                                                    LONG, LONG, LONG, VARIANT filter, VARIANT frDate, VARIANT_BOOL,
                                                    VARIANT_BOOL showFullPath, IDispatch** graph) {
  return KxPartMethod(KxImpl().Site(), "BuildMultiProjectProgressGraph", [&]() -> HRESULT {
    // The start date stands between group-by and sum-of, an order to keep when entries are added.
    // _variant_t copies the caller's VARIANT with its type, so a date given as text is still text
    // when it reaches the builder.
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
    // The property list matches that of the progress graph entry for entry; only the graph type, 3
    // instead of 2, tells the two apart.
    return BuildGraph(kTrendGraph,
                      {{kGroupBy, Text(groupByField)},
                       {kStartDate, _variant_t(frDate)},
                       {kSumOf, Text(sumOfField)},
                       {kProjects, Text(selectedProjects)}},
                      false, CBstr(), Name(groupByField), showFullPath, filter, graph);
  });
}
