// The module object of a COM server library (or of a program with COM classes): its object map,
// its cached class factories, its lock count and its entry points.
//
//   BEGIN_OBJECT_MAP(ObjectMap)
//     OBJECT_ENTRY(CLSID_Thing, CThing)
//   END_OBJECT_MAP()
//   CAtlModule _Module(ObjectMap, &LIBID_ThingLib);
//   KX_DECLARE_COM_SERVER_EXPORTS(_Module)
//
// DllCanUnloadNow answers S_OK exactly when the module's lock count is 0: every live object and
// every LockServer(TRUE) holds a lock, while objects that only their keeper holds (the cached class
// factories, singletons kept by their factory) hold none.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "kx/com/class_factory.h"
#include "kx/module.h"
#include "kx/module_self.h"

struct _ATL_OBJMAP_ENTRY {
  const CLSID* pclsid;
  _ATL_CREATORFUNC* pfnGetClassObject;  // creates the class factory
  _ATL_CREATORFUNC* pfnCreateInstance;  // creates an instance (plain or aggregated)
  const KxClassRegistration* (*pfnGetRegistration)();  // null result: not written to the registry
};

#define BEGIN_OBJECT_MAP(x) static const _ATL_OBJMAP_ENTRY x[] = {
#define OBJECT_ENTRY(clsid, class)                                                                 \
  {&(clsid), &class ::_ClassFactoryCreatorClass::CreateInstance, &class ::_CreatorClass::CreateInstance, \
   &class ::KxRegistration},
#define END_OBJECT_MAP() \
  { nullptr, nullptr, nullptr, nullptr } \
  }                                      \
  ;

// Registration of a module's classes (registrar.cpp). The keys go under HKEY_CLASSES_ROOT, or with
// per_user under HKEY_CURRENT_USER\Software\Classes (HKEY_CLASSES_ROOT redirected there meanwhile).
HRESULT KxRegisterObjectMap(const _ATL_OBJMAP_ENTRY* map, HMODULE module, const GUID* libid, bool per_user);
HRESULT KxUnregisterObjectMap(const _ATL_OBJMAP_ENTRY* map, const GUID* libid, bool per_user);
// Runs `work` with HKEY_CLASSES_ROOT redirected to HKEY_CURRENT_USER\Software\Classes and gives
// its result; E_FAIL, without running it, when the redirection cannot be made.
HRESULT KxWithPerUserClasses(const std::function<HRESULT()>& work);

class KX_COM_LOCAL CAtlModule {
 public:
  explicit CAtlModule(const _ATL_OBJMAP_ENTRY* map = nullptr, const GUID* libid = nullptr)
      : map_(map), libid_(libid) {
    size_t n = 0;
    while (map_ && map_[n].pclsid) ++n;
    factories_.assign(n, nullptr);
  }
  ~CAtlModule() { Term(); }
  CAtlModule(const CAtlModule&) = delete;
  CAtlModule& operator=(const CAtlModule&) = delete;

  LONG Lock() { return KxModuleLock(); }
  LONG Unlock() { return KxModuleUnlock(); }
  LONG GetLockCount() { return KxModuleLockCount(); }
  // The library this module object is built into (resolved on use: the loader knows it then).
  HMODULE GetModuleInstance() const { return KxThisModule(); }
  const _ATL_OBJMAP_ENTRY* GetObjectMap() const { return map_; }

  // The class factory of an object-map entry, made on first request and kept until Term.
  HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    for (size_t i = 0; i < factories_.size(); ++i) {
      const _ATL_OBJMAP_ENTRY& entry = map_[i];
      if (*entry.pclsid != clsid) continue;
      IUnknown* factory;
      {
        std::lock_guard<std::mutex> guard(lock_);
        if (!factories_[i]) {
          void* creator = const_cast<_ATL_CREATORFUNC**>(&entry.pfnCreateInstance);
          HRESULT hr = entry.pfnGetClassObject(creator, KxIidOf<IUnknown>(), reinterpret_cast<void**>(&factories_[i]));
          if (FAILED(hr)) return hr;
        }
        factory = factories_[i];
      }
      return factory->QueryInterface(iid, out);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
  }

  HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) { return GetClassObject(clsid, iid, out); }
  HRESULT DllCanUnloadNow() { return GetLockCount() == 0 ? S_OK : S_FALSE; }
  HRESULT DllRegisterServer() { return KxRegisterObjectMap(map_, GetModuleInstance(), libid_, false); }
  HRESULT DllUnregisterServer() { return KxUnregisterObjectMap(map_, libid_, false); }
  HRESULT RegisterServerPerUser() { return KxRegisterObjectMap(map_, GetModuleInstance(), libid_, true); }
  HRESULT UnregisterServerPerUser() { return KxUnregisterObjectMap(map_, libid_, true); }
  // DllInstall(install, command line): the command line "user" (any case) registers for the
  // current user only; anything else but an empty line is refused with E_INVALIDARG.
  HRESULT DllInstall(BOOL install, LPCWSTR command_line) {
    bool per_user = false;
    if (command_line && *command_line) {
      static const char16_t kUser[] = u"user";
      size_t i = 0;
      for (; command_line[i] && i < 4; ++i) {
        char16_t c = command_line[i];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != kUser[i]) return E_INVALIDARG;
      }
      if (i != 4 || command_line[4]) return E_INVALIDARG;
      per_user = true;
    }
    if (install) return per_user ? RegisterServerPerUser() : DllRegisterServer();
    return per_user ? UnregisterServerPerUser() : DllUnregisterServer();
  }

  // Releases the cached class factories (and with them the singletons they keep).
  void Term() {
    std::vector<IUnknown*> factories;
    {
      std::lock_guard<std::mutex> guard(lock_);
      factories.swap(factories_);
      factories_.assign(factories.size(), nullptr);
    }
    for (IUnknown* f : factories)
      if (f) f->Release();
  }

 private:
  const _ATL_OBJMAP_ENTRY* map_;
  const GUID* libid_;
  std::mutex lock_;
  std::vector<IUnknown*> factories_;
};

typedef HRESULT (*LPFNGETCLASSOBJECT)(REFCLSID, REFIID, void**);
typedef HRESULT (*LPFNCANUNLOADNOW)();
typedef HRESULT (*LPFNREGISTERSERVER)();
typedef HRESULT (*LPFNDLLINSTALL)(BOOL, LPCWSTR);

// An export of a module as a typed function pointer (null when the module lacks it).
template <class F>
F KxGetProcAddress(HMODULE module, LPCSTR name) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

#define KX_COM_EXPORT extern "C" __attribute__((visibility("default")))

// The entry points of a COM server library, all served by `module` (a CAtlModule).
// HKCUDllRegisterServer/HKCUDllUnregisterServer register for the current user only, as
// DllInstall(TRUE/FALSE, L"user") does.
#define KX_DECLARE_COM_SERVER_EXPORTS(module)                                                     \
  KX_COM_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {              \
    return (module).DllGetClassObject(clsid, iid, out);                                          \
  }                                                                                              \
  KX_COM_EXPORT HRESULT DllCanUnloadNow() { return (module).DllCanUnloadNow(); }                 \
  KX_COM_EXPORT HRESULT DllRegisterServer() { return (module).DllRegisterServer(); }             \
  KX_COM_EXPORT HRESULT DllUnregisterServer() { return (module).DllUnregisterServer(); }         \
  KX_COM_EXPORT HRESULT HKCUDllRegisterServer() { return (module).RegisterServerPerUser(); }     \
  KX_COM_EXPORT HRESULT HKCUDllUnregisterServer() { return (module).UnregisterServerPerUser(); } \
  KX_COM_EXPORT HRESULT DllInstall(BOOL install, LPCWSTR command_line) {                         \
    return (module).DllInstall(install, command_line);                                           \
  }
