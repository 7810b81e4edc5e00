// ITestFactoryInternal: the test factory's internal face, for the parts of the object model that
// bind a test factory to its owner or hand it the server's answers about tests. A factory that
// offers it offers IBaseFactoryInternal (connection/factory_internal.h) too. The server link is
// passed as the object itself, so the face is declared here and not in the type library.
#pragma once

#include "kx/unknwn.h"
#include "kx/variant.h"

class CRemApiLinkXPtr;
class CBstr;

struct ITestFactoryInternal : public IUnknown {
  // Binds the factory to its owner (a subject folder for owner kind 1) as the factory service
  // InitializeFactory does; its answer.
  virtual HRESULT InitializeFactory(LONG ownerKind, const VARIANT& ownerKey, VARIANT_BOOL newOwner,
                                    const CRemApiLinkXPtr& link) = 0;
  // Reads a list reply text of tests into the factory: the cached tests take its field values.
  virtual HRESULT ReadListReply(const CBstr& reply) = 0;
  // The tests of a list reply text as a list of the factory whose filter text is `filter`, handed
  // out as VT_DISPATCH; E_NOINTERFACE when no list comes out.
  virtual HRESULT ListFromReply(const CBstr& reply, const CBstr& filter, VARIANT* list) = 0;
};
KX_DECLARE_IID(ITestFactoryInternal, "AFD8FE84-5C89-43A7-994F-99E0001FF15A");
