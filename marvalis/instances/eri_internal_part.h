// KxBaseERIInternalPart<C>: IBaseERIInternal (instances/eri_internal.h) for a factory class on a
// factory level whose coclass lists it with implemented_by(ERIInternalPart): the owner context of
// the class's owner-bound part (C::OwnerBoundPart(), eri_factory.h), id -1 and no table until the
// owner is set, read and written under the factory's lock.
#pragma once

#include "instances/eri_internal.h"
#include "runtime/errors/make_error.h"
#include "runtime/strings/cbstr.h"

template <class C>
class KxBaseERIInternalPart : public IBaseERIInternal {
 public:
  HRESULT get_OwnerId(LONG* id) override {
    if (!id) return E_POINTER;
    *id = Self().OwnerBoundPart().OwnerId();
    return S_OK;
  }
  HRESULT put_OwnerId(LONG id) override {
    Self().OwnerBoundPart().SetOwnerId(id);
    return S_OK;
  }
  HRESULT get_OwnerType(BSTR* table) override {
    if (!table) return E_POINTER;
    *table = nullptr;
    const CBstr ownerType = Self().OwnerBoundPart().OwnerTable();
    if (ownerType.IsEmpty()) return S_OK;
    *table = ownerType.AllocSysString();
    if (!*table)
      return Global::MakeError(E_OUTOFMEMORY, u"Out of memory.", C::GetObjectCLSID(), KxIidOf<IBaseERIInternal>());
    return S_OK;
  }
  HRESULT put_OwnerType(BSTR table) override {
    Self().OwnerBoundPart().SetOwnerTable(CBstr(table ? static_cast<const WCHAR*>(table) : u""));
    return S_OK;
  }

 private:
  C& Self() { return static_cast<C&>(*this); }
};
