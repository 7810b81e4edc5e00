// Registration of a module's classes in the registry (see kx/com/module.h). For each class with
// registration data, under HKEY_CLASSES_ROOT:
//   CLSID\{clsid}                 = description   (replaced whole on registration)
//     ProgID                      = progid
//     VersionIndependentProgID    = version-independent progid
//     Programmable                  (empty key, when the class says so)
//     InprocServer32              = module path (GetModuleFileNameW), ThreadingModel = model
//     TypeLib                     = {libid}
//   <progid>                      = description, CLSID = {clsid}
//   <version-independent progid>  = description, CLSID = {clsid}, CurVer = progid
// Unregistration removes the class key and the ProgID keys that name this class.
#include <string>

#include "kx/com/module.h"
#include "kx/module.h"
#include "kx/registry.h"
#include "registry_text.h"

namespace {

using kx_com_detail::GuidText;

// Creates the key if needed and writes one string; a null name sets the key's default value.
bool SetText(HKEY root, const std::u16string& subkey, const char16_t* name, const std::u16string& value) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(root, subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  // The size is in bytes and includes the terminator: "ab" is written as (2 + 1) * 2 = 6 bytes.
  LSTATUS status = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                  static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

bool CreateKey(HKEY root, const std::u16string& subkey) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(root, subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

// Removes a key with everything under it. A key that does not exist counts as success, so
// registering for the first time and unregistering twice both work.
bool DeleteTree(HKEY root, const std::u16string& subkey) {
  LSTATUS status = RegDeleteTreeW(root, subkey.c_str());
  if (status == ERROR_FILE_NOT_FOUND) return true;
  if (status != ERROR_SUCCESS) return false;
  // RegDeleteTreeW leaves the key itself.
  status = RegDeleteKeyW(root, subkey.c_str());
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

// Writes the keys of one class in order. The first failure skips the remaining writes, and what is
// already written stays. Null members of reg leave out their key, except that a missing
// description becomes an empty text.
bool RegisterClass(REFCLSID clsid, const KxClassRegistration& reg, const std::u16string& path, const GUID* libid) {
  const std::u16string id = GuidText(clsid);
  const std::u16string key = u"CLSID\\" + id;
  const std::u16string description = reg.description ? reg.description : u"";
  // Clearing the class key first keeps values of an earlier registration, such as a TypeLib the
  // class no longer has, from surviving.
  bool ok = DeleteTree(HKEY_CLASSES_ROOT, key);
  ok = ok && SetText(HKEY_CLASSES_ROOT, key, nullptr, description);
  if (ok && reg.progId) ok = SetText(HKEY_CLASSES_ROOT, key + u"\\ProgID", nullptr, reg.progId);
  if (ok && reg.versionIndependentProgId)
    ok = SetText(HKEY_CLASSES_ROOT, key + u"\\VersionIndependentProgID", nullptr, reg.versionIndependentProgId);
  if (ok && reg.programmable) ok = CreateKey(HKEY_CLASSES_ROOT, key + u"\\Programmable");
  ok = ok && SetText(HKEY_CLASSES_ROOT, key + u"\\InprocServer32", nullptr, path);
  if (ok && reg.threadingModel) ok = SetText(HKEY_CLASSES_ROOT, key + u"\\InprocServer32", u"ThreadingModel", reg.threadingModel);
  if (ok && libid) ok = SetText(HKEY_CLASSES_ROOT, key + u"\\TypeLib", nullptr, GuidText(*libid));
  if (ok && reg.progId) {
    ok = SetText(HKEY_CLASSES_ROOT, reg.progId, nullptr, description) &&
         SetText(HKEY_CLASSES_ROOT, std::u16string(reg.progId) + u"\\CLSID", nullptr, id);
  }
  if (ok && reg.versionIndependentProgId) {
    std::u16string vi = reg.versionIndependentProgId;
    ok = SetText(HKEY_CLASSES_ROOT, vi, nullptr, description) && SetText(HKEY_CLASSES_ROOT, vi + u"\\CLSID", nullptr, id);
    // CurVer leads from the version-independent name to the current ProgID, so it needs both
    // names.
    if (ok && reg.progId) ok = SetText(HKEY_CLASSES_ROOT, vi + u"\\CurVer", nullptr, reg.progId);
  }
  return ok;
}

// Removes a ProgID key only when it names this class (another module may own the name now).
bool RemoveProgId(const char16_t* progid, const std::u16string& id) {
  // An empty name would give the path "\CLSID", which is no ProgID key.
  if (!progid || !*progid) return true;
  std::u16string named;
  if (!kx_com_detail::ReadText(HKEY_CLASSES_ROOT, std::u16string(progid) + u"\\CLSID", nullptr, &named)) {
    // A key without a class id is ours to remove only if it is empty of one; leave it.
    return true;
  }
  // GuidText gives upper-case digits, but the registry may hold a text written by other means.
  // Both sides are folded, so {...ab} matches {...AB}; only a to f can differ in case.
  std::u16string a = named, b = id;
  for (auto* s : {&a, &b})
    for (char16_t& c : *s)
      if (c >= u'a' && c <= u'f') c = static_cast<char16_t>(c - u'a' + u'A');
  // The name belongs to another class, so leaving it alone is a success.
  if (a != b) return true;
  return DeleteTree(HKEY_CLASSES_ROOT, progid);
}

bool UnregisterClass(REFCLSID clsid, const KxClassRegistration& reg) {
  const std::u16string id = GuidText(clsid);
  bool ok = RemoveProgId(reg.versionIndependentProgId, id);
  // The call stands left of && so that it runs even when an earlier removal failed; the same holds
  // for the next line.
  ok = RemoveProgId(reg.progId, id) && ok;
  ok = DeleteTree(HKEY_CLASSES_ROOT, u"CLSID\\" + id) && ok;
  return ok;
}

// Registers the classes of the map up to the entry with a null class id. A null map registers
// nothing and succeeds; entries without registration data are skipped.
HRESULT RegisterAll(const _ATL_OBJMAP_ENTRY* map, HMODULE module, const GUID* libid) {
  char16_t path[MAX_PATH * 4] = {};
  DWORD length = GetModuleFileNameW(module, path, static_cast<DWORD>(std::size(path)));
  // A path that does not fit fills the buffer and returns its full size, so a length equal to the
  // size means a cut path, which must not be registered.
  if (length == 0 || length >= std::size(path)) return E_FAIL;
  for (const _ATL_OBJMAP_ENTRY* e = map; e && e->pclsid; ++e) {
    const KxClassRegistration* reg = e->pfnGetRegistration ? e->pfnGetRegistration() : nullptr;
    // Registration stops at the first class that fails; classes before it stay registered.
    if (reg && !RegisterClass(*e->pclsid, *reg, path, libid)) return SELFREG_E_CLASS;
  }
  return S_OK;
}

// Unlike RegisterAll this goes on after a failure, removing as much as it can, and reports the
// failure at the end.
HRESULT UnregisterAll(const _ATL_OBJMAP_ENTRY* map) {
  HRESULT hr = S_OK;
  for (const _ATL_OBJMAP_ENTRY* e = map; e && e->pclsid; ++e) {
    const KxClassRegistration* reg = e->pfnGetRegistration ? e->pfnGetRegistration() : nullptr;
    if (reg && !UnregisterClass(*e->pclsid, *reg)) hr = SELFREG_E_CLASS;
  }
  return hr;
}

}  // namespace

// Runs work while HKEY_CLASSES_ROOT is mapped to the current user's Software\Classes, so the same
// registration code writes per user. The mapping applies to the whole process, so other threads
// using HKEY_CLASSES_ROOT see it too until work returns.
HRESULT KxWithPerUserClasses(const std::function<HRESULT()>& work) {
  HKEY classes = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Classes", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                      nullptr, &classes, nullptr) != ERROR_SUCCESS)
    return E_FAIL;
  if (RegOverridePredefKey(HKEY_CLASSES_ROOT, classes) != ERROR_SUCCESS) {
    RegCloseKey(classes);
    return E_FAIL;
  }
  const HRESULT hr = work();
  // A null key restores the predefined mapping.
  RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
  RegCloseKey(classes);
  return hr;
}

HRESULT KxRegisterObjectMap(const _ATL_OBJMAP_ENTRY* map, HMODULE module, const GUID* libid, bool per_user) {
  if (per_user) return KxWithPerUserClasses([&] { return RegisterAll(map, module, libid); });
  return RegisterAll(map, module, libid);
}

// The library id is not needed, since the TypeLib subkey goes away with the class key.
HRESULT KxUnregisterObjectMap(const _ATL_OBJMAP_ENTRY* map, const GUID*, bool per_user) {
  if (per_user) return KxWithPerUserClasses([&] { return UnregisterAll(map); });
  return UnregisterAll(map);
}
