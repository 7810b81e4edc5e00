// CAuditEntityMembers<D, TData, Skeleton>: what the COM classes of audit records and audit
// properties write alike between their skeleton and the class: the field getters, each through the
// method boundary under its own log name ("get_ActionID", ...) reading the field through the data
// object's field access, and the lock request, which asks nothing of the server and answers false.
#pragma once

#include "kx/comutil.h"
#include "runtime/com/method_boundary.h"
#include "runtime/strings/cbstr.h"

template <class D, class TData, class Skeleton>
class CAuditEntityMembers : public Skeleton {
 public:
  // ---- IObjectLockingSupport ----
  // Logged as "_LockObject": false, without a server call (E_POINTER for a null out).
  HRESULT LockObject(VARIANT_BOOL* locked) override {
    return Run("_LockObject", [&](TData& data) -> HRESULT {
      if (!locked) return E_POINTER;
      bool changed = false;
      const HRESULT hr = data._LockObject(this->Link(), &changed);
      *locked = VARIANT_FALSE;
      return FAILED(hr) ? hr : S_OK;
    });
  }

 protected:
  // body(data object) through the method boundary under the log name; E_UNEXPECTED before the data
  // object is bound.
  template <class F>
  HRESULT Run(const char* log, F&& body) {
    return KxMethod(static_cast<D*>(this), log, [&]() -> HRESULT {
      auto* data = dynamic_cast<TData*>(this->Data());
      if (!data) return this->KxImpl().NotBound();
      return body(*data);
    });
  }
  HRESULT GetText(const char* log, const WCHAR* field, BSTR* value) {
    return Run(log, [&](TData& data) -> HRESULT {
      if (!value) return E_POINTER;
      *value = nullptr;
      const HRESULT hr = data.GetFieldString(field, value, this->KxImpl().Item(), this->Link());
      return FAILED(hr) ? hr : S_OK;
    });
  }
  HRESULT GetLong(const char* log, const WCHAR* field, LONG* value) {
    return Run(log, [&](TData& data) -> HRESULT {
      if (!value) return E_POINTER;
      return data.GetFieldLong(CBstr(field), value, this->KxImpl().Item(), this->Link());
    });
  }
};
