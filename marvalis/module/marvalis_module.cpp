// The object model's shared library as a COM server: its module object with the classes it
// serves, the module entry, and the exports.
#include "KxAPIOLELib_fwd.h"
#include "runtime/errors/kx_error_info.h"
#include "runtime/cache/cache_mgr.h"
#include "runtime/digest/daradovad_hash.h"
#include "runtime/xml/warning_info.h"
#include "kx/com/module.h"
#include "module/module_entry.h"
#include "runtime/system/cache_folder.h"
#include "runtime/utils/kx_utils_object.h"

// The classes served through DllGetClassObject. The error-information object has no registry
// entries of its own (the object model makes it; clients only receive it), so registration
// writes nothing for it. The registered classes of the object model join this map as they are
// built: KxConnection, ComFrec, Export, Import, AuditRecordData, List and
// ConnectionSettings.
BEGIN_OBJECT_MAP(ObjectMap)
  KX_OBJECT_ENTRY(CKxErrorInfo)
  KX_OBJECT_ENTRY(CDaradovadHash)
  KX_OBJECT_ENTRY(CCacheMgr)
  KX_OBJECT_ENTRY(CWarningInfo)
  KX_OBJECT_ENTRY(CKxUtils)
END_OBJECT_MAP()

// Every class of the map registers under the object model's one type library.
static CAtlModule _Module(ObjectMap, &LIBID_KxAPIOLELib);

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1

// Runs once the library's global objects are constructed and again before any is destroyed
// (see module_entry_trigger.cpp). Always TRUE.
extern "C" BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    WCHAR path[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameW(static_cast<HMODULE>(instance), path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) path[0] = 0;
    Global::ModuleAttach(path);
  } else if (reason == DLL_PROCESS_DETACH) {
    _Module.Term();
    Global::ModuleDetach();
  }
  return TRUE;
}

KX_COM_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  return _Module.DllGetClassObject(clsid, iid, out);
}

KX_COM_EXPORT HRESULT DllCanUnloadNow() { return _Module.DllCanUnloadNow(); }

// Registration re-checks the cache folder setting; what it finds never changes the result.
KX_COM_EXPORT HRESULT DllRegisterServer() {
  const HRESULT hr = _Module.DllRegisterServer();
  Global::RecheckCacheFolderAfterRegistration();
  return hr;
}

KX_COM_EXPORT HRESULT DllUnregisterServer() { return _Module.DllUnregisterServer(); }

// The same for the current user only: HKEY_CLASSES_ROOT is HKEY_CURRENT_USER\Software\Classes
// meanwhile, and nothing is written under HKEY_LOCAL_MACHINE.
KX_COM_EXPORT HRESULT HKCUDllRegisterServer() {
  const HRESULT hr = _Module.RegisterServerPerUser();
  Global::RecheckCacheFolderAfterRegistration();
  return hr;
}

KX_COM_EXPORT HRESULT HKCUDllUnregisterServer() { return _Module.UnregisterServerPerUser(); }
