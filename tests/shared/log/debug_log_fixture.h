// The debug log's settings in the registry, a log folder, the test clock at a local time, and the
// files the logger left.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "kx/clock.h"
#include "kx/codepage.h"
#include "kx/files.h"
#include "log/debug_log.h"
#include "settings/kx_registry.h"
#include "support/local_test_clock.h"

namespace kxtest {

inline void SetDebugLogSetting(const char16_t* name, std::optional<std::u16string> value) {
  TKxRegistry registry(KEY_ALL_ACCESS);
  ASSERT_TRUE(registry.OpenKey(u"Software\\Brindle\\Corvana\\WEB_CLNT_DEBUG", true));
  if (value) {
    registry.WriteString(name, *value);
  } else {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Brindle\\Corvana\\WEB_CLNT_DEBUG", 0, KEY_ALL_ACCESS, &key) == 0) {
      RegDeleteValueW(key, name);
      RegCloseKey(key);
    }
  }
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
