// Test helpers around the thread's error information: register a ProgID for a class id, and
// take the published error object apart.
#pragma once

#include <string>

#include "kx/codepage.h"
#include "kx/com/comptr.h"
#include "kx/errorinfo.h"
#include "kx/guid.h"
#include "kx/bstr.h"
#include "kx/registry.h"
#include "support/com_text.h"

namespace kx_test {

// Writes HKEY_CURRENT_USER\Software\Classes\CLSID\{clsid}\ProgID, which the merged classes root
// serves to ProgIDFromCLSID.
inline bool RegisterProgIdForTest(REFCLSID clsid, const char16_t* progid) {
  char16_t text[40] = {};
  if (!StringFromGUID2(clsid, text, 40)) return false;
  std::u16string key = std::u16string(u"Software\\Classes\\CLSID\\") + text + u"\\ProgID";
  HKEY handle = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr) !=
      ERROR_SUCCESS)
    return false;
  std::u16string value = progid;
  LSTATUS status = RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                  static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
  RegCloseKey(handle);
  return status == ERROR_SUCCESS;
}

struct PublishedError {
  bool present = false;
  GUID guid = GUID_NULL;
  std::u16string source, description, help_file;
  DWORD help_context = 0xFFFFFFFFu;
  CComPtr<IErrorInfo> object;
};

// Empties the thread's slot and reports what was in it.
inline PublishedError TakePublishedError() {
  PublishedError result;
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || !info) return result;
  result.present = true;
  result.object.Attach(info);
  BSTR text = nullptr;
  info->GetGUID(&result.guid);
  if (info->GetSource(&text) == S_OK) result.source = kxtest::TakeText(text);
  text = nullptr;
  if (info->GetDescription(&text) == S_OK) result.description = kxtest::TakeText(text);
  text = nullptr;
  if (info->GetHelpFile(&text) == S_OK) result.help_file = kxtest::TakeText(text);
  info->GetHelpContext(&result.help_context);
  return result;
}

inline void ClearPublishedError() { SetErrorInfo(0, nullptr); }

}  // namespace kx_test
