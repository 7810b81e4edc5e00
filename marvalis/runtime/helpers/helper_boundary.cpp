/*
 * Rethrows the exception in flight to sort it by type, so it must run while one is being handled:
 * a bare throw without one ends the process. The outer try keeps the function noexcept.
 */
#include "runtime/helpers/helper_boundary.h"

#include <new>

#include "kx/comerror.h"
#include "KxAPIOLELib_fwd.h"
#include "runtime/errors/make_error.h"

namespace Global {

HRESULT HelperErrorFromCurrentException() noexcept {
  try {
    try {
      throw;
    } catch (const _com_error& error) {
      return MakeKxError(error, GUID_NULL, GUID_NULL);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return MakeKxError(KxOLE_UNEXPECTED, GUID_NULL, GUID_NULL);
    }
  } catch (...) {
    return E_UNEXPECTED;  // publishing the error failed in turn
  }
}

}  // namespace Global
