// A COM server module for the activation and registration tests: two registered classes (one a
// singleton) and one class served by DllGetClassObject but never written to the registry.
#include "kx/com/module.h"
#include "test_interfaces.h"
#include "test_server.h"

namespace {

class CServerThing : public IKxTestA,
                     public CComObjectRootEx<CComMultiThreadModel>,
                     public CComCoClass<CServerThing, &CLSID_KxTestServerThing> {
 public:
  // tools_test.cpp looks for the class name, the threading model and the program id without a
  // version as literal text, so a change here must be made there too.
  DECLARE_KX_REGISTRY(u"KxTest ServerThing Class", u"KxTest.ServerThing.1", u"KxTest.ServerThing", u"Apartment", true)
  BEGIN_COM_MAP(CServerThing)
    COM_INTERFACE_ENTRY(IKxTestA)
  END_COM_MAP()
  HRESULT GetA(LONG* v) override {
    *v = kServerThingA;
    return S_OK;
  }
};

class CServerSingleton : public IKxTestA,
                         public CComObjectRootEx<CComMultiThreadModel>,
                         public CComCoClass<CServerSingleton, &CLSID_KxTestServerSingleton> {
 public:
  // Replaces the default class factory, which makes a new object per request, with one that hands
  // out the same object each time.
  DECLARE_CLASSFACTORY_SINGLETON(CServerSingleton)
  DECLARE_KX_REGISTRY(u"KxTest ServerSingleton Class", u"KxTest.ServerSingleton.1", u"KxTest.ServerSingleton", u"Free", false)
  BEGIN_COM_MAP(CServerSingleton)
    COM_INTERFACE_ENTRY(IKxTestA)
  END_COM_MAP()
  HRESULT GetA(LONG* v) override {
    *v = kServerSingletonA;
    return S_OK;
  }
};

class CServerHidden : public IKxTestA,
                      public CComObjectRootEx<CComMultiThreadModel>,
                      public CComCoClass<CServerHidden, &CLSID_KxTestServerHidden> {
 public:
  // There is no DECLARE_KX_REGISTRY here, so the class supplies no registry entries; its line in
  // the object map is what makes it reachable.
  BEGIN_COM_MAP(CServerHidden)
    COM_INTERFACE_ENTRY(IKxTestA)
  END_COM_MAP()
  HRESULT GetA(LONG* v) override {
    *v = 300;
    return S_OK;
  }
};

// The module finds its classes through this map, so a class left out of it could not be created by
// its CLSID.
BEGIN_OBJECT_MAP(ObjectMap)
  OBJECT_ENTRY(CLSID_KxTestServerThing, CServerThing)
  OBJECT_ENTRY(CLSID_KxTestServerSingleton, CServerSingleton)
  OBJECT_ENTRY(CLSID_KxTestServerHidden, CServerHidden)
END_OBJECT_MAP()

CAtlModule g_module(ObjectMap, &LIBID_KxTestServerLib);

}  // namespace

// Stands outside the unnamed namespace because exported entry points need external linkage.
KX_DECLARE_COM_SERVER_EXPORTS(g_module)
