// CoInitialize counters, the process's class table, module loading and activation
// (see kx/com/activation.h).
#include "kx/com/activation.h"

#include <map>
#include <mutex>
#include <string>

#include "builtin_classes.h"
#include "kx/com/comptr.h"
#include "kx/com/error_info.h"
#include "kx/com/iclassfactory.h"
#include "kx/com/module.h"
#include "kx/environment.h"
#include "kx/guid.h"
#include "kx/module.h"
#include "kx/taskmem.h"
#include "kx/text.h"
#include "registry_text.h"

namespace {

// Answers COM activation within the process: class IDs become class objects, class objects become
// instances, and ProgIDs are translated to class IDs and back. CoCreateInstance and
// CoCreateInstanceEx both go through CoGetClassObject, which tries the objects registered here,
// then the built-in classes, then the module named in the registry. Registrations and loaded
// modules share one state behind one mutex, and QueryInterface, the final Release and LoadLibraryW
// run with that mutex free. The counter below is per thread and only the CoInitialize family uses
// it, so activation does not depend on it.
thread_local LONG t_init_count = 0;

struct RegisteredClass {
  CLSID clsid;
  IUnknown* object;  // referenced
  DWORD context;
};

// Process-wide state of activation: never destroyed, so objects registered or modules loaded
// when the process ends stay reachable.
struct ActivationState {
  std::mutex lock;
  std::map<DWORD, RegisteredClass> classes;
  // 0 is kept out of use, because CoRegisterClassObject stores 0 in *cookie when it fails.
  DWORD next_cookie = 1;
  std::map<std::u16string, HMODULE> modules;  // by lower-case path
};
ActivationState& State() {
  static ActivationState* state = new ActivationState;
  return *state;
}

// Looks the class up among the registered objects. *found separates "nobody registered it" from
// the result of QueryInterface: once an object is found, its answer is final, even a failure.
HRESULT FromRegisteredClass(REFCLSID clsid, REFIID iid, void** out, bool* found) {
  CComPtr<IUnknown> object;
  {
    ActivationState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    for (auto& [cookie, entry] : s.classes) {
      if (entry.clsid == clsid) {
        // Takes a reference under the lock, so a concurrent CoRevokeClassObject cannot destroy the
        // object before the query below. The map is ordered by cookie, so of several registrations
        // of one class the lowest cookie wins.
        object = entry.object;
        break;
      }
    }
  }
  *found = object != nullptr;
  if (!object) return S_FALSE;
  // Runs after the lock is released: the object's code may call back into activation, and
  // std::mutex cannot be locked twice by one thread.
  return object->QueryInterface(iid, out);
}

std::u16string Lower(std::u16string text) {
  for (char16_t& c : text) c = KxCharLower(c);
  return text;
}

// Loads the module once per process; it stays loaded (objects of it may live anywhere).
HMODULE LoadServerModule(const std::u16string& path) {
  // Only the key is lower-cased, so spellings that differ in case share one entry; the load uses
  // the path as given.
  std::u16string key = Lower(path);
  ActivationState& s = State();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.modules.find(key);
    if (it != s.modules.end()) return it->second;
  }
  // Loaded outside the lock: a module's initialisation may itself create objects.
  HMODULE module = LoadLibraryW(path.c_str());
  // A failed load is not recorded, so the next request for the class tries again.
  if (!module) return nullptr;
  std::lock_guard<std::mutex> guard(s.lock);
  auto [it, inserted] = s.modules.emplace(key, module);
  if (!inserted) FreeLibrary(module);  // another thread loaded it meanwhile: keep one reference
  return it->second;
}

// True when the machine name (leading backslashes allowed) is this computer's name, compared without
// regard to case: such a request is served as a local one.
bool NamesThisMachine(const WCHAR* name) {
  while (*name == u'\\') ++name;
  WCHAR own[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(own, &size) || size == 0) return false;
  std::u16string_view given(name);
  // On success GetComputerNameW sets size to the length without the terminator, so it compares
  // directly with the view's length.
  if (given.size() != size) return false;
  for (DWORD i = 0; i < size; ++i)
    if (KxCharUpper(given[i]) != KxCharUpper(own[i])) return false;
  return true;
}

// A host name other than this computer's makes the request remote whatever the context says.
// Otherwise any local context bit keeps it local: CLSCTX_REMOTE_SERVER | CLSCTX_INPROC_SERVER is
// served here, CLSCTX_REMOTE_SERVER alone is remote.
bool IsRemoteRequest(DWORD context, const COSERVERINFO* server) {
  if (server && server->pwszName && server->pwszName[0]) {
    if (!NamesThisMachine(server->pwszName)) return true;
    return !(context & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER));
  }
  return (context & CLSCTX_REMOTE_SERVER) && !(context & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER));
}

HRESULT Fail(HRESULT hr, const std::u16string& text) { return KxErrorAtBoundary(hr, text.c_str(), u"COM"); }

}  // namespace

HRESULT CoInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

// The first call on a thread gives S_OK and nested ones S_FALSE, which is still a success and
// needs its own CoUninitialize. The concurrency model is ignored, so asking for a different one
// does not fail.
HRESULT CoInitializeEx(LPVOID, DWORD) { return ++t_init_count == 1 ? S_OK : S_FALSE; }

void CoUninitialize() {
  // Surplus calls are ignored; a negative count would make a later first CoInitializeEx answer
  // S_FALSE.
  if (t_init_count > 0) --t_init_count;
}

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* object, DWORD context, DWORD, LPDWORD cookie) {
  if (cookie) *cookie = 0;
  if (!object || !cookie) return E_INVALIDARG;
  ActivationState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  DWORD id = s.next_cookie++;
  // Skips 0 when the counter wraps around.
  if (s.next_cookie == 0) s.next_cookie = 1;
  // This reference belongs to the table until CoRevokeClassObject releases it.
  object->AddRef();
  s.classes[id] = RegisteredClass{clsid, object, context};
  *cookie = id;
  return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie) {
  IUnknown* object = nullptr;
  {
    ActivationState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.classes.find(cookie);
    if (it == s.classes.end()) return E_INVALIDARG;
    object = it->second.object;
    s.classes.erase(it);
  }
  // The entry is already gone and the lock is free, so a destructor run by this release may call
  // activation functions again.
  object->Release();
  return S_OK;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, COSERVERINFO* server, REFIID iid, LPVOID* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  bool found = false;
  // Registered objects come before the remote check, so they serve even requests that name another
  // host.
  HRESULT hr = FromRegisteredClass(clsid, iid, out, &found);
  if (found) return hr;

  const std::u16string clsid_text = kx_com_detail::GuidText(clsid);
  if (IsRemoteRequest(context, server)) {
    std::u16string host = server && server->pwszName ? server->pwszName : u"";
    return Fail(CO_E_SERVER_EXEC_FAILURE,
                u"Remote activation is not available: class " + clsid_text +
                    (host.empty() ? u"" : u" on host \"" + host + u"\"") +
                    u" can be served only by a class object registered in this process.");
  }
  hr = kx_com_detail::BuiltInClassObject(clsid, iid, out);
  // S_FALSE means "not built in" and is a success code, so a FAILED test would not do here.
  // Built-in classes are answered before the context is examined.
  if (hr != S_FALSE) return hr;
  // A local-server request passes too and is served by the in-process module below; a request for
  // a handler alone stops here.
  if (!(context & (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER)))
    return Fail(REGDB_E_CLASSNOTREG, u"Class " + clsid_text + u" is not available in the requested context.");

  std::u16string path;
  if (!kx_com_detail::ReadText(HKEY_CLASSES_ROOT, u"CLSID\\" + clsid_text + u"\\InprocServer32", nullptr, &path) ||
      path.empty())
    return Fail(REGDB_E_CLASSNOTREG, u"Class " + clsid_text + u" is not registered.");
  HMODULE module = LoadServerModule(path);
  if (!module) return Fail(CO_E_DLLNOTFOUND, u"The module \"" + path + u"\" of class " + clsid_text + u" cannot be loaded.");
  auto get_class_object = KxGetProcAddress<LPFNGETCLASSOBJECT>(module, "DllGetClassObject");
  if (!get_class_object)
    return Fail(CO_E_ERRORINDLL, u"The module \"" + path + u"\" has no DllGetClassObject.");
  hr = get_class_object(clsid, iid, out);
  // Callers get a null pointer on failure whatever the module left in *out.
  if (FAILED(hr)) *out = nullptr;
  return hr;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, LPVOID* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CComPtr<IClassFactory> factory;
  HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(outer, iid, out);
  if (FAILED(hr)) *out = nullptr;
  return hr;
}

// Creates one object and asks it for each interface in results. Every entry gets its own HRESULT,
// and entries that succeed each hold a reference the caller must release.
HRESULT CoCreateInstanceEx(REFCLSID clsid, IUnknown* outer, DWORD context, COSERVERINFO* server, DWORD count,
                           MULTI_QI* results) {
  if (count == 0 || !results) return E_INVALIDARG;
  for (DWORD i = 0; i < count; ++i) {
    if (!results[i].pIID) return E_INVALIDARG;
    results[i].pItf = nullptr;
    results[i].hr = E_NOINTERFACE;
  }
  CComPtr<IClassFactory> factory;
  HRESULT hr = CoGetClassObject(clsid, context, server, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  CComPtr<IUnknown> object;
  // Asks for IUnknown first, the one interface COM allows at creation when outer is given; the
  // requested ones are queried afterwards.
  if (SUCCEEDED(hr)) hr = factory->CreateInstance(outer, IID_IUnknown, reinterpret_cast<void**>(&object));
  if (FAILED(hr)) {
    // With no object there is nothing to query, so every entry reports the same creation error.
    for (DWORD i = 0; i < count; ++i) results[i].hr = hr;
    return hr;
  }
  DWORD answered = 0;
  for (DWORD i = 0; i < count; ++i) {
    results[i].hr = object->QueryInterface(*results[i].pIID, reinterpret_cast<void**>(&results[i].pItf));
    if (SUCCEEDED(results[i].hr)) ++answered;
  }
  if (answered == count) return S_OK;
  // With three interfaces asked for, two answers give CO_S_NOTALLINTERFACES, a success code, so
  // callers must check each hr; no answer gives E_NOINTERFACE.
  return answered ? CO_S_NOTALLINTERFACES : E_NOINTERFACE;
}

HRESULT CLSIDFromProgID(LPCOLESTR progid, CLSID* clsid) {
  if (!progid || !clsid) return E_INVALIDARG;
  *clsid = GUID_NULL;
  std::u16string name = progid;
  if (name.empty()) return CO_E_CLASSSTRING;
  std::u16string current;
  // A version-independent name is redirected once: if App.Doc has CurVer "App.Doc.2", the class ID
  // is read from App.Doc.2\CLSID. A CurVer on the second name is not followed.
  if (kx_com_detail::ReadText(HKEY_CLASSES_ROOT, name + u"\\CurVer", nullptr, &current) && !current.empty())
    name = current;
  std::u16string text;
  if (!kx_com_detail::ReadText(HKEY_CLASSES_ROOT, name + u"\\CLSID", nullptr, &text)) return CO_E_CLASSSTRING;
  return CLSIDFromString(text.c_str(), clsid) == S_OK ? S_OK : CO_E_CLASSSTRING;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progid) {
  if (!progid) return E_INVALIDARG;
  *progid = nullptr;
  std::u16string text;
  if (!kx_com_detail::ReadText(HKEY_CLASSES_ROOT, u"CLSID\\" + kx_com_detail::GuidText(clsid) + u"\\ProgID", nullptr, &text) ||
      text.empty())
    return REGDB_E_CLASSNOTREG;
  // Counts the terminator: a ProgID of 7 characters needs 8 * 2 = 16 bytes. The caller frees the
  // copy with CoTaskMemFree.
  size_t bytes = (text.size() + 1) * sizeof(OLECHAR);
  auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
  if (!copy) return E_OUTOFMEMORY;
  std::char_traits<char16_t>::copy(copy, text.c_str(), text.size() + 1);
  *progid = copy;
  return S_OK;
}
