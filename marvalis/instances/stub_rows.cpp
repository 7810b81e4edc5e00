/*
 * Creates the application impact factory object and hands it out through an IDispatch pointer.
 */
#include "instances/stub_rows.h"

#include "kx/com/object.h"
#include "runtime/com/x_multi_dual_impl.h"

namespace Global {

HRESULT MakeApplicationImpactFactory(IDispatch** factory) {
  return KxCreate<CApplicationImpactFactory, XMultiDualImpl>(factory);
}

}  // namespace Global
