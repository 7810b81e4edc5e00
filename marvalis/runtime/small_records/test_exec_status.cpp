/*
 * Holds one test's execution status: Fill stores the values, and the getters hand out copies. The
 * two numbers are converted and stored without the lock, so Fill has to finish before another
 * thread can see the object. The three texts are written and copied under the critical section.
 */
#include "runtime/small_records/test_exec_status.h"

#include "kx/com/combstr.h"
#include "kx/com/comvariant.h"
#include "runtime/com/method_boundary.h"

namespace {

// The text's value as a 32-bit number, -1 when it does not convert.
LONG NumberOrMinusOne(const WCHAR* text) {
  // A null text is converted as an empty one, so a missing number takes the same failure path as a
  // malformed one.
  CComVariant value(text ? text : u"");
  if (FAILED(value.ChangeType(VT_I4))) return -1;
  return value.lVal;
}

bool HasText(const WCHAR* text) { return text && *text; }

}  // namespace

CTestExecStatus::CTestExecStatus() { InitializeCriticalSection(&section_); }

CTestExecStatus::~CTestExecStatus() { DeleteCriticalSection(&section_); }

void CTestExecStatus::Fill(const WCHAR* testId, const WCHAR* message, const WCHAR* status, const WCHAR* tstestId,
                           const WCHAR* testInstance) {
  // Only these two ids are required. A missing message or status is stored empty, and a missing
  // testInstance becomes -1.
  if (!HasText(testId) || !HasText(tstestId)) return;
  testId_ = NumberOrMinusOne(testId);
  testInstance_ = NumberOrMinusOne(testInstance);
  KxSectionLock hold(section_);
  status_ = status ? status : u"";
  message_ = message ? message : u"";
  tstestId_ = tstestId;
}

HRESULT CTestExecStatus::get_TestId(LONG* pVal) {
  return KxMethod(this, "get_TestId", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = testId_;
    return S_OK;
  });
}

HRESULT CTestExecStatus::get_Message(BSTR* pVal) {
  return KxMethod(this, "get_Message", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    // The lock covers the copying, so the caller gets one complete text even if a Fill replaces it
    // meanwhile.
    KxSectionLock hold(section_);
    *pVal = message_.AllocSysString();
    return S_OK;
  });
}

HRESULT CTestExecStatus::get_Status(BSTR* pVal) {
  return KxMethod(this, "get_Status", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    KxSectionLock hold(section_);
    *pVal = status_.AllocSysString();
    return S_OK;
  });
}

HRESULT CTestExecStatus::get_TSTestId(VARIANT* pVal) {
  return KxMethod(this, "get_TSTestId", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    // The out parameter may arrive uninitialized, so it is initialized rather than cleared; a
    // value it held before is not freed.
    VariantInit(pVal);
    KxSectionLock hold(section_);
    pVal->bstrVal = tstestId_.AllocSysString();
    pVal->vt = VT_BSTR;
    return S_OK;
  });
}

HRESULT CTestExecStatus::get_TestInstance(LONG* pVal) {
  return KxMethod(this, "get_TestInstance", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = testInstance_;
    return S_OK;
  });
}
