// Helpers of the transfer-filter tests: a filter written as one comparable line, and the texts
// of thrown support-library exceptions.
#pragma once

#include <string>
#include <vector>

#include "kx/codepage.h"
#include "runtime/auxiliary/transfer_filter.h"

namespace filter_test {

inline std::string Narrow(const std::u16string& text) { return KxToUtf8(text); }

// "options|folder|pattern|exclude;exclude", options in hexadecimal.
inline std::string Describe(const NAuxiliary::IFileExploreFilter& filter) {
  char options[16];
  std::snprintf(options, sizeof options, "%02X", static_cast<unsigned>(filter.GetFlags()));
  std::string text = std::string(options) + "|" + Narrow(filter.GetFolder()) + "|" + Narrow(filter.GetPattern()) + "|";
  const std::vector<std::u16string>& excludes = filter.GetExcludeList();
  for (size_t i = 0; i < excludes.size(); ++i) text += (i ? ";" : "") + Narrow(excludes[i]);
  return text;
}

}  // namespace filter_test
