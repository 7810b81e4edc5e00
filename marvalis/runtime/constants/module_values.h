// Module-wide values that are empty when the module loads and that the module entry and the
// connection set later.
#pragma once

#include "kx/com/comptr.h"
#include "kx/windows.h"
#include "runtime/ini/ini_file.h"
#include "runtime/strings/cbstr.h"

extern CBstr g_ServerURL;          // from the configuration's KxServerURL
extern CBstr g_CacheFolder;        // from the configuration's CacheFolder
extern CIniFile g_ClientSettings;  // the client configuration file, as read
extern CString g_ModuleFolder;     // the folder the module was loaded from
// Set through the connection; released when the module unloads.
extern CComPtr<IUnknown> g_ProcessHelper;
