// CTSTest: the test instance's members.
#include "testlab/test_instance.h"

#include <cwchar>
#include <string>

#include "connection/factory_getters.h"
#include "connection/server_link.h"
#include "framework_seams.h"
#include "kx/com/combstr.h"
#include "runtime/com/method_boundary.h"
#include "runtime/strings/cbstr.h"
#include "runtime_errors.h"
#include "testlab_rows.h"

namespace {

constexpr WCHAR kTestInstanceVirtualRunsText[] = u"Can not get RunFactory for virtual TSTest.";

}  // namespace

// The cast is made afresh on each call and inside the KxMethod lambda, so a data object that is
// missing or of another class ends in the NotBound error and body is not run. The body may
// therefore use its reference without a null check. Both lambdas capture by reference and must not
// be kept beyond the call.
template <class F>
HRESULT CTSTest::Run(const char* log, F&& body) {
  return KxMethod(this, log, [&]() -> HRESULT {
    auto* data = dynamic_cast<CKxBaseTSTest*>(Data());
    if (!data) return KxImpl().NotBound();
    return body(*data);
  });
}

// The data object is not asked for, so the answer is the same before and after binding. A null out
// is accepted, which CoverRequirementEx relies on because it has no object to return.
HRESULT CTSTest::NotYet(const char* log, const WCHAR* member, IDispatch** out) {
  return KxMethod(this, log, [&]() -> HRESULT {
    if (out) *out = nullptr;
    return KxImpl().NotAvailable(member);
  });
}

HRESULT CTSTest::GetText(const char* log, const WCHAR* field, BSTR* value) {
  return Run(log, [&](CKxBaseTSTest& data) {
    // The pointer is checked after the data object, so an unbound object reports NotBound even
    // when value is null as well.
    if (!value) return E_POINTER;
    return data.GetFieldString(field, value, KxImpl().Item(), Link());
  });
}

HRESULT CTSTest::PutText(const char* log, const WCHAR* field, BSTR value) {
  return Run(log, [&](CKxBaseTSTest& data) {
    // In COM a null BSTR stands for an empty string. It is turned into u"" here, so the field
    // rules receive a text in both cases.
    _variant_t text(value ? static_cast<const WCHAR*>(value) : u"");
    return data.put_Field(field, text, KxImpl().Item(), Link());
  });
}

HRESULT CTSTest::ItemOfFactory(KxFactoryClass factoryClass, LONG id, IDispatch** item) {
  CComPtr<IDispatch> factory;
  HRESULT hr = LinkFactories::GetFactory(factoryClass, Link(), &factory);
  if (FAILED(hr)) return hr;
  CComPtr<IBaseFactory> items;
  // The null test guards against a factory call that succeeds without delivering an object; the
  // QueryInterface would otherwise go through a null pointer.
  if (!factory || FAILED(factory->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&items))))
    return E_NOINTERFACE;
  return items->get_Item(_variant_t(id), item);
}

// ---- ITSTest ----

HRESULT CTSTest::get_Status(BSTR* pVal) { return GetText("get_Status", u"TC_STATUS", pVal); }
// The write goes through CKxBaseTSTest::put_Field. Names beginning with "TS" or "CY" are turned
// away there with S_FALSE, while "TC_STATUS" differs in its second letter and passes.
HRESULT CTSTest::put_Status(BSTR newVal) { return PutText("put_Status", u"TC_STATUS", newVal); }

HRESULT CTSTest::get_RunFactory(IDispatch** pVal) {
  return Run("get_RunFactory", [&](CKxBaseTSTest& data) -> HRESULT {
    // The out value is cleared before either error is chosen. A null pVal is tolerated, since both
    // ways out are errors and nothing has to be stored.
    if (pVal) *pVal = nullptr;
    if (data.IsVirtual()) return data.MakeKxErrorText(KxOLE_VIRTUAL, CBstr(kTestInstanceVirtualRunsText));
    return KxImpl().NotAvailable(u"The run factory");
  });
}

HRESULT CTSTest::get_Test(IDispatch** pVal) {
  return Run("get_Test", [&](CKxBaseTSTest& data) -> HRESULT {
    // The id is read before pVal is checked, so even a call that ends in E_POINTER can leave the
    // test id kept in the data object for later use.
    const LONG test = data.TestId(KxImpl().Item(), Link());
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    return ItemOfFactory(KxFactoryClass::kTest, test, pVal);
  });
}

HRESULT CTSTest::get_HostName(BSTR* pVal) { return GetText("get_HostName", u"TC_HOST_NAME", pVal); }
HRESULT CTSTest::put_HostName(BSTR newVal) { return PutText("put_HostName", u"TC_HOST_NAME", newVal); }
// TSC_NAME is the one name CKxBaseTSTest::get_Field treats specially: it puts the instance number
// in front of the stored text.
HRESULT CTSTest::get_Name(BSTR* pVal) { return GetText("get_Name", u"TSC_NAME", pVal); }
HRESULT CTSTest::get_Type(BSTR* pVal) { return GetText("get_Type", u"TS_TYPE", pVal); }

HRESULT CTSTest::get_HasSteps(VARIANT_BOOL* pVal) {
  return Run("get_HasSteps", [&](CKxBaseTSTest& data) -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = VARIANT_FALSE;
    LONG steps = 0;
    const HRESULT hr = data.GetFieldLong(CBstr(u"TS_STEPS"), &steps, KxImpl().Item(), Link());
    if (FAILED(hr)) return hr;
    *pVal = steps != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    // Other success codes of the field read are not passed on: once the flag is set the caller
    // gets S_OK, whether the flag is true or false.
    return S_OK;
  });
}

HRESULT CTSTest::get_ExecutionParams(BSTR* pVal) { return GetText("get_ExecutionParams", u"TC_EPARAMS", pVal); }
HRESULT CTSTest::put_ExecutionParams(BSTR newVal) { return PutText("put_ExecutionParams", u"TC_EPARAMS", newVal); }

HRESULT CTSTest::get_LastRun(IDispatch** pVal) { return NotYet("get_LastRun", u"The run factory", pVal); }
HRESULT CTSTest::get_Params(IDispatch** pVal) { return NotYet("get_Params", u"The step parameters", pVal); }
HRESULT CTSTest::get_ParameterValueFactory(IDispatch** pVal) {
  return NotYet("get_ParameterValueFactory", u"The parameter value factory of a test instance", pVal);
}
HRESULT CTSTest::get_ExecutionSettings(IDispatch** pVal) {
  return NotYet("get_ExecutionSettings", u"The execution settings of a test instance", pVal);
}

HRESULT CTSTest::get_TestId(VARIANT* pVal) {
  return Run("get_TestId", [&](CKxBaseTSTest& data) -> HRESULT {
    if (!pVal) return E_POINTER;
    // The out VARIANT is taken as uninitialised memory. It is initialised and not cleared, so a
    // value the caller left in it is not released here.
    VariantInit(pVal);
    const LONG test = data.TestId(KxImpl().Item(), Link());
    pVal->vt = VT_BSTR;
    // Test id 57 is returned as the text "57", not as a number. If the allocation fails, the
    // VARIANT is a BSTR with a null pointer and the result is E_OUTOFMEMORY.
    pVal->bstrVal = SysAllocString(CBstr(std::to_string(test).c_str()).GetString());
    return pVal->bstrVal ? S_OK : E_OUTOFMEMORY;
  });
}

HRESULT CTSTest::get_Instance(LONG* pVal) {
  return Run("get_Instance", [&](CKxBaseTSTest& data) -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = 0;
    // The guard lives until the return expression has been evaluated, so the field read happens
    // entirely under the data object's lock.
    CKxBaseField::LockGuard guard(data);
    return data.GetFieldLong(CBstr(u"TC_TEST_INSTANCE"), pVal, KxImpl().Item(), Link());
  });
}

HRESULT CTSTest::get_TestName(BSTR* pVal) { return GetText("get_TestName", u"TS_NAME", pVal); }

HRESULT CTSTest::get_TestSet(IDispatch** pVal) {
  return Run("get_TestSet", [&](CKxBaseTSTest& data) -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    return ItemOfFactory(KxFactoryClass::kTestSet, data.TestSetId(KxImpl().Item(), Link()), pVal);
  });
}

// ---- ITSTest2 ----

HRESULT CTSTest::get_HasCoverage(VARIANT_BOOL* pVal) {
  return Run("get_HasCoverage", [&](CKxBaseTSTest& data) -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = VARIANT_FALSE;
    BSTR text = nullptr;
    const HRESULT hr = data.GetFieldString(CBstr(u"TEST_INSTANCE_COVER_COUNT"), &text, KxImpl().Item(), Link());
    // The wrapper is built before the result is checked, so it holds the text on the failing path
    // too. Later "3" counts as coverage, while "0", a negative number, an empty text or one
    // without leading digits does not.
    const CBstr count(text, false);
    if (FAILED(hr)) return hr;
    *pVal = wcstol(count.GetString(), nullptr, 10) > 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

// ---- ITSTest3 ----

HRESULT CTSTest::GenerateXMLDescription(VARIANT_BOOL ShowDesignSteps, BSTR* pXml) {
  return Run("GenerateXMLDescription",
             [&](CKxBaseTSTest& data) { return data.GenerateXml(ShowDesignSteps, pXml, Link()); });
}

HRESULT CTSTest::get_TestConfiguration(IDispatch** pVal) {
  return Run("get_TestConfiguration", [&](CKxBaseTSTest& data) -> HRESULT {
    const LONG configuration = data.ConfigurationId(KxImpl().Item(), Link());
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    return ItemOfFactory(KxFactoryClass::kTestConfig, configuration, pVal);
  });
}

HRESULT CTSTest::GenerateTestConfiguration(BSTR ConfigName, LONG* pConfigId) {
  return Run("GenerateTestConfiguration", [&](CKxBaseTSTest& data) {
    // A missing name is passed on as an empty text, so GenerateConfiguration does not have to deal
    // with a null pointer.
    return data.GenerateConfiguration(CBstr(ConfigName ? static_cast<const WCHAR*>(ConfigName) : u""), pConfigId,
                                      Link());
  });
}

// ---- ITSTest4 ----

HRESULT CTSTest::get_SubjectId(LONG* pVal) {
  return Run("get_SubjectId", [&](CKxBaseTSTest& data) -> HRESULT {
    if (!pVal) return E_POINTER;
    CKxBaseField::LockGuard guard(data);
    CBstr text;
    // CurrentValue is given neither item nor link, unlike the other field reads here. S_OK is
    // returned even when no number was stored, so a caller that must tell the cases apart has to
    // set *pVal beforehand.
    if (data.Fields().CurrentValue(CBstr(u"TS_SUBJECT"), text) && !text.IsEmpty())
      *pVal = static_cast<LONG>(wcstol(text.GetString(), nullptr, 10));
    return S_OK;
  });
}

// ---- IBaseField ----

HRESULT CTSTest::Refresh() {
  return Run("Refresh", [&](CKxBaseTSTest& data) { return data.Refresh(Link(), true); });
}

// ---- ILinkable ----

HRESULT CTSTest::get_BugLinkFactory(IDispatch** pVal) {
  return Run("get_BugLinkFactory", [&](CKxBaseTSTest& data) { return data.GetBugLinkFactory(pVal, Link()); });
}

HRESULT CTSTest::get_HasLinkage(VARIANT_BOOL* pVal) {
  return Run("get_HasLinkage", [&](CKxBaseTSTest& data) -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = VARIANT_FALSE;
    BSTR text = nullptr;
    const HRESULT hr = data.GetFieldString(CBstr(u"TC_HAS_LINKAGE"), &text, KxImpl().Item(), Link());
    // As with the coverage count, the wrapper takes the text before the check. Only "Y" or "y"
    // gives true; an empty text or any other value gives false.
    const CBstr linkage(text, false);
    if (FAILED(hr)) return hr;
    *pVal = linkage.CompareNoCase(u"Y") == 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

// ---- ICoverable ----

HRESULT CTSTest::get_CoverageFactory(IDispatch** pVal) {
  return Run("get_CoverageFactory",
             [&](CKxBaseTSTest& data) { return data.GetInstanceCoverageFactory(pVal, Link()); });
}

HRESULT CTSTest::CoverRequirementEx(VARIANT, BSTR, VARIANT_BOOL) {
  // The log name is "CoverRequirement", without the "Ex" of the method. There is no object to
  // return, hence the null out.
  return NotYet("CoverRequirement", u"Requirement coverage", nullptr);
}
