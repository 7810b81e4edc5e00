// Per-module data resources behind FindResourceW, LoadResource, LockResource and SizeofResource.
// A module registers its resources for its own handle while it loads, as it does its strings:
//     static const BYTE kIcon[] = {...};
//     static const KxDataResource kData[] = {{RT_RCDATA, 210, kIcon, sizeof(kIcon)}};
//     KX_MODULE_DATA_RESOURCES(kData);
// Resources are named by number (MAKEINTRESOURCEW); the data must outlive the registration (static
// data does). A loaded resource is read-only and is never freed by the caller.
#pragma once

#include <cstddef>

#include "kx/global_memory.h"
#include "kx/module_self.h"
#include "kx/types.h"

struct KxResourceInfo;
typedef const KxResourceInfo* HRSRC;

// MAKEINTRESOURCEW and IS_INTRESOURCE come with kx/types.h.
#define RT_RCDATA MAKEINTRESOURCEW(10)

struct KxDataResource {
  LPCWSTR type;  // MAKEINTRESOURCEW(n), e.g. RT_RCDATA
  UINT id;
  const void* data;
  DWORD size;
};

// Adds the entries to the module's resources (a later entry with the same type and id wins).
void KxRegisterDataResources(HINSTANCE module, const KxDataResource* entries, size_t count);
void KxUnregisterDataResources(HINSTANCE module);

// Null module: the main program. A name or type given as text is not served. Not found: null
// with ERROR_RESOURCE_TYPE_NOT_FOUND (no resource of that type) or ERROR_RESOURCE_NAME_NOT_FOUND.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
// The resource's data handle (LockResource gives its address); null with ERROR_INVALID_HANDLE for
// a null resource.
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL data);
// Size in bytes; 0 with ERROR_INVALID_HANDLE for a null resource.
DWORD SizeofResource(HMODULE module, HRSRC resource);

namespace kx_resource_detail {
class Registration {
 public:
  Registration(HINSTANCE module, const KxDataResource* entries, size_t count) : module_(module) {
    KxRegisterDataResources(module, entries, count);
  }
  ~Registration() { KxUnregisterDataResources(module_); }
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;

 private:
  HINSTANCE module_;  // kept: no loader query while the module unloads
};
}  // namespace kx_resource_detail

#define KX_MODULE_DATA_RESOURCES(array)                                                            \
  static const kx_resource_detail::Registration kx_data_resources_registration_##array(           \
      KxThisModule(), array, sizeof(array) / sizeof((array)[0]))
