/*
 * Loads the module's settings from its ini file and the registry into ModuleValues and the
 * module-wide accessors. ReadClientConfiguration drives the load: numeric keys go through
 * ReadNumber, the trace switches through ReadSwitch, and an empty cache folder falls back to
 * DefaultCacheFolder. Defaults taken for ini keys are written back into the settings in memory, so
 * later readers of those settings find the values in force. The cache folder setting is read and
 * replaced under its own lock.
 */
#include "runtime/constants/module_values.h"

#include "kx/files.h"
#include "kx/registry.h"

#include <mutex>

namespace Global {
namespace {

struct NumericKey {
  const WCHAR* name;
  LONG defaultValue;
  // A pointer to member lets one loop fill the plain LONG fields; showProgress is atomic, a
  // different type, so it is read outside the table.
  LONG ModuleValues::*member;
};

// In the order the module reads them.
constexpr NumericKey kLeadingKeys[] = {
    {u"FileCache", 1, &ModuleValues::fileCache},
    {u"RefreshRate", 3, &ModuleValues::refreshRate},
    {u"ObjectCacheRate", 1200, &ModuleValues::objectCacheRate},
    {u"ObjectCacheClean", 1200, &ModuleValues::objectCacheClean},
    {u"DataCacheRate", 1200, &ModuleValues::dataCacheRate},
    {u"DataCacheClean", 1200, &ModuleValues::dataCacheClean},
    {u"ListCacheRate", 10, &ModuleValues::listCacheRate},
    {u"ListCacheClean", 10, &ModuleValues::listCacheClean},
    {u"AutoLock", 1, &ModuleValues::autoLock},
    {u"OutProcQuillon", 0, &ModuleValues::outProcQuillon},
    {u"FetchRange", 30, &ModuleValues::fetchRange},
    {u"FetchAllRange", 1000, &ModuleValues::fetchAllRange},
};
constexpr WCHAR kShowProgress[] = u"ShowProgress";
constexpr WCHAR kEnableObjectCache[] = u"EnableObjectCache";
constexpr WCHAR kESChunkSize[] = u"ESChunkSize";
constexpr WCHAR kCacheFolder[] = u"CacheFolder";
constexpr WCHAR kServerUrl[] = u"KxServerURL";

// The key's value, or the default, which then also goes into the settings in memory.
LONG ReadNumber(CIniFile& settings, const WCHAR* key, LONG defaultValue) {
  CIniFile::KeyMap& section = settings.Section(kConfigurationSection);
  auto found = section.find(CBstr(key));
  // A key with empty text counts as absent. Text without digits does not: it yields 0, not the
  // default.
  if (found != section.end() && !found->second.IsEmpty()) return ConfigurationNumber(found->second);
  section[CBstr(key)] = CBstr(static_cast<int>(defaultValue));
  return defaultValue;
}

// A 32-bit value of the trace key; anything else counts as absent.
DWORD ReadSwitch(HKEY key, const WCHAR* name, DWORD defaultValue) {
  DWORD type = 0;
  DWORD data = 0;
  // Passes the buffer's size in and gets the value's size back. A longer value fails the query and
  // a shorter one fails the size test, so both give the default.
  DWORD size = sizeof data;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS ||
      size != sizeof data || (type != REG_DWORD && type != REG_BINARY))
    return defaultValue;
  return data;
}

std::mutex g_cacheFolderLock;

}  // namespace

CBstr DefaultCacheFolder(const CBstr& moduleFolder) {
  WCHAR temp[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH, temp);
  // GetTempPathW returns 0 on failure and the size it needs when the buffer is too small.
  if (length == 0 || length > MAX_PATH) return CBstr();
  CBstr folder(temp);
  folder += u"Kx_80";
  const int last = moduleFolder.ReverseFind(u'\\');
  if (last >= 0) {
    folder += u'\\';
    folder += moduleFolder.Mid(last + 1);
  }
  return folder;
}

CBstr GetCacheFolderSetting() {
  std::lock_guard lock(g_cacheFolderLock);
  // The returned copy is made before the lock is released.
  return ModuleCacheFolder();
}

void SetCacheFolderSetting(const CBstr& folder) {
  std::lock_guard lock(g_cacheFolderLock);
  ModuleCacheFolder() = folder;
}

ModuleValues& GetModuleValues() {
  static ModuleValues values;
  return values;
}

CBstr ModuleFolderOf(const WCHAR* modulePath) {
  const CBstr path(modulePath);
  const int last = path.ReverseFind(u'\\');
  return last >= 0 ? path.Left(last) : CBstr();
}

LONG ConfigurationNumber(const WCHAR* text) {
  if (!text) return 0;
  return wcstol(text, nullptr, 10);
}

void ReadClientConfiguration(const CBstr& moduleFolder, ModuleValues& values) {
  ModuleFolder() = moduleFolder;
  values.configurationPath = moduleFolder + u"\\" + kConfigurationFileName;
  // A missing or unreadable file leaves the settings empty: every key takes its default.
  CIniFile& settings = ModuleClientSettings();
  if (!values.configurationPath.IsEmpty()) static_cast<void>(settings.Load(values.configurationPath));

  for (const NumericKey& key : kLeadingKeys) values.*key.member = ReadNumber(settings, key.name, key.defaultValue);
  values.showProgress.store(ReadNumber(settings, kShowProgress, 1));
  values.enableObjectCache = ReadNumber(settings, kEnableObjectCache, 1);

  // Set first, so these values hold when the registry key cannot be opened.
  values.traceLog = 0;
  values.logOutput = 1;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kTraceSwitchesKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    values.traceLog = ReadSwitch(key, u"TraceLog", 0);
    values.logOutput = ReadSwitch(key, u"LogOutput", 1);
    RegCloseKey(key);
  }

  values.esChunkSize = ReadNumber(settings, kESChunkSize, 131072);

  CIniFile::KeyMap& section = settings.Section(kConfigurationSection);
  // The lookup adds an empty entry for a missing key, so missing and empty both take the default
  // below.
  CBstr cacheFolder = section[CBstr(kCacheFolder)];
  if (cacheFolder.IsEmpty()) {
    cacheFolder = DefaultCacheFolder(moduleFolder);
    section[CBstr(kCacheFolder)] = cacheFolder;
  }
  SetCacheFolderSetting(cacheFolder);

  ModuleServerUrl() = section[CBstr(kServerUrl)];  // an absent key is stored empty
}

}  // namespace Global
