// CTest (coclass Test): the COM class of a planning test, on the simple-key entity level (its row in
// idl/marvalis/testplan_rows.idl; the level's members reach the entity part, the data object is a
// test data object made by the test factory). What it writes itself: the members of ITest, ITest2
// and ITest3, coverage, baselines, test parameters, version control and the repository paths of
// ISupportAssetsInternal; its alert and follow-up members are its data object's alert part
// (KxAlertableEntity). Each member writes its log record under its own name and answers errors
// with error information; a test of the business-process types also hands out the
// business-process faces, made by the maker that the business-process tests install.
#pragma once

// The skeleton names the extensible data class: its template comes first.
#include "framework/extensible_entity_base.h"
#include "defects/alerts/alertable_entity.h"
#include "testplan/plan_test.h"
#include "testplan_rows_classes.h"

class CTest : public KxAlertableEntity<CTest, KxImplements_Test<CTest>> {
 public:
  // The business-process faces (IBusinessProcess .. IBusinessProcess6) of a test whose TS_TYPE is
  // "BUSINESS-PROCESS" or "FLOW" (any case), through the installed maker
  // (business_process_maker.h); E_NOINTERFACE for
  // another type or without a maker; a failed read of TS_TYPE is the answer.
  HRESULT _InternalQueryInterface(REFIID iid, void** object);

  // ---- ITest ----
  HRESULT get_FullPath(BSTR* pVal) override;
  HRESULT get_Type(BSTR* pVal) override;
  HRESULT put_Type(BSTR newVal) override;
  HRESULT get_Name(BSTR* pVal) override;
  HRESULT put_Name(BSTR newVal) override;
  HRESULT get_DesignStepFactory(IDispatch** pVal) override;
  HRESULT get_DesStepsNum(LONG* pVal) override;
  HRESULT CoverRequirement(VARIANT Req, LONG Order, VARIANT_BOOL Recursive, LONG* pOrder) override;
  HRESULT RemoveCoverage(VARIANT Req) override;
  HRESULT GetCoverList(IList** pList) override;
  HRESULT get_ExtendedStorage(IDispatch** pVal) override;
  HRESULT get_ExecStatus(BSTR* pVal) override;
  HRESULT get_HasCoverage(VARIANT_BOOL* pVal) override;
  HRESULT get_LastRun(IDispatch** pVal) override;
  HRESULT get_ExecDate(DATE* pVal) override;
  HRESULT get_TemplateTest(VARIANT_BOOL* pVal) override;
  HRESULT put_TemplateTest(VARIANT_BOOL newVal) override;
  HRESULT get_Params(IDispatch** pVal) override;
  HRESULT get_HasParam(VARIANT_BOOL* pVal) override;
  HRESULT get_VCS(IDispatch** pVal) override;
  HRESULT get_CheckoutPathIfExist(BSTR* pVal) override;
  // ---- ITest2 ----
  HRESULT get_IgnoreDataHiding(VARIANT_BOOL* pVal) override;
  HRESULT put_IgnoreDataHiding(VARIANT_BOOL newVal) override;
  HRESULT get_FullPathEx(VARIANT_BOOL isOrgFullPath, BSTR* pVal) override;
  // ---- ITest3 ----
  HRESULT get_TestCriterionFactory(IDispatch** pVal) override;
  HRESULT get_TestConfigFactory(IDispatch** pVal) override;
  // TS_CONFIGURATIONS_COUNT; a failed read is the answer (not 0 with S_OK).
  HRESULT get_NumOfConfigurations(LONG* pVal) override;
  HRESULT get_HasCriteria(VARIANT_BOOL* pVal) override;
  HRESULT get_QueryBusinessProcessInterface(IDispatch** pVal) override;
  HRESULT get_FolderId(LONG* pVal) override;
  // ---- IBaseField: the test's refresh ----
  HRESULT Refresh() override;
  // ---- ILinkable ----
  HRESULT get_BugLinkFactory(IDispatch** pVal) override;
  HRESULT get_HasLinkage(VARIANT_BOOL* pVal) override;
  // ---- ICoverable ----
  HRESULT get_CoverageFactory(IDispatch** pVal) override;
  HRESULT CoverRequirementEx(VARIANT Req, BSTR RequirementFilter, VARIANT_BOOL Recursive) override;
  // ---- IBaselinedEntity ----
  HRESULT get_Baselines(IList** pVal) override;
  // ---- ISupportTestParameters ----
  HRESULT get_TestParameterFactory(IDispatch** pVal) override;
  HRESULT IsTestParametersSupported(VARIANT_BOOL* pVal) override;
  HRESULT get_IsTestClass(VARIANT_BOOL* pVal) override;
  HRESULT put_IsTestClass(VARIANT_BOOL newVal) override;
  // ---- ISupportDataRelation ----
  // The test's data relation for the resource (made, or rewritten when it has one).
  HRESULT CreateDataRelation(LONG resourceId, VARIANT mapping, IDispatch** pVal) override;
  // The test's own data relation, whatever the owner type: S_FALSE with null when it has none.
  HRESULT GetDataRelation(BSTR OwnerType, IDispatch** pVal) override;
  // A test has no active data relation of its own: E_NOTIMPL.
  HRESULT GetActiveDataRelation(IDispatch** pVal) override;
  // ---- ISupportParameterValues ----
  // A parameter value factory bound to the test: owner type 10, the test's id, key 1 its base
  // test (TS_BASE_TEST_ID), no key 3.
  HRESULT get_ParameterValueFactory(IDispatch** pVal) override;
  // ---- ISupportAssetsInternal ----
  // The test's folder in the repository followed by its id; its folder in the client's cache.
  HRESULT get_ServerRepositoryPath(BSTR* pVal) override;
  HRESULT get_ClientRepositoryPath(BSTR* pVal) override;
  // ---- IBaseFieldEx: the test's attachments (in its check-out folder when checked out) ----
  HRESULT get_Attachments(IDispatch** pVal) override;
  // ---- IVersionedEntity ----
  HRESULT get_VersionNumber(LONG* number) override;
  HRESULT get_IsViewOnly(VARIANT_BOOL* viewOnly) override;
  HRESULT get_VC(IDispatch** vc) override;
  HRESULT get_VersionData(IDispatch** data) override;

 private:
  // Runs body(test data object) through the method boundary under the log name; E_UNEXPECTED
  // before the data object is bound.
  template <class F>
  HRESULT Run(const char* log, F&& body);
  HRESULT GetText(const char* log, const WCHAR* field, BSTR* value);
  HRESULT PutText(const char* log, const WCHAR* field, BSTR value);
  // E_NOTIMPL "<member> is not available yet." through the boundary, the out value null.
  template <class T>
  HRESULT NotYet(const char* log, const WCHAR* member, T* out);
  // Whether the data object stands for a stored version of the test.
  bool IsStoredVersion(CKxBaseTest& data);
  // The business-process object of the test for `iid` (see QueryInterface).
  HRESULT QueryBusinessProcess(REFIID iid, void** object);
};
