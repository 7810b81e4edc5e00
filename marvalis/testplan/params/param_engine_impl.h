// The test plan's parameter engine: IParamEngine (runtime/params/param_engine.h) over a parameter
// collection, holding the collection's lock around every operation. InstallTestPlan attaches its
// maker (Global::MakeTestPlanParamEngine) to the seam that TextParser uses.
#pragma once

#include <memory>

#include "runtime/params/param_engine.h"
#include "testplan/params/param_collection.h"

class CTestPlanParamEngine : public IParamEngine {
 public:
  HRESULT Initialize(LONG ownerType, LONG stripOwnerPrefix, LONG maxLength, const WCHAR* openingMarker,
                     const WCHAR* closingMarker, const WCHAR* separator, const WCHAR* defaultType) override;
  HRESULT Count(LONG* count) override;
  HRESULT GetParamValue(const VARIANT& param, BSTR* value) override;
  HRESULT PutParamValue(const VARIANT& param, BSTR value) override;
  HRESULT ClearParam(const VARIANT& param) override;
  HRESULT Type(const VARIANT& param, LONG* type) override;
  HRESULT GetParamType(const VARIANT& param, BSTR* type) override;
  HRESULT PutParamType(const VARIANT& param, BSTR type) override;
  HRESULT ParamExist(BSTR name, VARIANT_BOOL* exists) override;
  HRESULT ParamName(LONG position, BSTR* name) override;
  HRESULT BaseValue(const VARIANT& param, VARIANT_BOOL* hasBase, BSTR* value) override;
  HRESULT Parse(const WCHAR* text) override;
  HRESULT Evaluate(BSTR* text) override;

 private:
  // The operation on the collection with its lock held.
  template <class Operation>
  HRESULT Locked(Operation&& operation) {
    CParamCollection::Guard guard(collection_.Lock());
    return operation(collection_);
  }

  CParamCollection collection_;
};

namespace Global {

std::unique_ptr<IParamEngine> MakeTestPlanParamEngine();

}  // namespace Global
