// The customization's server-side lock: the kind "CUSTOMIZATION" with the key 0.
#include "KxAPIOLELib_fwd.h"
#include "customization/customization.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/make_error.h"

namespace {

HRESULT LockNotAvailable() {
  return Global::MakeError(E_NOTIMPL, u"The customization's server-side lock is not available yet.", GUID_NULL,
                           GUID_NULL);
}

}  // namespace

HRESULT CCustomization::get_IsLocked(VARIANT_BOOL*) {
  return KxMethod(this, "get_IsLocked", KxIidOf<IObjectLockingSupport>(), [&]() { return LockNotAvailable(); });
}
HRESULT CCustomization::LockObject(VARIANT_BOOL*) {
  return KxMethod(this, "LockObject", KxIidOf<IObjectLockingSupport>(), [&]() { return LockNotAvailable(); });
}
HRESULT CCustomization::UnLockObject() {
  return KxMethod(this, "UnLockObject", KxIidOf<IObjectLockingSupport>(), [&]() { return LockNotAvailable(); });
}
HRESULT CCustomization::GetLockParams(BSTR*, BSTR*) {
  return KxMethod(this, "GetLockParams", KxIidOf<IObjectLockingSupport2>(), [&]() { return LockNotAvailable(); });
}
