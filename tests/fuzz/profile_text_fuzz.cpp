// Feeds arbitrary bytes to the profile functions as an ini file: every section and key they list
// must be found again, and a value written must read back, whatever the file held before.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_input_file.h"
#include "kx/files.h"
#include "kx/profile.h"

namespace {

constexpr char16_t kMissing[] = u"\x01missing";

std::vector<std::u16string> Names(const char16_t* section, const std::u16string& file) {
  std::vector<char16_t> buffer(1 << 16);
  const DWORD length =
      GetPrivateProfileStringW(section, nullptr, u"", buffer.data(), DWORD(buffer.size()), file.c_str());
  std::vector<std::u16string> names;
  for (size_t at = 0; at < length;) {
    std::u16string name(buffer.data() + at);
    at += name.size() + 1;
    names.push_back(std::move(name));
  }
  return names;
}

std::u16string Value(const char16_t* section, const char16_t* key, const std::u16string& file) {
  std::vector<char16_t> buffer(1 << 16);
  const DWORD length =
      GetPrivateProfileStringW(section, key, kMissing, buffer.data(), DWORD(buffer.size()), file.c_str());
  return std::u16string(buffer.data(), length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  const std::u16string file = KxWindowsPath(kx_fuzz::WriteInputFile("kxprofile-fuzz", data, size));
  // A name holding a zero cannot come back whole through the zero-separated lists.
  const bool zeros = std::find(data, data + size, 0) != data + size;
  int checked = 0;
  for (const std::u16string& section : zeros ? std::vector<std::u16string>{} : Names(nullptr, file)) {
    for (const std::u16string& key : Names(section.c_str(), file)) {
      if (key.empty() || section.empty()) continue;  // an empty name cannot be asked for apart from the list
      if (Value(section.c_str(), key.c_str(), file) == kMissing) std::abort();
      if (++checked > 200) break;
    }
  }
  if (!WritePrivateProfileStringW(u"fuzz section", u"fuzz key", u"written", file.c_str())) std::abort();
  if (Value(u"FUZZ SECTION", u"Fuzz Key", file) != u"written") std::abort();
  if (!WritePrivateProfileStringW(u"fuzz section", u"fuzz key", nullptr, file.c_str())) std::abort();
  if (Value(u"fuzz section", u"fuzz key", file) != kMissing) std::abort();
  return 0;
}
