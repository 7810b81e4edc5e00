/*
 * Settles where the local cache lives: a configured setting wins, and otherwise the places are
 * tried in order and the first with room is taken. GetCacheFolder hands out the expanded path but
 * stores the unexpanded one, so a stored %TEMP% is resolved anew at each call.
 * RecheckCacheFolderAfterRegistration may blank the setting first and then goes through
 * GetCacheFolder to choose again.
 */
#include "runtime/system/cache_folder.h"

#include "kx/environment.h"
#include "kx/files.h"
#include "runtime/constants/module_values.h"
#include "runtime/log/log_record.h"
#include "runtime/system/disk_space.h"
#include "runtime/system/temp_files.h"

namespace Global {
namespace {

constexpr int kLongestRecheckedSetting = 31;

CBstr ChooseCandidate() {
  const CBstr temp = GetTempPath();
  if (!temp.IsEmpty() && temp.GetLength() < kTempPathLimit && HasRoomForCache(temp)) return CBstr(u"%TEMP%");
  const DWORD drives = GetLogicalDrives();
  for (WCHAR letter = u'C'; letter <= u'Z'; ++letter) {
    // Bit 0 of the mask is drive A, so C is tested with 1 << 2.
    if (!(drives & (1u << (letter - u'A')))) continue;
    const WCHAR root[] = {letter, u':', u'\\', 0};
    if (GetDriveTypeW(root) == DRIVE_FIXED && HasRoomForCache(root)) return CBstr(root);
  }
  const CBstr moduleFolder(ModuleFolder().GetString());
  if (!moduleFolder.IsEmpty() && HasRoomForCache(moduleFolder)) return moduleFolder;
  return CBstr();
}

}  // namespace

CBstr ExpandEnvironment(const CBstr& text) {
  WCHAR buffer[MAX_PATH] = {};
  const DWORD needed = ExpandEnvironmentStringsW(text, buffer, MAX_PATH);
  // needed includes the terminating zero, so a result of exactly MAX_PATH still fits.
  if (needed == 0 || needed > MAX_PATH) return text;
  return CBstr(static_cast<const WCHAR*>(buffer));
}

HRESULT GetCacheFolder(bool store, CBstr& folder) {
  const CBstr setting = GetCacheFolderSetting();
  if (!setting.IsBlank()) {
    folder = ExpandEnvironment(setting);
    return S_OK;
  }
  CBstr candidate = ChooseCandidate();
  if (candidate.IsEmpty()) {
    // A relative "Kx_80" would put the cache wherever the process happens to run.
    CLogRecord record("Global::GetCacheFolder", true, true, false, nullptr, g_pLogMQ);
    record.AddError(HRESULT_FROM_WIN32(ERROR_DISK_FULL), kNoCacheFolderText);
    return HRESULT_FROM_WIN32(ERROR_DISK_FULL);
  }
  // A drive root already ends in a backslash and %TEMP% does not; the results are "D:\Kx_80" and
  // "%TEMP%\Kx_80".
  if (candidate[candidate.GetLength() - 1] != u'\\') candidate += u'\\';
  candidate += kCacheFolderName;
  if (store) {
    ModuleClientSettings().Section(kConfigurationSection)[CBstr(u"CacheFolder")] = candidate;
    SetCacheFolderSetting(candidate);
  }
  folder = ExpandEnvironment(candidate);
  return S_OK;
}

void RecheckCacheFolderAfterRegistration() {
  CBstr setting = GetCacheFolderSetting();
  if (!setting.IsBlank()) {
    ULARGE_INTEGER available{}, total{};
    // When the volume cannot be queried, the setting is kept.
    if (Kx_GetDiskFreeSpace(&available, &total, ExpandEnvironment(setting), nullptr)) {
      if (available.QuadPart < kEnoughSpaceBytes || setting.GetLength() > kLongestRecheckedSetting) {
        // The blank must be stored, not just held locally, because GetCacheFolder reads the
        // setting again and would return the old folder.
        setting.Empty();
        SetCacheFolderSetting(setting);
      }
    }
  }
  if (setting.IsBlank()) {
    CBstr chosen;
    if (FAILED(GetCacheFolder(true, chosen))) {
      ModuleClientSettings().Section(kConfigurationSection)[CBstr(u"CacheFolder")] = CBstr();
      SetCacheFolderSetting(CBstr());
    }
  }
}

}  // namespace Global
