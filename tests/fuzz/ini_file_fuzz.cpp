// Feeds arbitrary bytes to CIniFile as the content of a file and looks every key up again;
// reading must never crash, hang or lose track of the sections it stored.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_input_file.h"
#include "kx/files.h"
#include "runtime/ini/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& input = kx_fuzz::WriteInputFile("kxini-fuzz", data, size);

  CIniFile ini;
  std::u16string path = KxWindowsPath(input);
  if (!ini.Load(path.c_str())) std::abort();
  for (const auto& [section, keys] : ini.GetSections()) {
    if (!ini.HasSection(section)) std::abort();
    for (const auto& [key, value] : keys)
      if (ini.GetValue(section, key).Compare(value) != 0) std::abort();
  }
  return 0;
}
