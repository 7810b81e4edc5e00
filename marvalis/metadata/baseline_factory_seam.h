// The baseline factory as the field reads use it: the baseline object of a stored id. The library
// layer installs the getter when it is built; until then asking for the factory fails with a
// clear error ("not available yet").
//
// The factory is counted (AddRef/Release).
#pragma once

#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

class CRemApiLinkXPtr;

class IBaselineItems {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // The baseline of the id (one reference for the caller), or a failure when there is none.
  virtual HRESULT Item(const CBstr& id, IDispatch** baseline) = 0;

 protected:
  virtual ~IBaselineItems() = default;
};

namespace Global {

// The link's baseline factory, one reference for the caller.
typedef HRESULT (*BaselineFactoryGetter)(const CRemApiLinkXPtr& link, IBaselineItems** factory);

// Installs the getter (null removes it). Returns the one installed before.
BaselineFactoryGetter SetBaselineFactoryGetter(BaselineFactoryGetter getter);

// E_POINTER for a null output; E_NOTIMPL, with the error information "The baseline factory is not
// available.", while no getter is installed; else the getter's answer.
[[nodiscard]] HRESULT GetBaselineFactory(const CRemApiLinkXPtr& link, IBaselineItems** factory);

}  // namespace Global
