// KxFactoryInternalPart<C>: IBaseFactoryInternal (connection/factory_internal.h) for a factory
// class on a factory level whose coclass lists it with implemented_by(FactoryInternalPart); the
// generated skeleton derives from it and its map answers the interface here.
// ReadReply reads a record of the factory's table that another factory's list reply carried
// (CBaseFactory::NotifyRelatedChange) as a list reply of its own, so that its field values are
// cached under the record's id. InitializeAsChildFactory binds a factory made for a parent entity
// by the factory's own InitializeFactory: the owner's type code and key, the owner-new flag as the
// owner-virtual flag, and the link.
#pragma once

#include "connection/factory_internal.h"
#include "framework/base_factory_related.h"
#include "framework/factory_com_part.h"
#include "kx/variant.h"

template <class C>
class KxFactoryInternalPart : public IBaseFactoryInternal {
 public:
  HRESULT InitializeAsChildFactory(LONG typeCode, const VARIANT& parentKey, VARIANT_BOOL parentIsNew,
                                   const CRemApiLinkXPtr& link) override {
    return Factory().InitializeFactory(typeCode, parentKey, parentIsNew != VARIANT_FALSE, link);
  }
  HRESULT ReadReply(const CBstr& record) override { return Global::ReadRelatedRecord(Factory(), record); }

 private:
  CBaseFactory& Factory() { return static_cast<C&>(*this); }
};
