// How a section object or one of its items reaches its customization root again: through the
// project data kept under the project key, without making the root (a section never makes one).
#pragma once

#include "customization_root.h"
#include "kx/com/comptr.h"
#include "runtime/strings/cbstr.h"

namespace Global {

// The ICustomization of the root that the project of the key holds. The lookup's failure is
// returned (no project data, or no root made yet); E_NOINTERFACE when the root does not answer it.
[[nodiscard]] HRESULT CustomizationOfProject(const CBstr& projectKey, CComPtr<ICustomization>& customization);

}  // namespace Global
