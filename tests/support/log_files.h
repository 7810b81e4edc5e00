// The files loggers leave, and their settings in the product's registry key: the names of the
// files in a folder, the lines of a file (each must end in CR LF), and a value of a section under
// "Software\Brindle\Corvana\" written or removed.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "kx/files.h"
#include "kx/registry.h"

namespace kxtest {

// Writes the value (or removes it, for nullopt) under root's "Software\Brindle\Corvana\<section>".
inline void SetProductSetting(const std::u16string& section, const char16_t* name, std::optional<std::u16string> value,
                              HKEY root = HKEY_CURRENT_USER) {
  const std::u16string path = u"Software\\Brindle\\Corvana\\" + section;
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), 0);
  if (value) {
    const auto bytes = static_cast<DWORD>((value->size() + 1) * sizeof(char16_t));
    EXPECT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value->c_str()), bytes), 0);
  } else {
    RegDeleteValueW(key, name);
  }
  RegCloseKey(key);
}

// The names of the files in a folder, sorted.
inline std::vector<std::string> FilesIn(const std::u16string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(KxHostPath(folder.c_str()), error))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

inline std::vector<std::string> LinesOf(const std::u16string& file) {
  std::ifstream in(KxHostPath(file.c_str()), std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    EXPECT_TRUE(!line.empty() && line.back() == '\r') << "a line without CR LF: " << line;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

}  // namespace kxtest
