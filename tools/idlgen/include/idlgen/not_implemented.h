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
