// The name rule of tree nodes (list nodes, folders, requirements): blanks around the name are
// dropped from the caller's text in place; an empty name and a name holding a backslash, caret or
// asterisk are refused with 1305 (FIELD_E_VERIFIED) and error information. Where backslashes are
// allowed only the caret and the asterisk are refused.
#pragma once

#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

namespace Global {

[[nodiscard]] HRESULT ValidateTreeNodeName(CBstr& name, bool allowBackslash = false);

}  // namespace Global
