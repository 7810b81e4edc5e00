// Per-module string tables behind LoadStringW. A module registers its table for its own handle
// while it loads:
//     static const KxStringResource kStrings[] = {{108, u"New"}, {109, u"Open"}};
//     KX_MODULE_STRING_TABLE(kStrings);
// The table must outlive the registration (a static array does).
#pragma once

#include <cstddef>

#include "kx/module_self.h"
#include "kx/types.h"

struct KxStringResource {
  UINT id;
  const char16_t* text;
};

// Adds the entries to the module's table (a later entry with the same id wins).
void KxRegisterStringTable(HINSTANCE module, const KxStringResource* entries, size_t count);
void KxUnregisterStringTable(HINSTANCE module);

// Documented semantics: copies at most max - 1 characters and a terminator, returning the count
// copied; max 0 stores a read-only pointer to the text in *(LPCWSTR*)buffer and returns its
// length. An unknown id (or module) returns 0 with ERROR_RESOURCE_NAME_NOT_FOUND. A null module
// is the main program.
int LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int max);

namespace kx_string_table_detail {
class Registration {
 public:
  Registration(HINSTANCE module, const KxStringResource* entries, size_t count) : module_(module) {
    KxRegisterStringTable(module, entries, count);
  }
  ~Registration() { KxUnregisterStringTable(module_); }
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;

 private:
  HINSTANCE module_;  // kept: no loader query while the module unloads
};
}  // namespace kx_string_table_detail

#define KX_MODULE_STRING_TABLE(array)                                                              \
  static const kx_string_table_detail::Registration kx_string_table_registration_##array(         \
      KxThisModule(), array, sizeof(array) / sizeof((array)[0]))
