/*
 * Makes two small COM fakes that stand for a locked entity and for the holder of a lock. Each
 * factory creates its fake through MakeFake, fills in the answers with a lambda and returns the
 * object as a plain IUnknown, ready to be attached as an extension. KxNotImplemented supplies the
 * interface members that the fakes do not override.
 */
#include "support/brisquet/lock_interfaces.h"

#include <utility>

#include "customization_root_doubles.h"
#include "framework_seams_doubles.h"
#include "kx/dispatch/dispatch_impl.h"
#include "support/fake_object.h"

namespace kxtest {

namespace {

class LockFlag : public FakeRoot, public KxNotImplemented<IBaseField, IDispatchImpl<IBaseField>> {
 public:
  BEGIN_COM_MAP(LockFlag)
    COM_INTERFACE_ENTRY(IBaseField)
  END_COM_MAP()
  HRESULT get_IsLocked(VARIANT_BOOL* answer) override {
    *answer = locked ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  bool locked = false;
};

// Every GetLockParams call allocates two new BSTRs, which pass to the caller to free.
class LockHolder : public FakeRoot,
                   public KxNotImplemented<IObjectLockingSupport2, IDispatchImpl<IObjectLockingSupport2>> {
 public:
  BEGIN_COM_MAP(LockHolder)
    COM_INTERFACE_ENTRY(IObjectLockingSupport2)
  END_COM_MAP()
  HRESULT GetLockParams(BSTR* userName, BSTR* machineName) override {
    *userName = SysAllocString(user.c_str());
    *machineName = SysAllocString(machine.c_str());
    return S_OK;
  }
  std::u16string user, machine;
};

}  // namespace

CComPtr<IUnknown> MakeLockFlag(bool locked) {
  CComPtr<LockFlag> flag = MakeFake<LockFlag>([&](LockFlag& f) { f.locked = locked; });
  // The returned pointer takes its own reference, so the fake outlives the local one.
  return CComPtr<IUnknown>(static_cast<IBaseField*>(flag));
}

CComPtr<IUnknown> MakeLockHolder(std::u16string user, std::u16string machine) {
  // The lambda moves the parameters out through references, so it can fill only one object.
  CComPtr<LockHolder> holder = MakeFake<LockHolder>([&](LockHolder& h) {
    h.user = std::move(user);
    h.machine = std::move(machine);
  });
  return CComPtr<IUnknown>(static_cast<IObjectLockingSupport2*>(holder));
}

}  // namespace kxtest
