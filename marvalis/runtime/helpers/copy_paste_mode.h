// The copy-and-paste mode sent to the server for a mode of the type library's enumeration
// KxAPI_COPY_PASTE_MODES.
#pragma once

#include "kx/types.h"

namespace Global {

// 0 for COPY_PASTE_NO_LINKED_TEST_MODE and COPY_PASTE_NO_RELATED_ENTITIES_MODE, 1 for the two
// "use" modes, 2 for the two "create" modes. Any other value (a combination too) gives the
// negative HRESULT of MakeKxError(KxOLE_INVALID_PARAM_ENUM, "The parameter value is not in the
// predefined value set.").
[[nodiscard]] LONG MapCopyPasteMode(LONG mode);

}  // namespace Global
