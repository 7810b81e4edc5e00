// Fakes on the platform's object templates: a fake declares its interfaces in a COM map and
// leaves reference counting and QueryInterface to CComObject, as production classes do.
//
//   class FakeSession : public kxtest::FakeRoot, public _IKxUserSessionAccess {
//    public:
//     BEGIN_COM_MAP(FakeSession)
//       COM_INTERFACE_ENTRY(_IKxUserSessionAccess)
//     END_COM_MAP()
//     HRESULT GroupMask(BSTR* mask) override { ... }
//   };
//   CComPtr<FakeSession> session = kxtest::MakeFake<FakeSession>();
//   CComPtr<FakeSession> other = kxtest::MakeFake<FakeSession>([](FakeSession& s) { s.mask = u"3"; });
//
// A dual interface reached as IDispatch too takes COM_INTERFACE_ENTRY2(IDispatch, IThing).
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

#include "idlgen/not_implemented.h"
#include "kx/com/comptr.h"
#include "kx/com/object.h"
#include "kx/oaidl.h"

namespace kxtest {

// The root of a fake: free-threaded, as the objects the fakes stand in for.
using FakeRoot = CComObjectRootEx<CComMultiThreadModel>;

// A new fake T held by the returned pointer (its one reference). Creation failing is a test
// failure and throws, so no test goes on with a null fake.
template <class T>
CComPtr<T> MakeFake() {
  CComObject<T>* object = nullptr;
  const HRESULT hr = CComObject<T>::CreateInstance(&object);
  if (FAILED(hr) || !object) {
    ADD_FAILURE() << "a fake could not be created: 0x" << std::hex << static_cast<unsigned>(hr);
    throw std::runtime_error("fake not created");
  }
  return CComPtr<T>(object);
}

// The same, with `setup(T&)` run before the pointer is handed out.
template <class T, class Setup>
CComPtr<T> MakeFake(Setup&& setup) {
  CComPtr<T> fake = MakeFake<T>();
  std::forward<Setup>(setup)(*fake);
  return fake;
}

// Hands a fake's reference over to an [out] interface pointer:
// `*out = kxtest::Hand<IThing>(std::move(fake));` leaves `fake` empty.
template <class I, class T>
I* Hand(CComPtr<T>&& fake) {
  return static_cast<I*>(fake.Detach());
}

// An outer object for aggregation tests: answers IDispatch only, every dispatch member E_NOTIMPL.
class FakeOuter : public FakeRoot, public KxNotImplemented<IDispatch> {
 public:
  BEGIN_COM_MAP(FakeOuter)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
};

}  // namespace kxtest
