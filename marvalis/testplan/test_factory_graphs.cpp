// CTestFactory: the test graphs. Each is a graph definition of the test-planning module built by
// the shared factory graph builder; the members for the project alone are those for several
// projects with an empty project list, and the progress graph is the one by history.
#include "framework/factory_graph.h"
#include "runtime/com/method_boundary.h"
#include "testplan/test_factory.h"

namespace {

// One module number goes with each graph kind built here, so changing it moves the summary,
// progress and trend graphs together.
constexpr LONG kTestPlanningModule = 1;  // MODULE_TEST_PLANNING

// A null BSTR is a legal empty string in COM, so it becomes an empty text here and the graph
// property is a string VARIANT in either case. The single-project members rely on this: the
// nullptr they pass as project list reaches the definition as "".
_variant_t Text(BSTR text) { return _variant_t(text ? static_cast<const WCHAR*>(text) : u""); }

// The same null rule as Text, for the arguments of the graph builder that take a field name
// outside the property list.
CBstr Name(BSTR text) { return CBstr(text ? static_cast<const WCHAR*>(text) : u""); }

}  // namespace

// Holds no graph logic of its own: it adds the missing project list and calls the multi-project
// member, so a change to the summary definition belongs there. The out pointer is passed on
// unchecked.
HRESULT CTestFactory::BuildSummaryGraph(BSTR xAxisField, BSTR groupByField, BSTR sumOfField, LONG maxCols,
                                        VARIANT filter, VARIANT_BOOL forceRefresh, VARIANT_BOOL showFullPath,
                                        IDispatch** graph) {
  return KxPartMethod(KxImpl().Site(), "BuildSummaryGraph", [&]() -> HRESULT {
    return BuildMultiProjectSummaryGraph(xAxisField, groupByField, sumOfField, nullptr, maxCols, filter, forceRefresh,
                                         showFullPath, graph);
  });
}

// A call runs through BuildProgressGraphEx and then BuildMultiProjectProgressGraph, each inside
// its own KxPartMethod under its own name. The definition is put together in the last of them
// alone.
HRESULT CTestFactory::BuildProgressGraph(BSTR groupByField, BSTR sumOfField, LONG majorSkip, LONG minorSkip,
                                         LONG maxCols, VARIANT filter, VARIANT frDate, VARIANT_BOOL forceRefresh,
                                         VARIANT_BOOL showFullPath, IDispatch** graph) {
  return KxPartMethod(KxImpl().Site(), "BuildProgressGraph", [&]() -> HRESULT {
    // The literal 1 fills byHistory. It stands between sumOfField and majorSkip, and its
    // neighbours are LONGs too, so the compiler would not notice a swapped argument.
    return BuildProgressGraphEx(groupByField, sumOfField, 1, majorSkip, minorSkip, maxCols, filter, frDate,
                                forceRefresh, showFullPath, graph);
  });
}

HRESULT CTestFactory::BuildProgressGraphEx(BSTR groupByField, BSTR sumOfField, LONG byHistory, LONG majorSkip,
                                           LONG minorSkip, LONG maxCols, VARIANT filter, VARIANT frDate,
                                           VARIANT_BOOL forceRefresh, VARIANT_BOOL showFullPath, IDispatch** graph) {
  return KxPartMethod(KxImpl().Site(), "BuildProgressGraphEx", [&]() -> HRESULT {
    // The nullptr is the project list, which comes before byHistory here; the order of these
    // arguments differs from this method's own parameter list.
    return BuildMultiProjectProgressGraph(groupByField, sumOfField, nullptr, byHistory, majorSkip, minorSkip, maxCols,
                                          filter, frDate, forceRefresh, showFullPath, graph);
  });
}

// Trend graphs take no skip or history arguments, so this goes to the multi-project member in one
// step, unlike the progress graph with its two.
HRESULT CTestFactory::BuildTrendGraph(BSTR groupByField, BSTR sumOfField, LONG maxCols, VARIANT filter,
                                      VARIANT frDate, VARIANT_BOOL forceRefresh, VARIANT_BOOL showFullPath,
                                      IDispatch** graph) {
  return KxPartMethod(KxImpl().Site(), "BuildTrendGraph", [&]() -> HRESULT {
    return BuildMultiProjectTrendGraph(groupByField, sumOfField, nullptr, maxCols, filter, frDate, forceRefresh,
                                       showFullPath, graph);
  });
}

HRESULT CTestFactory::BuildPerfGraph(BSTR, BSTR, LONG, VARIANT, VARIANT, VARIANT_BOOL, VARIANT_BOOL,
                                     IDispatch** graph) {
  return KxPartMethod(KxImpl().Site(), "BuildPerfGraph", [&]() -> HRESULT {
    // The pointer has to be tested before it is written to. After that the out value is nulled
    // ahead of the error, so a caller that ignores the result finds null and not an old pointer.
    if (!graph) return E_POINTER;
    *graph = nullptr;
    return KxMethodError(E_NOTIMPL, u"The test factory builds no performance graph.");
  });
}

// The X axis field and the group-by field are each handed over twice: as a property of the
// definition (Text) and as a separate name argument (Name). Both must come from the same
// parameter, or the definition and the names would disagree.
HRESULT CTestFactory::BuildMultiProjectSummaryGraph(BSTR xAxisField, BSTR groupByField, BSTR sumOfField,
                                                    BSTR selectedProjects, LONG, VARIANT filter, VARIANT_BOOL,
                                                    VARIANT_BOOL showFullPath, IDispatch** graph) {
  return KxPartMethod(KxImpl().Site(), "BuildMultiProjectSummaryGraph", [&]() -> HRESULT {
    return Global::BuildFactoryGraph(Link(), kTestPlanningModule, KxGraph::kSummary,
                                     {{KxGraph::kXAxis, Text(xAxisField)},
                                      {KxGraph::kGroupBy, Text(groupByField)},
                                      {KxGraph::kSumOf, Text(sumOfField)},
                                      {KxGraph::kProjects, Text(selectedProjects)}},
                                     false, Name(xAxisField), Name(groupByField), showFullPath, filter, true, graph);
  });
}

HRESULT CTestFactory::BuildMultiProjectProgressGraph(BSTR groupByField, BSTR sumOfField, BSTR selectedProjects, LONG,
                                                     LONG, LONG, LONG, VARIANT filter, VARIANT frDate, VARIANT_BOOL,
                                                     VARIANT_BOOL showFullPath, IDispatch** graph) {
  return KxPartMethod(KxImpl().Site(), "BuildMultiProjectProgressGraph", [&]() -> HRESULT {
    // A progress graph has a start date where the summary has an X axis field, so the X axis name
    // is an empty CBstr. For example, groupByField "TS_STATUS" with no projects gives kGroupBy
    // "TS_STATUS", kProjects "" and the names "" and "TS_STATUS". The _variant_t copies frDate, so
    // the caller's VARIANT stays the caller's to clear.
    return Global::BuildFactoryGraph(Link(), kTestPlanningModule, KxGraph::kProgress,
                                     {{KxGraph::kGroupBy, Text(groupByField)},
                                      {KxGraph::kStartDate, _variant_t(frDate)},
                                      {KxGraph::kSumOf, Text(sumOfField)},
                                      {KxGraph::kProjects, Text(selectedProjects)}},
                                     false, CBstr(), Name(groupByField), showFullPath, filter, true, graph);
  });
}

HRESULT CTestFactory::BuildMultiProjectTrendGraph(BSTR groupByField, BSTR sumOfField, BSTR selectedProjects, LONG,
                                                  VARIANT filter, VARIANT frDate, VARIANT_BOOL,
                                                  VARIANT_BOOL showFullPath, IDispatch** graph) {
  return KxPartMethod(KxImpl().Site(), "BuildMultiProjectTrendGraph", [&]() -> HRESULT {
    // The properties are those of the progress graph, and the graph kind alone tells the two
    // apart. A property added to one of them probably concerns the other as well.
    return Global::BuildFactoryGraph(Link(), kTestPlanningModule, KxGraph::kTrend,
                                     {{KxGraph::kGroupBy, Text(groupByField)},
                                      {KxGraph::kStartDate, _variant_t(frDate)},
                                      {KxGraph::kSumOf, Text(sumOfField)},
                                      {KxGraph::kProjects, Text(selectedProjects)}},
                                     false, CBstr(), Name(groupByField), showFullPath, filter, true, graph);
  });
}
