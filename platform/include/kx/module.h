// Modules: shared libraries named by their load base address (see kx/module_self.h), loaded
// with dlopen. GetProcAddress finds only symbols defined in that very module, as on the
// designed platform (not those of the libraries it depends on). Names handed out are Windows
// form ("Z:\...\libname.so").
#pragma once

#include "kx/module_self.h"
#include "kx/types.h"

// A generic function pointer: GCC lets `void (*)()` be cast to any function type without a warning.
typedef void (*FARPROC)();

#define DONT_RESOLVE_DLL_REFERENCES 0x00000001u
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002u
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008u
#define LOAD_LIBRARY_AS_IMAGE_RESOURCE 0x00000020u

// A name with a drive, a separator or a host path is a file; a bare name is searched as the
// host's loader does. Data-file and unresolved loads are not supported (ERROR_NOT_SUPPORTED).
HMODULE LoadLibraryW(LPCWSTR file_name);
HMODULE LoadLibraryExW(LPCWSTR file_name, HANDLE file, DWORD flags);
BOOL FreeLibrary(HMODULE module);
FARPROC GetProcAddress(HMODULE module, LPCSTR name);  // by name only, no ordinals
// Null names the main program; otherwise a loaded module by file name (case ignored) or path.
HMODULE GetModuleHandleW(LPCWSTR module_name);
// Null names the main program. A truncated name returns `size` with ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR file_name, DWORD size);
