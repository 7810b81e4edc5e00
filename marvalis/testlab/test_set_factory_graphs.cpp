// CTestSetFactory: the test-set graphs by test set id. Each is a graph definition of the
// test-execution module built by the shared factory graph builder; the members for the project
// alone are those for several projects with an empty project list, and the progress graph is the
// one by history.
#include "runtime/com/method_boundary.h"
#include "testlab/test_set_factory.h"

namespace {

// Both values are passed on to the shared graph builder: the module selects the family of graphs,
// and the property below carries the test set id inside it.
constexpr LONG kTestSetsGraphModule = 2;    // MODULE_TEST_EXECUTION
constexpr LONG kTestSetsIdProperty = 5;     // GRAPH_TEST_SET_ID

// By COM convention a null BSTR means an empty string. Turning it into u"" here gives the builder
// a text value for each omitted field, and lets the single-project members pass nullptr for the
// project list.
_variant_t TestSetsGraphText(BSTR text) { return _variant_t(text ? static_cast<const WCHAR*>(text) : u""); }

// The properties of the progress and trend graphs, in their order.
std::vector<KxGraphProperty> TestSetsTimeGraphProperties(LONG testSetId, BSTR groupByField, BSTR sumOfField,
                                                         BSTR selectedProjects, const VARIANT& frDate) {
  // The order is part of the contract with BuildTestSetsGraph, which needs the project list last.
  // A new property therefore belongs before kProjects. The start date is copied with whatever type
  // the caller gave it.
  return {{KxGraph::kGroupBy, TestSetsGraphText(groupByField)},
          {kTestSetsIdProperty, _variant_t(testSetId)},
          {KxGraph::kStartDate, _variant_t(frDate)},
          {KxGraph::kSumOf, TestSetsGraphText(sumOfField)},
          {KxGraph::kProjects, TestSetsGraphText(selectedProjects)}};
}

}  // namespace

// The common end of the summary, progress and trend members. The X axis and group-by fields are
// passed here as well as in the property list, so a caller must give the same value in both
// places. A null field name becomes an empty string.
HRESULT CTestSetFactory::BuildTestSetsGraph(LONG graphType, std::vector<KxGraphProperty> properties,
                                            BSTR xAxisField, BSTR groupByField, VARIANT_BOOL showFullPath,
                                            const VARIANT& filter, IDispatch** graph) {
  return Global::BuildFactoryGraph(Link(), kTestSetsGraphModule, graphType, properties, false,
                                   CBstr(xAxisField ? static_cast<const WCHAR*>(xAxisField) : u""),
                                   CBstr(groupByField ? static_cast<const WCHAR*>(groupByField) : u""), showFullPath,
                                   filter, false, graph);
}

HRESULT CTestSetFactory::BuildSummaryGraph(LONG testSetId, BSTR xAxisField, BSTR groupByField, BSTR sumOfField,
                                           LONG maxCols, VARIANT filter, VARIANT_BOOL forceRefresh,
                                           VARIANT_BOOL showFullPath, IDispatch** graph) {
  return KxPartMethod(KxImpl().Site(), "BuildSummaryGraph", [&]() -> HRESULT {
    // The nullptr is the project list, which becomes an empty text further down. The out pointer
    // is passed on as it came, so its handling is left to the calls below.
    return BuildMultiProjectSummaryGraph(testSetId, xAxisField, groupByField, sumOfField, nullptr, maxCols, filter,
                                         forceRefresh, showFullPath, graph);
  });
}

// The shortest form of the progress graph. It goes through BuildProgressGraphEx and
// BuildMultiProjectProgressGraph before the definition is built, so a change in either of them
// also changes this member.
HRESULT CTestSetFactory::BuildProgressGraph(LONG testSetId, BSTR groupByField, BSTR sumOfField, LONG majorSkip,
                                            LONG minorSkip, LONG maxCols, VARIANT filter, VARIANT frDate,
                                            VARIANT_BOOL forceRefresh, VARIANT_BOOL showFullPath, IDispatch** graph) {
  return KxPartMethod(KxImpl().Site(), "BuildProgressGraph", [&]() -> HRESULT {
    // The 1 fills the byHistory parameter, which this shorter signature does not offer.
    return BuildProgressGraphEx(testSetId, groupByField, sumOfField, 1, majorSkip, minorSkip, maxCols, filter, frDate,
                                forceRefresh, showFullPath, graph);
  });
}

HRESULT CTestSetFactory::BuildProgressGraphEx(LONG testSetId, BSTR groupByField, BSTR sumOfField, LONG byHistory,
                                              LONG majorSkip, LONG minorSkip, LONG maxCols, VARIANT filter,
                                              VARIANT frDate, VARIANT_BOOL forceRefresh, VARIANT_BOOL showFullPath,
                                              IDispatch** graph) {
  return KxPartMethod(KxImpl().Site(), "BuildProgressGraphEx", [&]() -> HRESULT {
    // The null project list stands after sumOfField, and byHistory follows it. The argument order
    // differs from this method's own, so take care when editing: the neighbouring LONG arguments
    // would be swapped without a compiler error.
    return BuildMultiProjectProgressGraph(testSetId, groupByField, sumOfField, nullptr, byHistory, majorSkip,
                                          minorSkip, maxCols, filter, frDate, forceRefresh, showFullPath, graph);
  });
}

HRESULT CTestSetFactory::BuildTrendGraph(LONG testSetId, BSTR groupByField, BSTR sumOfField, LONG maxCols,
                                         VARIANT filter, VARIANT frDate, VARIANT_BOOL forceRefresh,
                                         VARIANT_BOOL showFullPath, IDispatch** graph) {
  return KxPartMethod(KxImpl().Site(), "BuildTrendGraph", [&]() -> HRESULT {
    // The start date and filter go through unchanged; only the project list is added, as null.
    return BuildMultiProjectTrendGraph(testSetId, groupByField, sumOfField, nullptr, maxCols, filter, frDate,
                                       forceRefresh, showFullPath, graph);
  });
}

HRESULT CTestSetFactory::BuildPerfGraph(LONG, BSTR, BSTR, LONG, VARIANT, VARIANT, VARIANT_BOOL, VARIANT_BOOL,
                                        IDispatch** graph) {
  return KxPartMethod(KxImpl().Site(), "BuildPerfGraph", [&]() -> HRESULT {
    // The out pointer is checked and cleared before the refusal, so a caller who ignores the error
    // finds null and not a stale pointer.
    if (!graph) return E_POINTER;
    *graph = nullptr;
    return KxMethodError(E_NOTIMPL, u"The test-set factory builds no performance graph.");
  });
}

// The unnamed parameters, the column limit and the refresh flag, have no influence on the
// definition built here. They remain because the interface fixes the signature.
HRESULT CTestSetFactory::BuildMultiProjectSummaryGraph(LONG testSetId, BSTR xAxisField, BSTR groupByField,
                                                       BSTR sumOfField, BSTR selectedProjects, LONG, VARIANT filter,
                                                       VARIANT_BOOL, VARIANT_BOOL showFullPath, IDispatch** graph) {
  return KxPartMethod(KxImpl().Site(), "BuildMultiProjectSummaryGraph", [&]() -> HRESULT {
    // The summary graph is the only one with an X axis, so it lists its properties itself instead
    // of using the shared time-graph list. Here the test set id comes fourth, after the three
    // fields, where the time graphs have it second. The project list is last in both.
    return BuildTestSetsGraph(KxGraph::kSummary,
                              {{KxGraph::kXAxis, TestSetsGraphText(xAxisField)},
                               {KxGraph::kGroupBy, TestSetsGraphText(groupByField)},
                               {KxGraph::kSumOf, TestSetsGraphText(sumOfField)},
                               {kTestSetsIdProperty, _variant_t(testSetId)},
                               {KxGraph::kProjects, TestSetsGraphText(selectedProjects)}},
                              xAxisField, groupByField, showFullPath, filter, graph);
  });
}

HRESULT CTestSetFactory::BuildMultiProjectTrendGraph(LONG testSetId, BSTR groupByField, BSTR sumOfField,
                                                     BSTR selectedProjects, LONG, VARIANT filter, VARIANT frDate,
                                                     VARIANT_BOOL, VARIANT_BOOL showFullPath, IDispatch** graph) {
  return KxPartMethod(KxImpl().Site(), "BuildMultiProjectTrendGraph", [&]() -> HRESULT {
    // A trend runs over time, so there is no X axis field: nullptr is passed and reaches the
    // builder as an empty string. The properties are the same as for the progress graph, and only
    // the graph type tells the two apart.
    return BuildTestSetsGraph(KxGraph::kTrend,
                              TestSetsTimeGraphProperties(testSetId, groupByField, sumOfField, selectedProjects,
                                                          frDate),
                              nullptr, groupByField, showFullPath, filter, graph);
  });
}

// The four unnamed LONG values are byHistory, the two skips and the column limit. None of them
// reaches the definition, so BuildProgressGraph and BuildProgressGraphEx give the same graph for
// the same remaining arguments.
HRESULT CTestSetFactory::BuildMultiProjectProgressGraph(LONG testSetId, BSTR groupByField, BSTR sumOfField,
                                                        BSTR selectedProjects, LONG, LONG, LONG, LONG,
                                                        VARIANT filter, VARIANT frDate, VARIANT_BOOL,
                                                        VARIANT_BOOL showFullPath, IDispatch** graph) {
  return KxPartMethod(KxImpl().Site(), "BuildMultiProjectProgressGraph", [&]() -> HRESULT {
    return BuildTestSetsGraph(KxGraph::kProgress,
                              TestSetsTimeGraphProperties(testSetId, groupByField, sumOfField, selectedProjects,
                                                          frDate),
                              nullptr, groupByField, showFullPath, filter, graph);
  });
}
