/*
 * Supplies temporary paths, fresh GUID texts and debug output. The two name makers both start from
 * GetTempPath and return an empty string on failure. They differ in that GetTempFileName creates
 * the file, while MakeTempFileName only builds a name around a GUID from NewGuidText.
 */
#include "runtime/system/temp_files.h"

#include <cstdarg>

#include "kx/debugout.h"
#include "kx/files.h"
#include "kx/format.h"
#include "kx/taskmem.h"

namespace Global {

CBstr GetTempPath() {
  WCHAR buffer[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH, buffer);
  // A result above MAX_PATH is the size the path would need, not a length written.
  if (length == 0 || length > MAX_PATH) return CBstr();
  return CBstr(static_cast<const WCHAR*>(buffer), static_cast<int>(length));
}

CBstr GetTempFileName() {
  const CBstr folder = GetTempPath();
  if (folder.IsEmpty()) return CBstr();
  WCHAR name[MAX_PATH + 1] = {};
  if (GetTempFileNameW(folder, u"KxZ", 0, name) == 0) return CBstr();
  return CBstr(name);
}

CBstr MakeTempFileName(const WCHAR* prefix, const WCHAR* extension) {
  CBstr name = GetTempPath();
  if (name.IsEmpty()) return name;
  if (prefix && *prefix) name += prefix;
  GUID guid{};
  CBstr text;
  if (FAILED(NewGuidText(guid, text))) return CBstr();  // no name rather than one that is not unique
  // The GUID text comes in braces; of its 38 characters the middle 36 are kept.
  name += text.Mid(1, text.GetLength() - 2);
  name += u'.';
  if (extension && *extension) name += extension;
  return name;
}

HRESULT NewGuidText(GUID& guid, CBstr& text) {
  HRESULT hr = CoCreateGuid(&guid);
  if (FAILED(hr)) return hr;
  LPOLESTR registryForm = nullptr;
  hr = StringFromCLSID(guid, &registryForm);
  if (FAILED(hr)) return hr;
  text = registryForm;
  CoTaskMemFree(registryForm);
  return hr;
}

void DebugTrace(const WCHAR* format, ...) {
  WCHAR buffer[4096] = {};
  va_list args;
  va_start(args, format);
  _vsnwprintf(buffer, 4096, format ? format : u"", args);  // longer output is cut
  va_end(args);
  // Trailing line breaks and blanks are dropped, so "done\r\n" is sent as "done".
  int length = lstrlenW(buffer);
  while (length > 0 && iswspace(buffer[length - 1])) buffer[--length] = 0;
  OutputDebugStringW(buffer);
}

}  // namespace Global
