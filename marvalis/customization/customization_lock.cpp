// The customization's server-side lock: the kind "CUSTOMIZATION" with the key 0, kept by the
// CLockable part, under the root's critical section.
#include "connection/lock_key.h"
#include "customization/customization.h"
#include "kx/com/comvariant.h"
#include "runtime/com/method_boundary.h"

namespace {

// The cast picks the variant's LONG form, so the key has the same type in all four calls below,
// whatever type kLockKey is declared with.
CComVariant LockKey() { return CComVariant(static_cast<LONG>(CCustomization::kLockKey)); }

}  // namespace

HRESULT CCustomization::get_IsLocked(VARIANT_BOOL* locked) {
  return KxMethod(this, "get_IsLocked", KxIidOf<IObjectLockingSupport>(), [&]() -> HRESULT {
    RootLock guard(lock_);
    return CLockable::get_IsLocked(locked, Link(), CBstr(kLockKind), LockKey());
  });
}

HRESULT CCustomization::LockObject(VARIANT_BOOL* locked) {
  return KxMethod(this, "LockObject", KxIidOf<IObjectLockingSupport>(), [&]() -> HRESULT {
    // The pointer is checked before the critical section is taken, and the answer starts as
    // VARIANT_FALSE so that the early returns below leave a defined value.
    if (!locked) return E_POINTER;
    *locked = VARIANT_FALSE;
    RootLock guard(lock_);
    // The request {TYPE: "CUSTOMIZATION", KEY: 0}.
    CBstr request;
    // Without a request text there is nothing to send, so the call ends here and CLockable is not
    // reached.
    if (!Global::LockKeyRequest(CBstr(kLockKind), LockKey(), request)) return E_UNEXPECTED;
    CBstr data;
    HRESULT hr = CLockable::LockObject(Link(), CBstr(kLockKind), LockKey(), data, request);
    // Success does not by itself mean that the lock is held: the answer is read from CLockable's
    // own state, so a success code can come back with VARIANT_FALSE.
    if (FAILED(hr)) return hr;
    *locked = CLockable::IsLocked() ? VARIANT_TRUE : VARIANT_FALSE;
    return hr;
  });
}

HRESULT CCustomization::UnLockObject() {
  return KxMethod(this, "UnLockObject", KxIidOf<IObjectLockingSupport>(), [&]() -> HRESULT {
    RootLock guard(lock_);
    return CLockable::UnLockObject(Link(), CBstr(kLockKind), LockKey());
  });
}

HRESULT CCustomization::GetLockParams(BSTR* userName, BSTR* machineName) {
  return KxMethod(this, "GetLockParams", KxIidOf<IObjectLockingSupport2>(), [&]() -> HRESULT {
    RootLock guard(lock_);
    return CLockable::GetLockParams(userName, machineName, Link(), CBstr(kLockKind), LockKey());
  });
}
