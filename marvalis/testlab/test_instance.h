// CTSTest (coclass TSTest): the COM class of a test instance, on the simple-key entity level (its
// row in idl/marvalis/testlab_rows.idl; the level's members reach the entity part, the data object
// is a test-instance data object made by the test-instance factory). What it writes itself: the
// members of ITSTest .. ITSTest4, the refresh, the defect links of ILinkable and the coverage
// factory of ICoverable; the alert members reach the data object's alert part
// (KxAlertableEntity). Each member writes its log record under its own name and answers errors
// with error information. An interface it does not answer is asked of its extension objects.
#pragma once

// The skeleton names the extensible data class: its template comes first.
#include "defects/alerts/alertable_entity.h"
#include "framework/extensible_entity_base.h"
#include "testlab/test_instance_data.h"
#include "testlab_rows_classes.h"

class CTSTest : public KxAlertableEntity<CTSTest, KxImplements_TSTest<CTSTest>> {
 public:
  // The entity type code whose extensions the factory loads under the object.
  static constexpr LONG kExtensionsTypeCode = CKxBaseTSTest::kTypeCode;

  CTSTest() { SetLateEntries(&LateEntries()); }
  // The extension objects are aggregated under this object.
  IUnknown* GetOwnerUnknown() override { return GetUnknown(); }

  // ---- ITSTest ----
  HRESULT get_Status(BSTR* pVal) override;
  HRESULT put_Status(BSTR newVal) override;
  // "The run factory is not available yet." (6020 for a virtual instance first).
  HRESULT get_RunFactory(IDispatch** pVal) override;
  // The test of TC_TEST_ID through the link's test factory.
  HRESULT get_Test(IDispatch** pVal) override;
  HRESULT get_HostName(BSTR* pVal) override;
  HRESULT put_HostName(BSTR newVal) override;
  // "[<instance>]<test name>".
  HRESULT get_Name(BSTR* pVal) override;
  HRESULT get_Type(BSTR* pVal) override;
  // TS_STEPS not 0.
  HRESULT get_HasSteps(VARIANT_BOOL* pVal) override;
  HRESULT get_ExecutionParams(BSTR* pVal) override;
  HRESULT put_ExecutionParams(BSTR newVal) override;
  HRESULT get_LastRun(IDispatch** pVal) override;
  HRESULT get_Params(IDispatch** pVal) override;
  HRESULT get_ExecutionSettings(IDispatch** pVal) override;
  // ---- ISupportParameterValues: not available until the instance's parameter values are built ----
  HRESULT get_ParameterValueFactory(IDispatch** pVal) override;
  // The test id as decimal text.
  HRESULT get_TestId(VARIANT* pVal) override;
  // TC_TEST_INSTANCE as a number.
  HRESULT get_Instance(LONG* pVal) override;
  // TS_NAME; S_FALSE when empty.
  HRESULT get_TestName(BSTR* pVal) override;
  // The test set of the instance's test set id through the link's test-set factory.
  HRESULT get_TestSet(IDispatch** pVal) override;
  // ---- ITSTest2 ----
  // TEST_INSTANCE_COVER_COUNT above 0.
  HRESULT get_HasCoverage(VARIANT_BOOL* pVal) override;
  // ---- ITSTest3 ----
  HRESULT GenerateXMLDescription(VARIANT_BOOL ShowDesignSteps, BSTR* pXml) override;
  // The configuration of TC_TEST_CONFIG_ID through the link's test-configuration factory.
  HRESULT get_TestConfiguration(IDispatch** pVal) override;
  HRESULT GenerateTestConfiguration(BSTR ConfigName, LONG* pConfigId) override;
  // ---- ITSTest4 ----
  // TS_SUBJECT as a number when loaded and not empty; the out left as it was otherwise.
  HRESULT get_SubjectId(LONG* pVal) override;
  // ---- IBaseField: the refresh, then the alert cache forgotten ----
  HRESULT Refresh() override;
  // ---- ILinkable ----
  HRESULT get_BugLinkFactory(IDispatch** pVal) override;
  HRESULT get_HasLinkage(VARIANT_BOOL* pVal) override;
  // ---- ICoverable ----
  HRESULT get_CoverageFactory(IDispatch** pVal) override;
  HRESULT CoverRequirementEx(VARIANT Req, BSTR RequirementFilter, VARIANT_BOOL Recursive) override;

 private:
  // Runs body(test-instance data object) through the method boundary under the log name;
  // E_UNEXPECTED before the data object is bound.
  template <class F>
  HRESULT Run(const char* log, F&& body);
  HRESULT GetText(const char* log, const WCHAR* field, BSTR* value);
  HRESULT PutText(const char* log, const WCHAR* field, BSTR value);
  // E_NOTIMPL "<member> is not available yet." through the boundary, the out value null.
  HRESULT NotYet(const char* log, const WCHAR* member, IDispatch** out);
  // The item of `id` (VT_I4) of the link's factory of a class.
  HRESULT ItemOfFactory(KxFactoryClass factoryClass, LONG id, IDispatch** item);
};
