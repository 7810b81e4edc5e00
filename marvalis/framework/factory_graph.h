// The graphs of an entity factory (the defect and test factories): a graph definition of the
// factory's module, made by the connection's graph builder, given its properties in the graph
// type's order, the full-path properties of cycle and by-code fields when asked, the filter when
// one is given, then built.
#pragma once

#include <vector>

#include "kx/comutil.h"
#include "runtime/strings/cbstr.h"

class CRemApiLinkXPtr;
struct IDispatch;

// The graph types and the numbers of the graph properties the factories set.
namespace KxGraph {
constexpr LONG kSummary = 0;     // GRAPH_SUMMARY
constexpr LONG kAge = 1;         // GRAPH_AGE
constexpr LONG kProgress = 2;    // GRAPH_PROGRESS
constexpr LONG kTrend = 3;       // GRAPH_TREND
constexpr LONG kXAxis = 0;       // GRAPH_XAXIS
constexpr LONG kGroupBy = 1;     // GRAPH_GROUP_BY
constexpr LONG kSumOf = 2;       // GRAPH_SUM_OF
constexpr LONG kStartDate = 3;   // GRAPH_START_DATE
constexpr LONG kProjects = 12;   // GRAPH_PROJECTS
}  // namespace KxGraph

// One graph property set in its turn (a number of the graph properties and its value).
struct KxGraphProperty {
  LONG id;
  _variant_t value;
};

namespace Global {

// The graph of the module and type: the properties in order, the full-path properties of the
// x-axis and group-by fields (when showFullPath is VARIANT_TRUE) before the last property, or after
// all of them with fullPathLast; the filter when `filter` holds a filter object (one that holds
// none: E_INVALIDARG with filterRequired, else no filter); then the graph.
// E_POINTER for a null out (null on entry); the first failing step's result.
[[nodiscard]] HRESULT BuildFactoryGraph(const CRemApiLinkXPtr& link, LONG module, LONG graphType,
                                        const std::vector<KxGraphProperty>& properties, bool fullPathLast,
                                        const CBstr& xAxisField, const CBstr& groupByField,
                                        VARIANT_BOOL showFullPath, const VARIANT& filter, bool filterRequired,
                                        IDispatch** graph);

}  // namespace Global
