// CTestSet: the test set's graphs. Each is a graph definition of the test-execution module built
// by the shared factory graph builder over the test set's id; the progress graphs ask for no
// history and the performance graph is none.
#include "framework/factory_graph.h"
#include "runtime/com/method_boundary.h"
#include "testlab/test_set.h"

namespace {

constexpr LONG kTestSetGraphModule = 2;  // MODULE_TEST_EXECUTION
constexpr LONG kTestSetIdProperty = 5;   // GRAPH_TEST_SET_ID

// Null text becomes an empty string, so the property list carries a text value for each field name
// the caller leaves out.
_variant_t TestSetGraphText(BSTR text) { return _variant_t(text ? static_cast<const WCHAR*>(text) : u""); }

// The date-based graphs pass a null X axis, which reaches the graph builder through here as an
// empty string.
CBstr TestSetGraphField(BSTR text) { return CBstr(text ? static_cast<const WCHAR*>(text) : u""); }

}  // namespace

// Shared by the summary, progress and trend graphs. It puts the field names and the test set's id
// into a property list, then has the factory graph builder make the graph over this object's link.
// The frDate pointer decides which of two lists is used.
HRESULT CTestSet::BuildTestSetGraph(CKxBaseTestSet& data, LONG graphType, BSTR xAxisField, BSTR groupByField,
                                    BSTR sumOfField, const VARIANT* frDate, const VARIANT& filter,
                                    VARIANT_BOOL showFullPath, IDispatch** graph) {
  const _variant_t id(data.NumericId());
  std::vector<KxGraphProperty> properties;
  // The test is on the pointer, not on the date inside it. BuildSummaryGraph passes null and gets
  // the X axis property; a pointer to an empty VARIANT still selects the start-date list below.
  if (!frDate) {
    properties = {{KxGraph::kXAxis, TestSetGraphText(xAxisField)},
                  {KxGraph::kGroupBy, TestSetGraphText(groupByField)},
                  {KxGraph::kSumOf, TestSetGraphText(sumOfField)},
                  {kTestSetIdProperty, id}};
  } else {
    // No X axis property here, since the callers that give a date have no X axis field. The date
    // is copied into its own variant, so the list does not depend on the caller's VARIANT.
    properties = {{KxGraph::kGroupBy, TestSetGraphText(groupByField)},
                  {kTestSetIdProperty, id},
                  {KxGraph::kStartDate, _variant_t(*frDate)},
                  {KxGraph::kSumOf, TestSetGraphText(sumOfField)}};
  }
  // The X axis and group-by names are handed over again as separate texts, besides their entries
  // in the properties; a change to one form has to be made in the other too.
  return Global::BuildFactoryGraph(Link(), kTestSetGraphModule, graphType, properties, true,
                                   TestSetGraphField(xAxisField), TestSetGraphField(groupByField), showFullPath,
                                   filter, false, graph);
}

// The unnamed LONG and VARIANT_BOOL arguments are accepted and ignored. The null date makes
// BuildTestSetGraph include the X axis.
HRESULT CTestSet::BuildSummaryGraph(BSTR XAxisField, BSTR GroupByField, BSTR SumOfField, LONG, VARIANT Filter,
                                    VARIANT_BOOL, VARIANT_BOOL ShowFullPath, IDispatch** pGraph) {
  return Run("BuildSummaryGraph", [&](CKxBaseTestSet& data) {
    return BuildTestSetGraph(data, KxGraph::kSummary, XAxisField, GroupByField, SumOfField, nullptr, Filter,
                             ShowFullPath, pGraph);
  });
}

// The address of the by-value FRDate is never null, so the graph gets a start date property even
// when the client passes an empty VARIANT.
HRESULT CTestSet::BuildProgressGraph(BSTR GroupByField, BSTR SumOfField, LONG, LONG, LONG, VARIANT Filter,
                                     VARIANT FRDate, VARIANT_BOOL, VARIANT_BOOL ShowFullPath, IDispatch** pGraph) {
  return Run("BuildProgressGraph", [&](CKxBaseTestSet& data) {
    return BuildTestSetGraph(data, KxGraph::kProgress, nullptr, GroupByField, SumOfField, &FRDate, Filter,
                             ShowFullPath, pGraph);
  });
}

// Takes one more ignored LONG than BuildProgressGraph and otherwise builds the same graph from the
// same arguments.
HRESULT CTestSet::BuildProgressGraphEx(BSTR GroupByField, BSTR SumOfField, LONG, LONG, LONG, LONG, VARIANT Filter,
                                       VARIANT FRDate, VARIANT_BOOL, VARIANT_BOOL ShowFullPath, IDispatch** pGraph) {
  return Run("BuildProgressGraphEx", [&](CKxBaseTestSet& data) {
    return BuildTestSetGraph(data, KxGraph::kProgress, nullptr, GroupByField, SumOfField, &FRDate, Filter,
                             ShowFullPath, pGraph);
  });
}

// Follows the progress graphs' path, start date included; only the graph type differs.
HRESULT CTestSet::BuildTrendGraph(BSTR GroupByField, BSTR SumOfField, LONG, VARIANT Filter, VARIANT FRDate,
                                  VARIANT_BOOL, VARIANT_BOOL ShowFullPath, IDispatch** pGraph) {
  return Run("BuildTrendGraph", [&](CKxBaseTestSet& data) {
    return BuildTestSetGraph(data, KxGraph::kTrend, nullptr, GroupByField, SumOfField, &FRDate, Filter,
                             ShowFullPath, pGraph);
  });
}

// Uses KxMethod instead of Run because no test set data is needed. The out pointer is cleared
// before the error, so a client that ignores the result does not read a stale graph.
HRESULT CTestSet::BuildPerfGraph(BSTR, BSTR, LONG, VARIANT, VARIANT, VARIANT_BOOL, VARIANT_BOOL, IDispatch** pGraph) {
  return KxMethod(this, "BuildPerfGraph", [&]() -> HRESULT {
    if (!pGraph) return E_POINTER;
    *pGraph = nullptr;
    return KxMethodError(E_NOTIMPL, u"A test set builds no performance graph.");
  });
}
