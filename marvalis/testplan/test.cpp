/*
 * Answers the COM members of a test by handing them to the data object bound to it. Run is the
 * usual way in: it opens the method boundary, checks that the data is a CKxBaseTest and gives it
 * to the member's body. Simple columns are read and written by field name, while other members
 * call a method of the data class, mostly with the item and the link. Business-process interfaces
 * are answered by a separate object, and only when the test's TS_TYPE field allows it.
 */
#include "testplan/test.h"

#include "connection/project_data.h"
#include "connection/server_link.h"
#include "framework/versioned_entity_support.h"
#include "runtime/com/method_boundary.h"
#include "runtime/ids/versioned_id.h"
#include "testplan/parameter_factories.h"
#include "testplan/business_process_maker.h"
#include "testplan/vcs/test_vcs.h"
#include "testplan_rows.h"

namespace {

// The business-process faces a test of those types hands out.
bool IsBusinessProcessFace(REFIID iid) {
  return iid == KxIidOf<IBusinessProcess>() || iid == KxIidOf<IBusinessProcess2>() ||
         iid == KxIidOf<IBusinessProcess3>() || iid == KxIidOf<IBusinessProcess4>() ||
         iid == KxIidOf<IBusinessProcess5>() || iid == KxIidOf<IBusinessProcess6>();
}

}  // namespace

// The cast gives null both when nothing is bound and when the data is of another class, and either
// case answers NotBound. The bodies therefore get a reference and need no check of their own. The
// log text is the name the boundary is given, which is not always the member's name.
template <class F>
HRESULT CTest::Run(const char* log, F&& body) {
  return KxMethod(this, log, [&]() -> HRESULT {
    auto* data = dynamic_cast<CKxBaseTest*>(Data());
    if (!data) return KxImpl().NotBound();
    return body(*data);
  });
}

template <class T>
HRESULT CTest::NotYet(const char* log, const WCHAR* member, T* out) {
  return KxMethod(this, log, [&]() -> HRESULT {
    if (out) *out = T();
    return KxImpl().NotAvailable(member);
  });
}

HRESULT CTest::GetText(const char* log, const WCHAR* field, BSTR* value) {
  return Run(log, [&](CKxBaseTest& data) {
    if (!value) return E_POINTER;
    return data.GetFieldString(field, value, KxImpl().Item(), Link());
  });
}

HRESULT CTest::PutText(const char* log, const WCHAR* field, BSTR value) {
  return Run(log, [&](CKxBaseTest& data) {
    // A null BSTR counts as an empty string in COM, so it is written as empty text and not as a
    // null value.
    _variant_t text(value ? static_cast<const WCHAR*>(value) : u"");
    return data.put_Field(field, text, KxImpl().Item(), Link());
  });
}

// A test opened at a stored version is known by the class of its extensible id. The lock keeps the
// id in place during the cast, and only the yes or no leaves the function, never the pointer.
bool CTest::IsStoredVersion(CKxBaseTest& data) {
  CKxBaseField::LockGuard guard(data);
  return dynamic_cast<const CVersionedID*>(data.Ids().ExtensibleId()) != nullptr;
}

// ---- the business-process faces ----

HRESULT CTest::_InternalQueryInterface(REFIID iid, void** object) {
  // The class's own interfaces come first. Only an E_NOINTERFACE for one of the listed faces goes
  // on, so a query for any other interface never reads the type field.
  const HRESULT hr = KxImplements_Test<CTest>::_InternalQueryInterface(iid, object);
  if (hr != E_NOINTERFACE || !IsBusinessProcessFace(iid)) return hr;
  return QueryBusinessProcess(iid, object);
}

// Reached from two sides: from QueryInterface, outside Run, and from
// get_QueryBusinessProcessInterface. It therefore checks the pointer and the binding itself, and
// an unbound test answers E_NOINTERFACE here, not NotBound. The out pointer is cleared first, so
// that the refusals below leave it null.
HRESULT CTest::QueryBusinessProcess(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  CKxBaseField* data = Data();
  if (!data) return E_NOINTERFACE;
  BSTR type = nullptr;
  const HRESULT hr = data->GetFieldString(u"TS_TYPE", &type, KxImpl().Item(), Link());
  const CBstr text(type, false);
  if (FAILED(hr)) return hr;
  // Case does not matter: "flow" and "Business-Process" pass, while "MANUAL" or an empty type is
  // refused.
  if (text.CompareNoCase(u"BUSINESS-PROCESS") != 0 && text.CompareNoCase(u"FLOW") != 0) return E_NOINTERFACE;
  // The face is another object, made from this test's link and data_.
  return Global::MakeBusinessProcessObject(Link(), data_, iid, object);
}

// ---- ITest ----

HRESULT CTest::get_FullPath(BSTR* pVal) {
  return Run("get_FullPath", [&](CKxBaseTest& data) { return data.GetFullPath(pVal, KxImpl().Item(), Link()); });
}
HRESULT CTest::get_Type(BSTR* pVal) { return GetText("get_Type", u"TS_TYPE", pVal); }
HRESULT CTest::put_Type(BSTR newVal) { return PutText("put_Type", u"TS_TYPE", newVal); }
HRESULT CTest::get_Name(BSTR* pVal) { return GetText("get_Name", u"TS_NAME", pVal); }
HRESULT CTest::put_Name(BSTR newVal) { return PutText("put_Name", u"TS_NAME", newVal); }

// The design step, criterion and configuration factories all come from GetChildFactory and differ
// only in the class constant.
HRESULT CTest::get_DesignStepFactory(IDispatch** pVal) {
  return Run("get_DesignStepFactory",
             [&](CKxBaseTest& data) { return data.GetChildFactory(KxFactoryClass::kDesignStep, pVal, Link()); });
}

// The number is the TS_STEPS field; the steps themselves are not counted here.
HRESULT CTest::get_DesStepsNum(LONG* pVal) {
  return Run("get_DesStepsNum", [&](CKxBaseTest& data) {
    if (!pVal) return E_POINTER;
    return data.GetFieldLong(CBstr(u"TS_STEPS"), pVal, KxImpl().Item(), Link());
  });
}

HRESULT CTest::CoverRequirement(VARIANT, LONG, VARIANT_BOOL, LONG*) {
  return NotYet<LONG>("CoverRequirement", u"Requirement coverage", nullptr);
}

HRESULT CTest::RemoveCoverage(VARIANT Req) {
  return Run("RemoveCoverage", [&](CKxBaseTest& data) { return data.RemoveCoverage(Req, Link()); });
}

HRESULT CTest::GetCoverList(IList** pList) {
  return Run("GetCoverList", [&](CKxBaseTest& data) { return data.GetCoverList(pList, Link()); });
}

HRESULT CTest::get_ExtendedStorage(IDispatch** pVal) {
  return Run("get_ExtendedStorage",
             [&](CKxBaseTest& data) { return data.GetExtendedStorage(pVal, KxImpl().Item(), Link()); });
}

HRESULT CTest::get_ExecStatus(BSTR* pVal) { return GetText("get_ExecStatus", u"TS_EXEC_STATUS", pVal); }

HRESULT CTest::get_HasCoverage(VARIANT_BOOL* pVal) {
  return Run("get_HasCoverage", [&](CKxBaseTest& data) { return data.GetHasCoverage(pVal, KxImpl().Item(), Link()); });
}

HRESULT CTest::get_LastRun(IDispatch** pVal) {
  return Run("get_LastRun", [&](CKxBaseTest& data) { return data.GetLastRun(pVal, Link()); });
}

HRESULT CTest::get_ExecDate(DATE* pVal) {
  return Run("get_ExecDate", [&](CKxBaseTest& data) { return data.GetExecDate(pVal, KxImpl().Item(), Link()); });
}

HRESULT CTest::get_TemplateTest(VARIANT_BOOL* pVal) {
  return Run("get_TemplateTest", [&](CKxBaseTest& data) {
    if (!pVal) return E_POINTER;
    return data.GetFieldBool(CBstr(u"TS_TEMPLATE"), pVal, KxImpl().Item(), Link());
  });
}

// The getter reads TS_TEMPLATE directly, but the write goes through the data class's
// PutTemplateTest. Writing the field from here, as PutText does for the name, would bypass that
// method.
HRESULT CTest::put_TemplateTest(VARIANT_BOOL newVal) {
  return Run("put_TemplateTest",
             [&](CKxBaseTest& data) { return data.PutTemplateTest(newVal, KxImpl().Item(), Link()); });
}

HRESULT CTest::get_Params(IDispatch** pVal) {
  return Run("get_Params", [&](CKxBaseTest& data) { return data.GetParams(pVal, KxImpl().Item(), Link()); });
}

HRESULT CTest::get_HasParam(VARIANT_BOOL* pVal) {
  return Run("get_HasParam", [&](CKxBaseTest& data) { return data.GetHasParam(pVal, KxImpl().Item(), Link()); });
}

HRESULT CTest::get_VCS(IDispatch** pVal) {
  // The log name is "get_Vcs", also for calls that come in through get_VC.
  return Run("get_Vcs", [&](CKxBaseTest& data) { return Global::GetTestVcs(data, KxImpl().Item(), Link(), pVal); });
}

HRESULT CTest::get_CheckoutPathIfExist(BSTR* pVal) {
  return Run("get_CheckoutPathIfExist",
             [&](CKxBaseTest& data) { return data.GetCheckoutPathIfExist(pVal, KxImpl().Item(), Link()); });
}

// ---- ITest2 ----

HRESULT CTest::get_IgnoreDataHiding(VARIANT_BOOL* pVal) {
  return Run("get_IgnoreDataHiding", [&](CKxBaseTest& data) { return data.GetIgnoreDataHiding(pVal, Link()); });
}

HRESULT CTest::put_IgnoreDataHiding(VARIANT_BOOL newVal) {
  return Run("put_IgnoreDataHiding", [&](CKxBaseTest& data) { return data.PutIgnoreDataHiding(newVal, Link()); });
}

HRESULT CTest::get_FullPathEx(VARIANT_BOOL isOrgFullPath, BSTR* pVal) {
  return Run("get_FullPathEx",
             [&](CKxBaseTest& data) { return data.GetFullPathEx(isOrgFullPath, pVal, KxImpl().Item(), Link()); });
}

// ---- ITest3 ----

HRESULT CTest::get_TestCriterionFactory(IDispatch** pVal) {
  return Run("get_TestCriterionFactory",
             [&](CKxBaseTest& data) { return data.GetChildFactory(KxFactoryClass::kTestCriterion, pVal, Link()); });
}

HRESULT CTest::get_TestConfigFactory(IDispatch** pVal) {
  return Run("get_TestConfigFactory",
             [&](CKxBaseTest& data) { return data.GetChildFactory(KxFactoryClass::kTestConfig, pVal, Link()); });
}

HRESULT CTest::get_NumOfConfigurations(LONG* pVal) {
  return Run("get_NumOfConfigurations", [&](CKxBaseTest& data) {
    if (!pVal) return E_POINTER;
    *pVal = 0;
    // The count is already 0 at this point, so a read that fails without writing leaves the caller
    // a defined value.
    return data.GetFieldLong(CBstr(u"TS_CONFIGURATIONS_COUNT"), pVal, KxImpl().Item(), Link());
  });
}

HRESULT CTest::get_HasCriteria(VARIANT_BOOL* pVal) {
  return Run("get_HasCriteria", [&](CKxBaseTest& data) {
    if (!pVal) return E_POINTER;
    return data.GetFieldBool(CBstr(u"TS_HAS_CRITERIA"), pVal, KxImpl().Item(), Link());
  });
}

HRESULT CTest::get_QueryBusinessProcessInterface(IDispatch** pVal) {
  return Run("get_QueryBusinessProcessInterface", [&](CKxBaseTest& data) {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    // Held from the reading of the type until the face is made, so both steps see the test under
    // one lock.
    CKxBaseField::LockGuard guard(data);
    // The cast is right only because IBusinessProcess5 can be used as an IDispatch; another
    // interface id here must keep that true. A test of another type answers E_NOINTERFACE with a
    // null pointer.
    return QueryBusinessProcess(KxIidOf<IBusinessProcess5>(), reinterpret_cast<void**>(pVal));
  });
}

HRESULT CTest::get_FolderId(LONG* pVal) {
  return Run("get_FolderId", [&](CKxBaseTest& data) { return data.GetFolderId(pVal, KxImpl().Item(), Link()); });
}

HRESULT CTest::Refresh() {
  // Logged as "RefreshEx", after the data method that does the work.
  return Run("RefreshEx", [&](CKxBaseTest& data) { return data.RefreshEx(Link()); });
}

// ---- ILinkable ----

HRESULT CTest::get_BugLinkFactory(IDispatch** pVal) {
  return Run("get_BugLinkFactory", [&](CKxBaseTest& data) { return data.GetBugLinkFactory(pVal, Link()); });
}

// Reads the flag field, so no link factory has to be made for the answer.
HRESULT CTest::get_HasLinkage(VARIANT_BOOL* pVal) {
  return Run("get_HasLinkage", [&](CKxBaseTest& data) {
    if (!pVal) return E_POINTER;
    return data.GetFieldBool(CBstr(u"TS_HAS_LINKAGE"), pVal, KxImpl().Item(), Link());
  });
}

// ---- ICoverable ----

HRESULT CTest::get_CoverageFactory(IDispatch** pVal) {
  return Run("get_CoverageFactory", [&](CKxBaseTest& data) { return data.GetCoverageFactoryOfTest(pVal, Link()); });
}

HRESULT CTest::CoverRequirementEx(VARIANT, BSTR, VARIANT_BOOL) {
  return NotYet<LONG>("CoverRequirement", u"Requirement coverage", nullptr);
}

// ---- IBaselinedEntity ----

HRESULT CTest::get_Baselines(IList** pVal) {
  return Run("get_Baselines", [&](CKxBaseTest& data) { return data.GetBaselines(pVal, Link()); });
}

// ---- ISupportTestParameters ----

HRESULT CTest::get_TestParameterFactory(IDispatch** pVal) {
  return Run("get_TestParameterFactory", [&](CKxBaseTest& data) -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    // The test parameters' factory has no class of the link: made as its row is.
    CComPtr<CTestParameterFactory> made;
    // Both smart pointers release their references on return, on the failure path too, so what the
    // caller receives rests on the reference put into pVal.
    const HRESULT hr = KxCreate<CTestParameterFactory>(&made);
    if (FAILED(hr)) return hr;
    CComPtr<IDispatch> factory;
    made->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&factory));
    // The new factory was made without the test or the link; this call brings them together and
    // fills pVal.
    return data.BindChildFactory(factory, pVal, Link());
  });
}

// ---- ISupportParameterValues ----

HRESULT CTest::get_ParameterValueFactory(IDispatch** pVal) {
  return Run("get_ParameterValueFactory",
             [&](CKxBaseTest& data) { return data.GetParameterValueFactory(pVal, Link()); });
}

HRESULT CTest::IsTestParametersSupported(VARIANT_BOOL* pVal) {
  // Uses KxMethod and not Run because the answer needs no data: an unbound test says yes too.
  return KxMethod(this, "IsTestParametersSupported", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = VARIANT_TRUE;
    return S_OK;
  });
}

HRESULT CTest::get_IsTestClass(VARIANT_BOOL* pVal) {
  if (pVal) *pVal = VARIANT_FALSE;
  return E_NOTIMPL;
}

HRESULT CTest::put_IsTestClass(VARIANT_BOOL) { return E_NOTIMPL; }

// ---- ISupportDataRelation ----

HRESULT CTest::CreateDataRelation(LONG resourceId, VARIANT mapping, IDispatch** pVal) {
  return Run("CreateDataRelation",
             [&](CKxBaseTest& data) { return data.CreateDataRelation(resourceId, mapping, pVal, Link()); });
}

HRESULT CTest::GetDataRelation(BSTR, IDispatch** pVal) {
  // The text argument plays no part; the relation is looked up from the test alone.
  return Run("GetDataRelation", [&](CKxBaseTest& data) { return data.GetDataRelation(pVal, Link()); });
}

HRESULT CTest::GetActiveDataRelation(IDispatch** pVal) {
  if (pVal) *pVal = nullptr;
  return E_NOTIMPL;
}

// ---- ISupportAssetsInternal ----

HRESULT CTest::get_ServerRepositoryPath(BSTR* pVal) {
  return Run("get_ServerRepositoryPath",
             [&](CKxBaseTest& data) { return data.GetServerRepositoryPath(pVal, KxImpl().Item(), Link()); });
}

HRESULT CTest::get_ClientRepositoryPath(BSTR* pVal) {
  return Run("get_ClientRepositoryPath",
             [&](CKxBaseTest& data) { return data.GetClientRepositoryPath(pVal, KxImpl().Item(), Link()); });
}

// ---- IBaseFieldEx ----

HRESULT CTest::get_Attachments(IDispatch** pVal) {
  return Run("get_Attachments",
             [&](CKxBaseTest& data) { return data.GetTestAttachments(pVal, KxImpl().Item(), Link()); });
}

// ---- IVersionedEntity ----

HRESULT CTest::get_VersionNumber(LONG* number) {
  return Run("get_VersionNumber", [&](CKxBaseTest& data) -> HRESULT {
    if (!number) return E_POINTER;
    *number = -1;
    {
      // The inner block ends the lock before the version read below, which works over the link.
      CKxBaseField::LockGuard guard(data);
      if (const auto* version = dynamic_cast<const CVersionedID*>(data.Ids().ExtensibleId())) {
        *number = version->GetVersion();
        return S_OK;
      }
    }
    const ProjectDataRef& project = data.ProjectData();
    // The null test has to come first, since the settings are reached through the project data.
    if (project.IsNull() || !project->Settings().VCS()) return S_OK;
    LONG read = -1;
    // Read into a local, so that a failed read cannot disturb the -1 already set. The failure
    // itself is not passed on.
    if (SUCCEEDED(data.GetVersionNumber(&read, Link()))) *number = read;
    return S_OK;
  });
}

HRESULT CTest::get_IsViewOnly(VARIANT_BOOL* viewOnly) {
  return Run("get_IsViewOnly", [&](CKxBaseTest& data) -> HRESULT {
    if (!viewOnly) return E_POINTER;
    *viewOnly = IsStoredVersion(data) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

HRESULT CTest::get_VC(IDispatch** vc) { return get_VCS(vc); }

HRESULT CTest::get_VersionData(IDispatch** data) {
  // The body needs data_ and not the reference, but Run still makes sure that a test is bound. The
  // "TS" text matches the start of the test's field names, such as TS_NAME.
  return Run("get_VersionData", [&](CKxBaseTest&) {
    return CVersionedEntitySupport::get_VersionData(data_, CBstr(u"TS"), data, Link());
  });
}
