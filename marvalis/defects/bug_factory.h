// CBugFactory (coclass BugFactory): the defect factory, on the Ex level (its row in
// idl/marvalis/defects_rows.idl, its table and type code from its row of the factory classes).
// It makes CBug objects over CKxBaseBug data objects, lists defects with "GetBugValue" (asking for
// the two linkage flags and the related data), deletes them with "DeleteBug" and tells the change
// sets of a deleted defect, adds a defect either as a new object or at once on the server
// ("PostBug"), finds defects similar to a text and builds the defect graphs through the graph
// builder of the connection.
#pragma once

#include <vector>

#include "defects/bug.h"
#include "framework/factory_graph.h"
#include "kx/comutil.h"

class CBugFactory : public KxImplements_BugFactory<CBugFactory> {
 public:
  // ---- IBaseFactory ----
  // Null: a new defect offered to OnAddingItem (posted later); a text or any other value: a
  // defect created at once with the text as its summary (no item for another value), whose id
  // the reply gives (1421 for none).
  HRESULT AddItem(VARIANT itemData, IDispatch** item) override;

  // ---- IBugFactory ----
  HRESULT FindSimilarBugs(BSTR pattern, VARIANT ratio, IList** similarBugs) override;
  HRESULT BuildSummaryGraph(BSTR xAxisField, BSTR groupByField, BSTR sumOfField, LONG maxCols, VARIANT filter,
                            VARIANT_BOOL forceRefresh, VARIANT_BOOL showFullPath, IDispatch** graph) override;
  HRESULT BuildAgeGraph(BSTR groupByField, BSTR sumOfField, LONG maxAge, LONG maxCols, VARIANT filter,
                        VARIANT_BOOL forceRefresh, VARIANT_BOOL showFullPath, IDispatch** graph) override;
  HRESULT BuildProgressGraph(BSTR groupByField, BSTR sumOfField, LONG byHistory, LONG majorSkip, LONG minorSkip,
                             LONG maxCols, VARIANT filter, VARIANT frDate, VARIANT_BOOL forceRefresh,
                             VARIANT_BOOL showFullPath, IDispatch** graph) override;
  HRESULT BuildTrendGraph(BSTR groupByField, BSTR sumOfField, LONG maxCols, VARIANT filter, VARIANT frDate,
                          VARIANT_BOOL forceRefresh, VARIANT_BOOL showFullPath, IDispatch** graph) override;
  // Defects have no performance graph: E_NOTIMPL with a null out (E_POINTER for a null one).
  HRESULT BuildPerfGraph(BSTR groupByField, BSTR sumOfField, LONG maxCols, VARIANT filter, VARIANT frDate,
                         VARIANT_BOOL forceRefresh, VARIANT_BOOL showFullPath, IDispatch** graph) override;
  // ---- IBugFactory2 ----
  HRESULT BuildMultiProjectSummaryGraph(BSTR xAxisField, BSTR groupByField, BSTR sumOfField, BSTR selectedProjects,
                                        LONG maxCols, VARIANT filter, VARIANT_BOOL forceRefresh,
                                        VARIANT_BOOL showFullPath, IDispatch** graph) override;
  HRESULT BuildMultiProjectAgeGraph(BSTR groupByField, BSTR sumOfField, BSTR selectedProjects, LONG maxAge,
                                    LONG maxCols, VARIANT filter, VARIANT_BOOL forceRefresh,
                                    VARIANT_BOOL showFullPath, IDispatch** graph) override;
  HRESULT BuildMultiProjectProgressGraph(BSTR groupByField, BSTR sumOfField, BSTR selectedProjects, LONG byHistory,
                                         LONG majorSkip, LONG minorSkip, LONG maxCols, VARIANT filter,
                                         VARIANT frDate, VARIANT_BOOL forceRefresh, VARIANT_BOOL showFullPath,
                                         IDispatch** graph) override;
  HRESULT BuildMultiProjectTrendGraph(BSTR groupByField, BSTR sumOfField, BSTR selectedProjects, LONG maxCols,
                                      VARIANT filter, VARIANT frDate, VARIANT_BOOL forceRefresh,
                                      VARIANT_BOOL showFullPath, IDispatch** graph) override;

  // ---- the factory services the defect factory answers ----
  HRESULT get_Item(const VARIANT& id, IDispatch** item) override;
  HRESULT CreateItemData(RefPtr<CKxBaseField>& entity) override;
  // The framework's field sets, then ALERT_DATA fetched with every row, which the defects' alert
  // parts read (framework/alert_data_field.h).
  HRESULT FillKxFields() override;
  // The filter request, then HAS_LINKAGE, HAS_OTHERS_LINKAGE and INCLUDE_RELATED_DATA (empty),
  // sent with "GetBugValue"; the reply read by the generic parser.
  HRESULT FetchList(CFactoryFetchContext& context) override;
  // {IDS} sent with "DeleteBug"; the reply kept in `record`, its IDS the deleted ids.
  HRESULT DeleteItems(const CBstr& ids, CBstr& deletedIds, CBstr& record) override;
  // Each DATA record of the reply ({ID, CHLINKS}) tells the change sets it names (type code 15,
  // event 2, "[BUG]<id>") that the defect is gone. The server has deleted already: a change set's
  // refusal is written to the log record and S_OK answered.
  HRESULT AfterDeleteItems(const CBstr& ids, const CBstr& deletedIds, const CBstr& record) override;

 private:
  // One graph property set in its turn.
  typedef KxGraphProperty GraphProperty;
  // The graph of the type through the connection's graph builder: the properties in order, the
  // full-path properties of the x-axis and group-by fields (when showFullPath is VARIANT_TRUE)
  // before or after the project list (last in `properties`, as the type wants), the filter when
  // `filter` holds one, then the graph. The first failing step's result.
  HRESULT BuildGraph(LONG graphType, const std::vector<GraphProperty>& properties, bool fullPathLast,
                     const CBstr& xAxisField, const CBstr& groupByField, VARIANT_BOOL showFullPath,
                     const VARIANT& filter, IDispatch** graph);
  // AddItem's step for item data other than null: the defect created on the server.
  HRESULT CreateOnServer(const VARIANT& itemData, IDispatch** item);
};
