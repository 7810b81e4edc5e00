/*
 * Puts one lock around each operation on the parameter collection and converts between the
 * interface's raw strings and the parser's text. The plain accessors pass straight through Locked,
 * so argument checks and result codes are those of the collection. Parse and Evaluate belong
 * together: Parse settles the items and the markers, and Evaluate then uses both.
 */
#include "testplan/params/param_engine_impl.h"

#include <new>

#include "kx/bstr.h"

namespace {

// A std::u16string must not be built from a null pointer, so null becomes the empty text here.
std::u16string ParamEngineText(const WCHAR* text) { return text ? std::u16string(text) : std::u16string(); }

}  // namespace

HRESULT CTestPlanParamEngine::Initialize(LONG ownerType, LONG stripOwnerPrefix, LONG maxLength,
                                         const WCHAR* openingMarker, const WCHAR* closingMarker,
                                         const WCHAR* separator, const WCHAR* defaultType) {
  CParamCollection::Guard guard(collection_.Lock());
  collection_.Initialize(ownerType, stripOwnerPrefix != 0, maxLength, ParamEngineText(openingMarker),
                         ParamEngineText(closingMarker), ParamEngineText(separator), ParamEngineText(defaultType));
  return S_OK;
}

HRESULT CTestPlanParamEngine::Count(LONG* count) {
  if (!count) return E_POINTER;
  CParamCollection::Guard guard(collection_.Lock());
  *count = collection_.Count();
  return S_OK;
}

HRESULT CTestPlanParamEngine::GetParamValue(const VARIANT& param, BSTR* value) {
  // The value pointer is not tested here; the collection returns E_POINTER for null, and the lock
  // is released on that path too.
  return Locked([&](CParamCollection& values) { return values.GetParamValue(param, value); });
}

HRESULT CTestPlanParamEngine::PutParamValue(const VARIANT& param, BSTR value) {
  return Locked([&](CParamCollection& values) { return values.PutParamValue(param, value); });
}

HRESULT CTestPlanParamEngine::ClearParam(const VARIANT& param) {
  return Locked([&](CParamCollection& values) { return values.ClearParam(param); });
}

HRESULT CTestPlanParamEngine::Type(const VARIANT& param, LONG* type) {
  return Locked([&](CParamCollection& values) { return values.Type(param, type); });
}

HRESULT CTestPlanParamEngine::GetParamType(const VARIANT& param, BSTR* type) {
  return Locked([&](CParamCollection& values) { return values.GetParamType(param, type); });
}

HRESULT CTestPlanParamEngine::PutParamType(const VARIANT& param, BSTR type) {
  return Locked([&](CParamCollection& values) { return values.PutParamType(param, type); });
}

HRESULT CTestPlanParamEngine::ParamExist(BSTR name, VARIANT_BOOL* exists) {
  return Locked([&](CParamCollection& values) { return values.ParamExist(name, exists); });
}

HRESULT CTestPlanParamEngine::ParamName(LONG position, BSTR* name) {
  return Locked([&](CParamCollection& values) { return values.ParamName(position, name); });
}

HRESULT CTestPlanParamEngine::BaseValue(const VARIANT& param, VARIANT_BOOL* hasBase, BSTR* value) {
  return Locked([&](CParamCollection& values) { return values.BaseValue(param, hasBase, value); });
}

HRESULT CTestPlanParamEngine::Parse(const WCHAR* text) {
  CParamCollection::Guard guard(collection_.Lock());
  // Unused items are not kept: those that the text no longer names are removed with their values.
  // A null or empty text therefore empties the collection.
  collection_.Parse(ParamEngineText(text), std::u16string(), false, std::u16string());
  return S_OK;
}

// Text goes in and out: the caller's BSTR is replaced by a new one that the caller owns. S_FALSE
// still delivers the new text, with the unresolved parameters left in it.
HRESULT CTestPlanParamEngine::Evaluate(BSTR* text) {
  if (!text) return E_POINTER;
  // The length comes from the BSTR itself, so text after an embedded null character is kept.
  std::u16string evaluated = *text ? std::u16string(*text, SysStringLen(*text)) : std::u16string();
  bool allResolved = false;
  {
    // The lock covers only the use of the collection; the strings allocated and freed below belong
    // to this call.
    CParamCollection::Guard guard(collection_.Lock());
    allResolved = collection_.Evaluate(evaluated, std::u16string());
  }
  BSTR result = SysAllocStringLen(evaluated.data(), static_cast<UINT>(evaluated.size()));
  if (!result) return E_OUTOFMEMORY;
  // The old string is freed only once the new one exists, so after E_OUTOFMEMORY the caller still
  // holds its valid original.
  SysFreeString(*text);
  *text = result;
  return allResolved ? S_OK : S_FALSE;
}

namespace Global {

// The new engine can parse before Initialize is called, because the parser's members start with
// default markers, separator and type.
std::unique_ptr<IParamEngine> MakeTestPlanParamEngine() { return std::make_unique<CTestPlanParamEngine>(); }

}  // namespace Global
