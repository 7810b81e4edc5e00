// The transport's shared library as a COM server: the project API and the site-administration
// API, their class factories, and the registration exports with the versioned and legacy ProgIDs.
#include "api/jweb_dom_api.h"
#include "api/jweb_rem_api_link.h"
#include "api/kx_auto_object_factory.h"
#include "kx/com/module.h"

BEGIN_OBJECT_MAP(ObjectMap)
  OBJECT_ENTRY(CLSID_JWebRemApiLink, TJWebRemApiLink)
  OBJECT_ENTRY(CLSID_JWebDomApi, TJWebDomApi)
END_OBJECT_MAP()

// Its destruction releases the cached class factories when the library is unloaded.
static CAtlModule _Module(ObjectMap, &LIBID_FERRANT);

// The registration side of each class, in the order of the object map. The server name is the
// type library's: the ProgIDs are "FERRANT.<class>".
static const TKxAutoObjectFactory kFactories[] = {
    TKxAutoObjectFactory(ObjectMap[0], KxTypeLib_FERRANT.name, KxCoClass_JWebRemApiLink.name),
    TKxAutoObjectFactory(ObjectMap[1], KxTypeLib_FERRANT.name, KxCoClass_JWebDomApi.name),
};

KX_COM_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  return _Module.DllGetClassObject(clsid, iid, out);
}

KX_COM_EXPORT HRESULT DllCanUnloadNow() { return _Module.DllCanUnloadNow(); }

KX_COM_EXPORT HRESULT DllRegisterServer() {
  return KxUpdateServerRegistry(kFactories, _Module.GetModuleInstance(), &LIBID_FERRANT, true, false);
}

KX_COM_EXPORT HRESULT DllUnregisterServer() {
  return KxUpdateServerRegistry(kFactories, _Module.GetModuleInstance(), &LIBID_FERRANT, false, false);
}

// The same for the current user only: nothing is written under HKEY_LOCAL_MACHINE.
KX_COM_EXPORT HRESULT HKCUDllRegisterServer() {
  return KxUpdateServerRegistry(kFactories, _Module.GetModuleInstance(), &LIBID_FERRANT, true, true);
}

KX_COM_EXPORT HRESULT HKCUDllUnregisterServer() {
  return KxUpdateServerRegistry(kFactories, _Module.GetModuleInstance(), &LIBID_FERRANT, false, true);
}
