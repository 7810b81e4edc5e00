// The object model's shared library as a COM server: its module object with the classes it
// serves, the module entry, and the exports.
#include "KxAPIOLELib_fwd.h"
#include "kx/com/module.h"
#include "kx/module_self.h"
#include "module/module_entry.h"
#include "module/object_map.h"
#include "runtime/system/cache_folder.h"

// The COM module, made on first use: by the module entry at load, so that it outlives the
// entry's detach step (see ModuleEntryTrigger below). Every class of the map registers under the
// object model's one type library.
static CAtlModule& TheModule() {
  static CAtlModule module(Global::ObjectMap(), &LIBID_KxAPIOLELib);
  return module;
}

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1

// Runs when the library is loaded and again before it leaves the process. Always TRUE.
extern "C" BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    TheModule();
    WCHAR path[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameW(static_cast<HMODULE>(instance), path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) path[0] = 0;
    Global::ModuleAttach(path);
  } else if (reason == DLL_PROCESS_DETACH) {
    TheModule().Term();
    Global::ModuleDetach();
  }
  return TRUE;
}

namespace {

// Calls DllMain as the designed platform does for a library: at load and before unload. Where
// this object stands in the order of the library's static initialisation is the linker's choice,
// so everything the module entry and the exports touch is made on first use (or is a constant):
// what this object's construction makes is destroyed after its destruction.
class ModuleEntryTrigger {
 public:
  ModuleEntryTrigger() { DllMain(KxThisModule(), DLL_PROCESS_ATTACH, nullptr); }
  ~ModuleEntryTrigger() { DllMain(KxThisModule(), DLL_PROCESS_DETACH, nullptr); }
  ModuleEntryTrigger(const ModuleEntryTrigger&) = delete;
  ModuleEntryTrigger& operator=(const ModuleEntryTrigger&) = delete;
};

const ModuleEntryTrigger trigger;

}  // namespace

KX_COM_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  return TheModule().DllGetClassObject(clsid, iid, out);
}

KX_COM_EXPORT HRESULT DllCanUnloadNow() { return TheModule().DllCanUnloadNow(); }

// Registration re-checks the cache folder setting; what it finds never changes the result.
KX_COM_EXPORT HRESULT DllRegisterServer() {
  const HRESULT hr = TheModule().DllRegisterServer();
  Global::RecheckCacheFolderAfterRegistration();
  return hr;
}

KX_COM_EXPORT HRESULT DllUnregisterServer() { return TheModule().DllUnregisterServer(); }

// The same for the current user only: HKEY_CLASSES_ROOT is HKEY_CURRENT_USER\Software\Classes
// meanwhile, and nothing is written under HKEY_LOCAL_MACHINE.
KX_COM_EXPORT HRESULT HKCUDllRegisterServer() {
  const HRESULT hr = TheModule().RegisterServerPerUser();
  Global::RecheckCacheFolderAfterRegistration();
  return hr;
}

KX_COM_EXPORT HRESULT HKCUDllUnregisterServer() { return TheModule().UnregisterServerPerUser(); }
