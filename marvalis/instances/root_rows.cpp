/*
 * Creates the requirement coverage factory here, so callers need not include the rows' headers.
 */
#include "instances/factory_service_makers.h"
#include "instances/root_rows.h"
#include "kx/com/object.h"
#include "runtime/com/x_multi_dual_impl.h"

namespace Global {

HRESULT MakeReqCoverageFactory(IDispatch** factory) {
  return KxCreate<CReqCoverageFactory, XMultiDualImpl>(factory);
}

}  // namespace Global
