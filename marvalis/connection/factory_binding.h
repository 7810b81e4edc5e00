// How a newly created factory is bound to the connected project: the server link asks the factory
// for this internal interface and hands it the link itself; the factory copies the link and finds
// its project data through it (CProjectData::FindForLink). A factory without it cannot be bound.
// The link is never passed as an address inside a VARIANT.
// A stub factory, made without table and with type code 0, is first given the descriptor of its
// extension type through the same interface, before it is bound.
#pragma once

#include "kx/unknwn.h"

class CObjectTypeInfo;
class CRemApiLinkXPtr;

struct IKxFactoryLinkBinding : public IUnknown {
  static constexpr bool kKxOutsideTypeLibrary = true;  // no coclass lists it
  // Called under ProjectMap_CS with the link of the connection that made the factory.
  virtual HRESULT BindToLink(const CRemApiLinkXPtr& link) = 0;
  // Sets the descriptor (not owned: it lives as long as the module), the entity type code and the
  // table name together from the descriptor; E_POINTER for null.
  virtual HRESULT SetFieldType(const CObjectTypeInfo* type) = 0;
};
KX_DECLARE_IID(IKxFactoryLinkBinding, "3D0866A8-A60E-48EC-85EA-2151435BF8E8");
