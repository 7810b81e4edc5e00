/*
 * Keeps each module-wide value in a function-local static, built on first call and returned by
 * reference.
 */
#include "runtime/constants/module_values.h"

CBstr& ModuleServerUrl() {
  static CBstr value;
  return value;
}

CBstr& ModuleCacheFolder() {
  static CBstr value;
  return value;
}

CIniFile& ModuleClientSettings() {
  static CIniFile value;
  return value;
}

CString& ModuleFolder() {
  static CString value;
  return value;
}
