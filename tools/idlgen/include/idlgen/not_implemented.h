// Bases of test doubles: kx_add_idl(... DOUBLES) generates, per interface I of a description,
//
//   template <class Base> class KxNotImplemented<I, Base> : public Base
//
// whose members (every member of I and of its bases, up to IUnknown or IDispatch) answer E_NOTIMPL.
// Base is I or a class derived from it (IDispatchImpl<I>). A double derives from it and writes only
// the members its tests need; those override the generated ones.
//   class FakeThing : public kxtest::FakeRoot, public KxNotImplemented<IThing, IDispatchImpl<IThing>> {
//     HRESULT get_Name(BSTR* name) override;   // the one member answered
//   };
#pragma once

#include "kx/oaidl.h"

template <class I, class Base = I>
class KxNotImplemented;

// IDispatch's own members, for a double reached late-bound by nobody: KxNotImplemented<IDispatch>,
// or under the base of a dual interface, KxNotImplemented<IThing, KxNotImplemented<IDispatch, IThing>>.
template <class Base>
class KxNotImplemented<IDispatch, Base> : public Base {
 public:
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
};
