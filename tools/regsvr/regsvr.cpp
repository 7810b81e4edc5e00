// regsvr [/u] [/user] module
// Loads a COM server module and calls DllRegisterServer, or DllUnregisterServer with /u. With
// /user the classes are registered for the current user only (HKCUDllRegisterServer, or
// DllInstall(install, "user") when the module has no such export).
// Exit codes: 0 done, 1 usage, 2 the module cannot be loaded, 3 it lacks the entry point,
// 4 the entry point failed.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "kx/codepage.h"
#include "kx/com/module.h"
#include "kx/module.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: regsvr [/u] [/user] module\n");
  return 1;
}

bool IsOption(const char* arg, const char* name) {
  return (arg[0] == '/' || arg[0] == '-') && strcasecmp(arg + 1, name) == 0;
}

// "/x" or "-x" is an option; a host path such as "/tmp/lib.so" is not.
bool LooksLikeOption(const char* arg) {
  if (arg[0] != '/' && arg[0] != '-') return false;
  return !std::strpbrk(arg + 1, "/\\.");
}

}  // namespace

int main(int argc, char** argv) {
  bool unregister = false, per_user = false;
  const char* module_name = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (IsOption(argv[i], "u"))
      unregister = true;
    else if (IsOption(argv[i], "user"))
      per_user = true;
    else if (LooksLikeOption(argv[i]))
      return Usage();
    else if (module_name)
      return Usage();
    else
      module_name = argv[i];
  }
  if (!module_name) return Usage();

  std::u16string path = KxFromUtf8(module_name);
  HMODULE module = LoadLibraryW(path.c_str());
  if (!module) {
    std::fprintf(stderr, "regsvr: cannot load %s\n", module_name);
    return 2;
  }
  // Per user: the module's HKCUDllRegisterServer/HKCUDllUnregisterServer, or else
  // DllInstall(install, "user").
  const char* entry = per_user ? (unregister ? "HKCUDllUnregisterServer" : "HKCUDllRegisterServer")
                               : unregister ? "DllUnregisterServer" : "DllRegisterServer";
  HRESULT hr;
  if (auto call = KxGetProcAddress<LPFNREGISTERSERVER>(module, entry)) {
    hr = call();
  } else if (auto install = per_user ? KxGetProcAddress<LPFNDLLINSTALL>(module, "DllInstall") : nullptr) {
    entry = "DllInstall";
    hr = install(unregister ? FALSE : TRUE, u"user");
  } else {
    std::fprintf(stderr, "regsvr: %s has no %s\n", module_name, entry);
    return 3;
  }
  if (FAILED(hr)) {
    std::fprintf(stderr, "regsvr: %s in %s failed: 0x%08X\n", entry, module_name, static_cast<unsigned>(hr));
    return 4;
  }
  std::printf("%s in %s succeeded%s.\n", entry, module_name, per_user ? (unregister ? " (uninstall for the current user)" : " (for the current user)") : "");
  return 0;
}
