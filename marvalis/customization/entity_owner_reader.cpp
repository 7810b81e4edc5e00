/*
 * Reads an entity's owner by asking the permissions object for its checks interface and forwarding
 * the call to it.
 */
#include "customization/entity_owner_reader.h"

#include "customization/permission_checks.h"
#include "kx/com/comptr.h"

namespace Global {

HRESULT ReadOwnerThroughPermissions(IDispatch* permissions, IDispatch* entity, BSTR* owner) {
  if (!owner) return E_POINTER;
  *owner = nullptr;
  if (!permissions || !entity) return E_POINTER;
  CComPtr<ICustomizationPermissionChecks> checks;
  const HRESULT hr =
      permissions->QueryInterface(KxIidOf<ICustomizationPermissionChecks>(), reinterpret_cast<void**>(&checks));
  if (FAILED(hr)) return hr;
  // Covers a QueryInterface that reports success but leaves the pointer null.
  if (!checks) return E_NOINTERFACE;
  return checks->GetFieldOwner(entity, owner);
}

}  // namespace Global
