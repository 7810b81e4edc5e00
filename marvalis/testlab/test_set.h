// CTestSet (coclass TestSet): the COM class of a test set, on the simple-key entity level (its row
// in idl/marvalis/testlab_rows.idl; the level's members reach the entity part, the data object is
// a test-set data object made by the test-set factory). What it writes itself: the members of
// ITestSet .. ITestSet3, the folder read through Field("CY_FOLDER_ID") and the defect links of
// ILinkable. Each member writes its log record under its own name and answers errors with error
// information. An interface it does not answer is asked of its extension objects (the entity
// form of the extensions of type code 11), which the factory loads and starts when it makes it.
#pragma once

// The skeleton names the extensible data class: its template comes first.
#include "framework/extensible_entity_base.h"
#include "testlab/test_set_data.h"
#include "testlab_rows_classes.h"

class CTestSet : public KxImplements_TestSet<CTestSet> {
 public:
  // The entity type code whose extensions the factory loads under the object.
  static constexpr LONG kExtensionsTypeCode = CKxBaseTestSet::kTypeCode;

  CTestSet() { SetLateEntries(&LateEntries()); }
  // The extension objects are aggregated under this object.
  IUnknown* GetOwnerUnknown() override { return GetUnknown(); }

  // ---- IBaseField: the folder object for CY_FOLDER_ID (VT_DISPATCH), else the framework's ----
  HRESULT get_Field(BSTR FieldName, VARIANT* pVal) override;

  // ---- ITestSet ----
  HRESULT get_Name(BSTR* pVal) override;
  HRESULT put_Name(BSTR newVal) override;
  HRESULT get_Status(BSTR* pVal) override;
  HRESULT put_Status(BSTR newVal) override;
  HRESULT get_TSTestFactory(IDispatch** pVal) override;
  HRESULT get_ConditionFactory(IDispatch** pVal) override;
  HRESULT BuildSummaryGraph(BSTR XAxisField, BSTR GroupByField, BSTR SumOfField, LONG MaxCols, VARIANT Filter,
                            VARIANT_BOOL ForceRefresh, VARIANT_BOOL ShowFullPath, IDispatch** pGraph) override;
  HRESULT BuildProgressGraph(BSTR GroupByField, BSTR SumOfField, LONG MajorSkip, LONG MinorSkip, LONG MaxCols,
                             VARIANT Filter, VARIANT FRDate, VARIANT_BOOL ForceRefresh, VARIANT_BOOL ShowFullPath,
                             IDispatch** pGraph) override;
  HRESULT StartExecution(BSTR ServerName, IDispatch** pScheduler) override;
  // The purge of the executions with their run information.
  HRESULT PurgeExecutions() override;
  HRESULT get_ExecEventNotifyByMailSettings(IDispatch** pVal) override;
  HRESULT get_ExecutionSettings(IDispatch** pVal) override;
  HRESULT get_TestDefaultExecutionSettings(IDispatch** pVal) override;
  HRESULT BuildTrendGraph(BSTR GroupByField, BSTR SumOfField, LONG MaxCols, VARIANT Filter, VARIANT FRDate,
                          VARIANT_BOOL ForceRefresh, VARIANT_BOOL ShowFullPath, IDispatch** pGraph) override;
  // A test set has no performance graph: E_NOTIMPL with a null out (E_POINTER for a null one).
  HRESULT BuildPerfGraph(BSTR GroupByField, BSTR SumOfField, LONG MaxCols, VARIANT Filter, VARIANT FRDate,
                         VARIANT_BOOL ForceRefresh, VARIANT_BOOL ShowFullPath, IDispatch** pGraph) override;
  // The purge, with run information only when DeleteRuns is set.
  HRESULT ResetTestSet(VARIANT_BOOL DeleteRuns) override;
  HRESULT CheckTestInstances(BSTR TestIDs, BSTR* pInfo) override;
  // ---- ITestSet2 ----
  HRESULT BuildProgressGraphEx(BSTR GroupByField, BSTR SumOfField, LONG ByHistory, LONG MajorSkip, LONG MinorSkip,
                               LONG MaxCols, VARIANT Filter, VARIANT FRDate, VARIANT_BOOL ForceRefresh,
                               VARIANT_BOOL ShowFullPath, IDispatch** pGraph) override;
  HRESULT get_TestSetFolder(IDispatch** pVal) override;
  HRESULT put_TestSetFolder(VARIANT newVal) override;
  HRESULT get_ExecutionReportSettings(IDispatch** pVal) override;
  // ---- ITestSet3 ----
  HRESULT get_FolderId(LONG* pVal) override;
  // ---- ILinkable ----
  HRESULT get_BugLinkFactory(IDispatch** pVal) override;
  HRESULT get_HasLinkage(VARIANT_BOOL* pVal) override;

 private:
  // Runs body(test-set data object) through the method boundary under the log name; E_UNEXPECTED
  // before the data object is bound.
  template <class F>
  HRESULT Run(const char* log, F&& body);
  HRESULT GetText(const char* log, const WCHAR* field, BSTR* value);
  // E_NOTIMPL "<member> is not available yet." through the boundary, the out value null.
  HRESULT NotYet(const char* log, const WCHAR* member, IDispatch** out);
  // The graph of the test set through the connection's graph builder: module 2, the properties
  // in order, then the full-path properties when asked, the filter when one is given.
  HRESULT BuildTestSetGraph(CKxBaseTestSet& data, LONG graphType, BSTR xAxisField, BSTR groupByField,
                            BSTR sumOfField, const VARIANT* frDate, const VARIANT& filter, VARIANT_BOOL showFullPath,
                            IDispatch** graph);
};
