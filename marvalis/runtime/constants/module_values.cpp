#include "runtime/constants/module_values.h"

CBstr g_ServerURL;
CBstr g_CacheFolder;
CIniFile g_ClientSettings;
CString g_ModuleFolder;
CComPtr<IUnknown> g_ProcessHelper;
