// A tiny shared library for the test that two modules in one process share the platform's
// process-wide state (built twice, as two libraries).
#include "kx/clock.h"
#include "kx/registry.h"

extern "C" ULONGLONG KxTestModuleTicks() { return GetTickCount64(); }

extern "C" LONG KxTestModuleWrite(const char16_t* name, const char16_t* text) {
  HKEY key = nullptr;
  LONG error = RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\KxModules", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                               &key, nullptr);
  if (error) return error;
  DWORD bytes = 2;
  for (const char16_t* c = text; *c; ++c) bytes += 2;
  error = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes);
  RegCloseKey(key);
  return error;
}

extern "C" LONG KxTestModuleRead(const char16_t* name, char16_t* buffer, DWORD bytes) {
  HKEY key = nullptr;
  LONG error = RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\KxModules", 0, KEY_READ, &key);
  if (error) return error;
  error = RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &bytes);
  RegCloseKey(key);
  return error;
}
