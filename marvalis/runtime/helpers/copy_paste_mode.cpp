/*
 * Folds pairs of enumeration values into one server mode each.
 */
#include "runtime/helpers/copy_paste_mode.h"

#include "KxAPIOLELib_fwd.h"
#include "runtime/errors/make_error.h"

namespace Global {

LONG MapCopyPasteMode(LONG mode) {
  switch (mode) {
    case COPY_PASTE_NO_LINKED_TEST_MODE:
    case COPY_PASTE_NO_RELATED_ENTITIES_MODE:
      return 0;
    case COPY_PASTE_USE_LINKED_TEST_MODE:
    case COPY_PASTE_USE_RELATED_ENTITIES_MODE:
      return 1;
    case COPY_PASTE_CREATE_LINKED_TEST_MODE:
    case COPY_PASTE_CREATE_RELATED_ENTITIES_MODE:
      return 2;
    default:
      // The HRESULT travels in the same LONG as the modes, so callers must test for a negative
      // result before using it.
      return MakeKxError(KxOLE_INVALID_PARAM_ENUM, 217u, GUID_NULL, GUID_NULL);
  }
}

}  // namespace Global
