// The user item of the project's customization named by a user name.
#pragma once

#include "customization_root.h"
#include "customization_users.h"
#include "kx/com/comptr.h"
#include "runtime/strings/cbstr.h"

namespace Global {

// The customization's users section asked for the user; its failure, or E_POINTER for a section
// or user it does not give.
HRESULT FindCustomizationUser(ICustomization* customization, const CBstr& userName, CComPtr<ICustomizationUser>& user);

}  // namespace Global
