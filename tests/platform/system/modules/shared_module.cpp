// A tiny shared library for the test that two modules in one process share the platform's
// process-wide state (built twice, as two libraries).
#include "kx/bstr.h"
#include "kx/clock.h"
#include "kx/errorinfo.h"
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

// Leaves an error description in the thread's error-information slot.
extern "C" HRESULT KxTestModuleSetError(const char16_t* description) {
  ICreateErrorInfo* create = nullptr;
  HRESULT hr = CreateErrorInfo(&create);
  if (FAILED(hr)) return hr;
  create->SetDescription(const_cast<char16_t*>(description));
  IErrorInfo* info = nullptr;
  hr = create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
  create->Release();
  if (FAILED(hr)) return hr;
  hr = SetErrorInfo(0, info);
  info->Release();
  return hr;
}

// Takes the thread's error information and copies its description; S_FALSE when there is none.
extern "C" HRESULT KxTestModuleTakeError(char16_t* buffer, DWORD count) {
  IErrorInfo* info = nullptr;
  HRESULT hr = GetErrorInfo(0, &info);
  if (hr != S_OK || !info) return S_FALSE;
  BSTR description = nullptr;
  info->GetDescription(&description);
  info->Release();
  DWORD i = 0;
  for (; description && description[i] && i + 1 < count; ++i) buffer[i] = description[i];
  buffer[i] = 0;
  SysFreeString(description);
  return S_OK;
}
