// Feeds arbitrary bytes to CIniFile as the content of a file and looks every key up again;
// reading must never crash, hang or lose track of the sections it stored.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kx/files.h"
#include "runtime/ini/ini_file.h"

namespace {

// One host file, reused for every input, removed at exit.
const std::string& InputPath() {
  static const std::string path = [] {
    const char* temp = std::getenv("TMPDIR");
    std::string pattern = std::string(temp && *temp ? temp : "/tmp") + "/kxini-fuzz-XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0) std::abort();
    close(fd);
    std::atexit([] { std::remove(InputPath().c_str()); });
    return pattern;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* out = std::fopen(InputPath().c_str(), "wb");
  if (!out) std::abort();
  if (size && std::fwrite(data, 1, size, out) != size) std::abort();
  std::fclose(out);

  CIniFile ini;
  std::u16string path = KxWindowsPath(InputPath());
  if (!ini.Load(path.c_str())) std::abort();
  for (const auto& [section, keys] : ini.GetSections()) {
    if (!ini.HasSection(section)) std::abort();
    for (const auto& [key, value] : keys)
      if (ini.GetValue(section, key).Compare(value) != 0) std::abort();
  }
  return 0;
}
