// IExtensibleEntityBase: the extension hooks every entity data object carries (CKxBaseField derives
// from it), empty by default. The extensible data objects (ExtensibleEntityBase<D>,
// extensible_entity_base.h) answer them.
#pragma once

#include "kx/windows.h"

struct IKxBaseFieldServices;

class IExtensibleEntityBase {
 public:
  virtual ~IExtensibleEntityBase() = default;
  // The data object's services part with one reference, what the extensions of its entity object
  // are started with. A data object without one answers E_NOINTERFACE and null.
  virtual HRESULT GetEntityServices(IKxBaseFieldServices** services) {
    if (!services) return E_POINTER;
    *services = nullptr;
    return E_NOINTERFACE;
  }
};
