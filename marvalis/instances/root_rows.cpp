#include "instances/req_coverage_maker.h"
#include "instances/root_rows.h"
#include "kx/com/object.h"

namespace Global {

HRESULT MakeReqCoverageFactory(IDispatch** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  CComPtr<CReqCoverageFactory> made;
  const HRESULT hr = KxCreate<CReqCoverageFactory>(&made);
  if (FAILED(hr)) return hr;
  return made->GetUnknown()->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(factory));
}

}  // namespace Global
