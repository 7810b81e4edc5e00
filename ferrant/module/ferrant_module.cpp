// The transport's shared library as a COM server: the project API and the site-administration
// API, their class factories, and the registration exports with the versioned and legacy ProgIDs.
#include "api/jweb_dom_api.h"
#include "api/jweb_rem_api_link.h"
#include "api/kx_auto_object_factory.h"
#include "kx/com/module.h"
#include "module/class_factories.h"
#include "support/logger.h"

BEGIN_OBJECT_MAP(ObjectMap)
  OBJECT_ENTRY(CLSID_JWebRemApiLink, TJWebRemApiLink)
  OBJECT_ENTRY(CLSID_JWebDomApi, TJWebDomApi)
END_OBJECT_MAP()

// Its destruction releases the cached class factories when the library is unloaded.
static CAtlModule _Module(ObjectMap, &LIBID_FERRANT);

namespace {

// One class's factory, made between the start and end lines of `unit` in the log. The server name
// is the type library's: the ProgIDs are "FERRANT.<class>".
TKxAutoObjectFactory LoggedFactory(std::u16string_view unit, const _ATL_OBJMAP_ENTRY& entry,
                                   std::u16string_view className) {
  LogStarted(unit);
  TKxAutoObjectFactory factory(entry, KxTypeLib_FERRANT.name, className);
  LogEnded(unit);
  return factory;
}

}  // namespace

std::span<const TKxAutoObjectFactory> ModuleClassFactories() {
  static const TKxAutoObjectFactory factories[] = {
      LoggedFactory(u"TJWebRemApiLink (Kx Quillon) Initialization", ObjectMap[0], KxClass_JWebRemApiLink::kName),
      LoggedFactory(u"TJWebDomApi (SA Quillon) initialization", ObjectMap[1], KxClass_JWebDomApi::kName),
  };
  return factories;
}

KX_COM_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  return _Module.DllGetClassObject(clsid, iid, out);
}

KX_COM_EXPORT HRESULT DllCanUnloadNow() { return _Module.DllCanUnloadNow(); }

KX_COM_EXPORT HRESULT DllRegisterServer() {
  return KxUpdateServerRegistry(ModuleClassFactories(), _Module.GetModuleInstance(), &LIBID_FERRANT, true, false);
}

KX_COM_EXPORT HRESULT DllUnregisterServer() {
  return KxUpdateServerRegistry(ModuleClassFactories(), _Module.GetModuleInstance(), &LIBID_FERRANT, false, false);
}

// The same for the current user only: nothing is written under HKEY_LOCAL_MACHINE.
KX_COM_EXPORT HRESULT HKCUDllRegisterServer() {
  return KxUpdateServerRegistry(ModuleClassFactories(), _Module.GetModuleInstance(), &LIBID_FERRANT, true, true);
}

KX_COM_EXPORT HRESULT HKCUDllUnregisterServer() {
  return KxUpdateServerRegistry(ModuleClassFactories(), _Module.GetModuleInstance(), &LIBID_FERRANT, false, true);
}
