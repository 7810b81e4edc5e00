// IBaseFactoryInternal: the internal face of the factories that take part in another factory's
// work. Its first operation binds a factory made by a parent entity to that parent; its second
// hands the factory a record text of its own table, which the factory reads as a list reply of
// its own (and so caches the record's field values under its id). Only the factory classes that
// list it offer it; the server link is passed as the object itself, never inside a VARIANT.
#pragma once

#include "kx/unknwn.h"
#include "kx/variant.h"

class CRemApiLinkXPtr;
class CBstr;

struct IBaseFactoryInternal : public IUnknown {
  virtual HRESULT InitializeAsChildFactory(LONG typeCode, const VARIANT& parentKey, VARIANT_BOOL parentIsNew,
                                           const CRemApiLinkXPtr& link) = 0;
  virtual HRESULT ReadReply(const CBstr& record) = 0;
};
KX_DECLARE_IID(IBaseFactoryInternal, "213B9BBB-ED6D-4ADE-A610-0CE33115EEDD");
