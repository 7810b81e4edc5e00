// KxBaseERIInternalPart<C>: IBaseERIInternal (instances/eri_internal.h) for a factory class on a
// factory level whose coclass lists it with implemented_by(ERIInternalPart): the owner context,
// id -1 and no table until the owner is set, read and written under the factory's lock. Binding
// the factory to its owner and what the owner scopes (the fetch, the new items, AddItem) come with
// the assets.
#pragma once

#include "instances/eri_internal.h"
#include "kx/com/object_root.h"
#include "runtime/errors/make_error.h"
#include "runtime/strings/cbstr.h"

template <class C>
class KxBaseERIInternalPart : public IBaseERIInternal {
 public:
  HRESULT get_OwnerId(LONG* id) override {
    if (!id) return E_POINTER;
    CComObjectLockT<C> hold(&Self());
    *id = ownerId_;
    return S_OK;
  }
  HRESULT put_OwnerId(LONG id) override {
    CComObjectLockT<C> hold(&Self());
    ownerId_ = id;
    return S_OK;
  }
  HRESULT get_OwnerType(BSTR* table) override {
    if (!table) return E_POINTER;
    *table = nullptr;
    CComObjectLockT<C> hold(&Self());
    if (ownerType_.IsEmpty()) return S_OK;
    *table = ownerType_.AllocSysString();
    if (!*table)
      return Global::MakeError(E_OUTOFMEMORY, u"Out of memory.", C::GetObjectCLSID(), KxIidOf<IBaseERIInternal>());
    return S_OK;
  }
  HRESULT put_OwnerType(BSTR table) override {
    CComObjectLockT<C> hold(&Self());
    ownerType_ = CBstr(table ? static_cast<const WCHAR*>(table) : u"");
    return S_OK;
  }

 private:
  C& Self() { return static_cast<C&>(*this); }

  LONG ownerId_ = -1;
  CBstr ownerType_;
};
