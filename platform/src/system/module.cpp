/*
 * Puts the module calls on top of the dynamic loader. A module handle is the load base of its
 * library, so bases found through dladdr can be compared with handles directly. LoadLibraryExW
 * records the dlopen handle and a count under that base, FreeLibrary takes them back, and
 * GetProcAddress uses the record or borrows a loader reference for modules that have none. dlopen
 * and dlclose run outside the state's lock, because library constructors and destructors may call
 * back in here.
 */
#include "kx/module.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "fold_case.h"
#include "kx/codepage.h"
#include "kx/files.h"
#include "kx/hresult.h"
#include "last_error.h"
#include "path_map.h"

namespace kx::sys {
namespace {

struct LoadedModule {
  void* library = nullptr;  // the dlopen handle
  unsigned count = 0;       // LoadLibrary calls not yet matched by FreeLibrary
};

struct ModuleState {
  std::mutex mutex;
  std::map<uintptr_t, LoadedModule> loaded;  // by load base
};

ModuleState& State() {
  // Never destroyed, so static destructors that free a library at exit still find the map and its
  // mutex.
  static auto* state = new ModuleState;
  return *state;
}

// dladdr accepts an address anywhere inside a loaded object; null, or an address in no object,
// gives null.
HMODULE BaseOf(const void* address) {
  Dl_info info{};
  return address && dladdr(address, &info) ? static_cast<HMODULE>(info.dli_fbase) : nullptr;
}

// A dlopen handle is not the load base. The link map's l_ld points at the library's dynamic
// section, which lies inside its mapping, so BaseOf can find the base from it.
HMODULE BaseOfLibrary(void* library) {
  link_map* map = nullptr;
  if (dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || !map) return nullptr;
  return BaseOf(map->l_ld);
}

HMODULE MainProgramBase() { return KxModuleOf(nullptr); }

std::string ProgramPath() {
  char buffer[4096];
  // readlink writes no terminator; the string is built from the returned length.
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

// The host file of a module handle, or "" when it names no loaded module.
std::string FileOfModule(HMODULE module) {
  if (!module || module == MainProgramBase()) return ProgramPath();
  Dl_info info{};
  // An address in the middle of a module also satisfies dladdr, but only the base itself counts as
  // a handle.
  if (!dladdr(module, &info) || info.dli_fbase != module) return std::string();
  if (!info.dli_fname || !*info.dli_fname) return ProgramPath();
  char resolved[PATH_MAX];
  return realpath(info.dli_fname, resolved) ? resolved : info.dli_fname;
}

// True for "sub\a.dll" and "C:a.dll". A bare "a.so" is false, and LoadLibraryExW then leaves it to
// dlopen's own library search.
bool LooksLikePath(std::u16string_view name) {
  return name.find_first_of(u"\\/") != std::u16string_view::npos || (name.size() >= 2 && name[1] == u':');
}

}  // namespace
}  // namespace kx::sys

using namespace kx::sys;

HMODULE LoadLibraryExW(LPCWSTR file_name, HANDLE, DWORD flags) {
  if (!file_name || !*file_name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // These modes ask for less than a normal load, while dlopen would bind the library and run its
  // constructors, so they are refused.
  if (flags & (DONT_RESOLVE_DLL_REFERENCES | LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  std::string host;
  if (LooksLikePath(file_name)) {
    DWORD error = 0;
    if (!HostPathOf(file_name, &host, &error)) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return nullptr;
    }
  } else {
    host = KxToUtf8(file_name);
  }
  // Not under our lock: the library's constructors may load modules themselves.
  void* library = dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // Without a base there is no key to record the library under, so the new reference is given
  // back.
  HMODULE base = BaseOfLibrary(library);
  if (!base) {
    dlclose(library);
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  ModuleState& state = State();
  std::lock_guard lock(state.mutex);
  // The first load creates the entry with count 0. Loading the same library again finds the same
  // base and raises the count to 2, so two FreeLibrary calls are then needed.
  LoadedModule& entry = state.loaded[reinterpret_cast<uintptr_t>(base)];
  entry.library = library;  // the same handle for every dlopen of one library
  ++entry.count;
  return base;
}

HMODULE LoadLibraryW(LPCWSTR file_name) { return LoadLibraryExW(file_name, nullptr, 0); }

// Each successful load took one dlopen reference and one count, and each call here returns one of
// both. The entry goes when the count reaches 0, after which the handle is refused unless the
// library is loaded again.
BOOL FreeLibrary(HMODULE module) {
  void* library = nullptr;
  {
    ModuleState& state = State();
    std::lock_guard lock(state.mutex);
    auto found = state.loaded.find(reinterpret_cast<uintptr_t>(module));
    if (found == state.loaded.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    library = found->second.library;
    if (--found->second.count == 0) state.loaded.erase(found);
  }
  dlclose(library);
  return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  // An ordinal is a small integer in place of a pointer; dlsym would read it as a string address.
  if (!name || IS_INTRESOURCE(name)) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  void* library = nullptr;
  bool borrowed = false;
  {
    ModuleState& state = State();
    std::lock_guard lock(state.mutex);
    auto found = state.loaded.find(reinterpret_cast<uintptr_t>(module ? module : MainProgramBase()));
    if (found != state.loaded.end()) library = found->second.library;
  }
  if (!library) {
    // A module loaded by other means (linked, or the main program): borrow a reference.
    const std::string file = FileOfModule(module);
    if (file.empty()) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return nullptr;
    }
    const bool main_program = !module || module == MainProgramBase();
    // RTLD_NOLOAD yields a handle only for a library already in the process, so a look-up never
    // loads one. A null name stands for the main program.
    library = dlopen(main_program ? nullptr : file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!library) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return nullptr;
    }
    borrowed = true;
  }
  void* symbol = dlsym(library, name);
  // Drops just the reference borrowed above; whatever loaded the module still holds its own.
  if (borrowed) dlclose(library);
  // dlsym also searches the module's dependencies; only the module's own symbols count.
  const HMODULE wanted = module ? module : MainProgramBase();
  // Asking a plug-in for "malloc" may find the C library's, whose base differs from the plug-in's,
  // so it is reported as not found.
  if (!symbol || BaseOf(symbol) != wanted) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}

// Finds a module already in the process without taking a reference, so the result needs no
// FreeLibrary. Names with a separator or drive are compared as host paths, others by file name
// without regard to case.
HMODULE GetModuleHandleW(LPCWSTR module_name) {
  if (!module_name) return MainProgramBase();
  struct Search {
    std::u16string wanted;
    bool by_path;
    std::string host;
    HMODULE found = nullptr;
  } search{module_name, LooksLikePath(module_name), {}};
  if (search.by_path) {
    DWORD error = 0;
    // An empty host matches nothing in the callback, so an unmappable path ends as a module not
    // found.
    if (!HostPathOf(module_name, &search.host, &error)) search.host.clear();
  }
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) -> int {
        auto* search = static_cast<Search*>(data);
        // The main program is normally listed with an empty name; it is reached by passing a null
        // module_name instead.
        if (!info->dlpi_name || !*info->dlpi_name) return 0;
        const std::string file = info->dlpi_name;
        bool match = false;
        if (search->by_path) {
          char resolved[PATH_MAX];
          match = !search->host.empty() &&
                  (file == search->host || (realpath(file.c_str(), resolved) && search->host == resolved));
        } else {
          // Only the last component counts: "/usr/lib/libfoo.so" is compared as "libfoo.so".
          // Without a slash, npos + 1 wraps to 0 and the whole name is used.
          match = EqualsNoCase(KxFromUtf8(file.substr(file.rfind('/') + 1)), search->wanted);
        }
        // The program headers are mapped as part of the module, so their address leads BaseOf to
        // its base.
        if (match) search->found = BaseOf(info->dlpi_phdr);
        // A nonzero return stops the iteration, so the first match in the loader's order wins.
        return match ? 1 : 0;
      },
      &search);
  if (!search.found) SetLastError(ERROR_MOD_NOT_FOUND);
  return search.found;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR file_name, DWORD size) {
  const std::string host = FileOfModule(module);
  if (host.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  const std::u16string name = KxWindowsPath(host);
  if (!file_name || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Unlike CopyOut, a short buffer gets a cut, terminated name: size 4 for "C:\a.so" stores "C:\"
  // and returns 4. A full copy returns less than size, which tells the two apart.
  if (size <= name.size()) {
    std::memcpy(file_name, name.data(), (size - 1) * 2);
    file_name[size - 1] = u'\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(file_name, name.c_str(), (name.size() + 1) * 2);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(name.size());
}
