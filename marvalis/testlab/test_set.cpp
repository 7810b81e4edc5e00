// CTestSet: the test set's members but its graphs (test_set_graphs.cpp).
#include "testlab/test_set.h"

#include "connection/server_link.h"
#include "runtime/com/method_boundary.h"
#include "runtime/strings/cbstr.h"
#include "testlab/test_instance_factory.h"
#include "testlab_rows.h"

// Looks up and casts the data object anew on each call, so a data object of another class ends
// like a missing one, with NotBound. A body gets a reference and needs no null check of its own
// for it.
template <class F>
HRESULT CTestSet::Run(const char* log, F&& body) {
  return KxMethod(this, log, [&]() -> HRESULT {
    auto* data = dynamic_cast<CKxBaseTestSet*>(Data());
    if (!data) return KxImpl().NotBound();
    return body(*data);
  });
}

// Does not go through Run, so a test set without a data object gets the same not-available answer
// as a bound one.
HRESULT CTestSet::NotYet(const char* log, const WCHAR* member, IDispatch** out) {
  return KxMethod(this, log, [&]() -> HRESULT {
    // The out value is cleared before the error is made, so a caller that ignores the result finds
    // null; a null out pointer is tolerated.
    if (out) *out = nullptr;
    return KxImpl().NotAvailable(member);
  });
}

// The binding check in Run comes before the pointer check: without a data object the answer is
// NotBound even when value is null.
HRESULT CTestSet::GetText(const char* log, const WCHAR* field, BSTR* value) {
  return Run(log, [&](CKxBaseTestSet& data) {
    if (!value) return E_POINTER;
    return data.GetFieldString(field, value, KxImpl().Item(), Link());
  });
}

HRESULT CTestSet::get_Field(BSTR FieldName, VARIANT* pVal) {
  // The comparison ignores case, so "cy_folder_id" also takes the folder branch; a null name is
  // left to the framework.
  if (!FieldName || lstrcmpiW(FieldName, u"CY_FOLDER_ID") != 0)
    return KxImplements_TestSet<CTestSet>::get_Field(FieldName, pVal);
  return Run("get_Field", [&](CKxBaseTestSet& data) -> HRESULT {
    if (!pVal) return E_POINTER;
    // Treats pVal as a pure out value: earlier contents are overwritten, not released. Done before
    // GetFolder, so a failure there leaves VT_EMPTY.
    VariantInit(pVal);
    IDispatch* folder = nullptr;
    const HRESULT hr = data.GetFolder(&folder, KxImpl().Item(), Link());
    if (FAILED(hr)) return hr;
    // The type is set only after success, and the pointer is stored without an AddRef because the
    // reference held in folder passes to the caller.
    pVal->vt = VT_DISPATCH;
    pVal->pdispVal = folder;
    return S_OK;
  });
}

// ---- ITestSet ----

HRESULT CTestSet::get_Name(BSTR* pVal) { return GetText("get_Name", u"CY_CYCLE", pVal); }

HRESULT CTestSet::put_Name(BSTR newVal) {
  return Run("put_Name", [&](CKxBaseTestSet& data) {
    // A null BSTR is written as empty text, the same rule put_Status follows.
    _variant_t text(newVal ? static_cast<const WCHAR*>(newVal) : u"");
    return data.put_Field(u"CY_CYCLE", text, KxImpl().Item(), Link());
  });
}

HRESULT CTestSet::get_Status(BSTR* pVal) { return GetText("get_Status", u"CY_STATUS", pVal); }

HRESULT CTestSet::put_Status(BSTR newVal) {
  return Run("put_Status", [&](CKxBaseTestSet& data) {
    return data.PutFieldString(CBstr(u"CY_STATUS"), CBstr(newVal ? static_cast<const WCHAR*>(newVal) : u""),
                               KxImpl().Item(), Link());
  });
}

// Creates the factory, gives it its type code and table, then binds it to this test set. The local
// pointer owns it throughout, so an early return releases it and leaves *pVal null.
HRESULT CTestSet::get_TSTestFactory(IDispatch** pVal) {
  return Run("get_TSTestFactory", [&](CKxBaseTestSet& data) -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    // The test instances of this test set: a new factory bound to its key.
    CComPtr<CTSTestFactory> made;
    HRESULT hr = KxCreate<CTSTestFactory>(&made);
    if (FAILED(hr)) return hr;
    hr = made->Init(CKxBaseTSTest::kTypeCode, CKxBaseTSTest::kTable);
    if (FAILED(hr)) return hr;
    _variant_t key;
    bool isVirtual = false;
    {
      // The key and the new flag are read under one lock so that they describe the same state. The
      // block ends before BindToTestSet, so the data object's lock taken here is not held while
      // the factory initialises.
      CKxBaseField::LockGuard guard(data);
      key = _variant_t(data.GetObjectKey().GetString());
      isVirtual = data.IsVirtual();
    }
    hr = made->BindToTestSet(key, isVirtual, Link());
    if (FAILED(hr)) return hr;
    // QueryInterface adds the caller's reference; the one in made is dropped on return.
    return made->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(pVal));
  });
}

HRESULT CTestSet::get_ConditionFactory(IDispatch** pVal) {
  return NotYet("get_ConditionFactory", u"The condition factory of a test set", pVal);
}

HRESULT CTestSet::StartExecution(BSTR, IDispatch** pScheduler) {
  return NotYet("StartExecution", u"Starting an execution", pScheduler);
}

HRESULT CTestSet::PurgeExecutions() {
  // The same call as ResetTestSet with a true DeleteRuns.
  return Run("PurgeExecutions", [&](CKxBaseTestSet& data) { return data.PurgeExecutions(true, Link()); });
}

HRESULT CTestSet::get_ExecEventNotifyByMailSettings(IDispatch** pVal) {
  return NotYet("get_ExecEventNotifyByMailSettings", u"The execution mail settings of a test set", pVal);
}

HRESULT CTestSet::get_ExecutionSettings(IDispatch** pVal) {
  return NotYet("get_ExecutionSettings", u"The execution settings of a test set", pVal);
}

HRESULT CTestSet::get_TestDefaultExecutionSettings(IDispatch** pVal) {
  return NotYet("get_TestDefaultExecutionSettings", u"The default execution settings of a test set's tests", pVal);
}

HRESULT CTestSet::ResetTestSet(VARIANT_BOOL DeleteRuns) {
  return Run("ResetTestSet",
             [&](CKxBaseTestSet& data) { return data.PurgeExecutions(DeleteRuns != VARIANT_FALSE, Link()); });
}

HRESULT CTestSet::CheckTestInstances(BSTR TestIDs, BSTR* pInfo) {
  return Run("CheckTestInstances", [&](CKxBaseTestSet& data) {
    return data.CheckTestInstances(CBstr(TestIDs ? static_cast<const WCHAR*>(TestIDs) : u""), pInfo, Link());
  });
}

// ---- ITestSet2 ----

HRESULT CTestSet::get_TestSetFolder(IDispatch** pVal) {
  // Uses the same GetFolder call as get_Field for CY_FOLDER_ID, so a change to folder lookup
  // reaches both.
  return Run("get_TestSetFolder", [&](CKxBaseTestSet& data) { return data.GetFolder(pVal, KxImpl().Item(), Link()); });
}

HRESULT CTestSet::put_TestSetFolder(VARIANT newVal) {
  return Run("put_TestSetFolder",
             [&](CKxBaseTestSet& data) { return data.PutFolder(newVal, KxImpl().Item(), Link()); });
}

HRESULT CTestSet::get_ExecutionReportSettings(IDispatch** pVal) {
  return NotYet("get_ExecutionReportSettings", u"The execution report settings of a test set", pVal);
}

// ---- ITestSet3 ----

HRESULT CTestSet::get_FolderId(LONG* pVal) {
  return Run("get_FolderId", [&](CKxBaseTestSet& data) { return data.GetFolderId(pVal, KxImpl().Item(), Link()); });
}

// ---- ILinkable ----

HRESULT CTestSet::get_BugLinkFactory(IDispatch** pVal) {
  return Run("get_BugLinkFactory", [&](CKxBaseTestSet& data) { return data.GetBugLinkFactory(pVal, Link()); });
}

HRESULT CTestSet::get_HasLinkage(VARIANT_BOOL* pVal) {
  return Run("get_HasLinkage", [&](CKxBaseTestSet& data) {
    if (!pVal) return E_POINTER;
    // The answer comes from the CY_HAS_LINKAGE field, without making the link factory that
    // get_BugLinkFactory returns.
    return data.GetFieldBool(CBstr(u"CY_HAS_LINKAGE"), pVal, KxImpl().Item(), Link());
  });
}
