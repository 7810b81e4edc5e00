// The module-wide settings of the object model: its client configuration ("Tarn-Vurizure-Client.ini",
// read when the module loads and never written) and the trace switches of the registry. The module
// entry fills them once at load; afterwards they are read only, except the cache folder setting
// (re-chosen by registration or the cache-folder rule) and ShowProgress (a property of the
// connection). The module folder, the settings as read, the server address and the cache folder
// setting are ModuleFolder(), ModuleClientSettings(), ModuleServerUrl() and ModuleCacheFolder().
#pragma once

#include <atomic>

#include "kx/com/comptr.h"
#include "kx/windows.h"
#include "runtime/ini/ini_file.h"
#include "runtime/strings/cbstr.h"

// Module-wide values that are empty when the module loads and that the module entry and the
// connection set later. Each is made on first use: the module entry fills them while the
// library's own objects are still being initialised, in an order the linker chooses.
CBstr& ModuleServerUrl();          // from the configuration's KxServerURL
CBstr& ModuleCacheFolder();        // from the configuration's CacheFolder
CIniFile& ModuleClientSettings();  // the client configuration file, as read
CString& ModuleFolder();           // the folder the module was loaded from
// The process helper that the connection sets has its one slot in runtime/helpers/process_helper.h.

namespace Global {

// The section of every key of the client configuration.
inline constexpr WCHAR kConfigurationSection[] = u"Tarn-Vurizure-Configuration";
inline constexpr WCHAR kConfigurationFileName[] = u"Tarn-Vurizure-Client.ini";
// The registry key of the trace switches, under HKEY_LOCAL_MACHINE.
inline constexpr WCHAR kTraceSwitchesKey[] = u"Software\\Brindle\\Zel";

struct ModuleValues {
  CBstr configurationPath;  // the module folder + "\" + the configuration file's name

  LONG fileCache = 1;
  LONG refreshRate = 3;
  LONG objectCacheRate = 1200;
  LONG objectCacheClean = 1200;
  LONG dataCacheRate = 1200;
  LONG dataCacheClean = 1200;
  LONG listCacheRate = 10;
  LONG listCacheClean = 10;
  LONG autoLock = 1;
  LONG outProcQuillon = 0;
  LONG fetchRange = 30;
  LONG fetchAllRange = 1000;
  std::atomic<LONG> showProgress{1};
  LONG enableObjectCache = 1;
  LONG esChunkSize = 131072;
  DWORD traceLog = 0;   // 0 off, 1 errors only, other values everything
  DWORD logOutput = 1;  // 1 debugger output, other values the XML file
};

// The one set of settings of this module.
ModuleValues& GetModuleValues();

// The cache folder setting (ModuleCacheFolder()), read and replaced under one lock: registration
// and the cache-folder rule may change it while other threads read it. It may hold environment
// variables.
CBstr GetCacheFolderSetting();
void SetCacheFolderSetting(const CBstr& folder);

// The CacheFolder default: the temporary folder, "Kx_80", then "\" and the module folder's last
// component (left out when the module folder holds no "\"); empty when the temporary folder is
// unknown.
CBstr DefaultCacheFolder(const CBstr& moduleFolder);

// The module folder of a module path: the text before its last "\" (empty when it has none).
CBstr ModuleFolderOf(const WCHAR* modulePath);

// Fills `values`, ModuleFolder(), ModuleClientSettings(), ModuleCacheFolder() and
// ModuleServerUrl() from the configuration file of `moduleFolder` and the registry, in the order
// of the module entry: the numeric keys FileCache to EnableObjectCache, the trace switches,
// ESChunkSize, CacheFolder (with its default) and KxServerURL. Defaults taken go into
// ModuleClientSettings(); the file is only read.
void ReadClientConfiguration(const CBstr& moduleFolder, ModuleValues& values);

// The decimal value of a configuration text: leading blanks, a sign, the digits up to the first
// other character; 0 without digits.
LONG ConfigurationNumber(const WCHAR* text);

}  // namespace Global
