/*
 * Decides whether a folder may be swept. MaySweepFolder first requires an existing folder, then
 * accepts a marker already present; without one it writes the marker only if the setting is a
 * choice of the module, and otherwise logs the refusal. Settings are compared as text, without
 * expanding "%TEMP%".
 */
#include "runtime/cache/cache_marker.h"

#include <string>

#include "kx/files.h"
#include "runtime/constants/module_values.h"
#include "runtime/log/log_record.h"
#include "runtime/system/cache_folder.h"

namespace CacheManager {
namespace {

constexpr char kMarkerText[] =
    "This folder is a local file cache. Its cache manager deletes the oldest folders two levels "
    "below it to keep it under its size limit.\r\n";

CBstr WithoutFinalBackslash(const CBstr& text) {
  int length = text.GetLength();
  while (length > 0 && (text[length - 1] == u'\\' || text[length - 1] == u'/')) --length;
  return text.Left(length);
}

bool SameFolder(const CBstr& a, const CBstr& b) {
  // Two empty texts do not match, so an empty default folder cannot make a setting count as the
  // module's choice.
  return !a.IsEmpty() && !b.IsEmpty() && WithoutFinalBackslash(a).CompareNoCase(WithoutFinalBackslash(b)) == 0;
}

CBstr MarkerPath(const CBstr& folder) { return WithoutFinalBackslash(folder) + u"\\" + kMarkerFileName; }

}  // namespace

bool IsModuleChosenCacheFolder(const CBstr& setting) {
  if (setting.IsBlank()) return true;
  const CBstr moduleFolder(ModuleFolder().GetString());
  if (SameFolder(setting, Global::DefaultCacheFolder(moduleFolder))) return true;
  const CBstr name = CBstr(u"\\") + Global::kCacheFolderName;
  if (SameFolder(setting, CBstr(u"%TEMP%") + name)) return true;
  if (!moduleFolder.IsEmpty() && SameFolder(setting, moduleFolder + name)) return true;
  const CBstr trimmed = WithoutFinalBackslash(setting);
  // Accepts one drive letter, a colon and the folder name, such as "d:\Kx_80"; the length check
  // comes first so that the indexing stays within the text.
  if (trimmed.GetLength() == 2 + name.GetLength() && trimmed[1] == u':' &&
      ((trimmed[0] >= u'A' && trimmed[0] <= u'Z') || (trimmed[0] >= u'a' && trimmed[0] <= u'z')))
    return trimmed.Mid(2).CompareNoCase(name) == 0;
  return false;
}

bool HasMarker(const CBstr& folder) {
  const DWORD attributes = GetFileAttributesW(MarkerPath(folder));
  // A directory with the marker's name does not count.
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool WriteMarker(const CBstr& folder) {
  // CREATE_NEW fails when the file exists, so a marker put there by the user is not overwritten.
  HANDLE file = CreateFileW(MarkerPath(folder), FILE_GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(file, kMarkerText, sizeof kMarkerText - 1, &written, nullptr);
    CloseHandle(file);
  }
  // Asking again covers both cases: an existing marker gives true although the creation failed,
  // and a folder that cannot be written gives false.
  return HasMarker(folder);
}

bool MaySweepFolder(const CBstr& setting, const CBstr& folder) {
  const DWORD attributes = GetFileAttributesW(folder);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  if (HasMarker(folder)) return true;
  if (IsModuleChosenCacheFolder(setting)) return WriteMarker(folder);
  CBstr text;
  text.Format(u"\n\n The cache folder %s is not swept: it has no %s file \n\n", folder.GetString(), kMarkerFileName);
  CLogRecord record("CCacheMgr::Sweep", true, true, false, nullptr, g_pLogMQ);
  record.AddMsg(text);
  return false;
}

}  // namespace CacheManager
