// A module that holds the shared units, for the test that GetModuleDir names the module's own
// folder and not the folder of the program that loaded it.
#include <cstring>

#include "kx/version_info.h"
#include "settings/settings.h"

KX_FILE_VERSION("12.053.1234.0");

extern "C" DWORD KxTestModuleDir(char16_t* buffer, DWORD size) {
  const std::u16string folder = GetModuleDir();
  if (size <= folder.size()) return 0;
  std::memcpy(buffer, folder.c_str(), (folder.size() + 1) * sizeof(char16_t));
  return static_cast<DWORD>(folder.size());
}
