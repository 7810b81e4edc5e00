// Attributes and times of host files in the designed platform's terms.
#pragma once

#include <string>

#include "kx/files.h"

namespace kx::sys {

struct FileInfo {
  DWORD attributes = 0;
  FILETIME creation{}, last_access{}, last_write{};
  uint64_t size = 0;
};

// Follows symbolic links (a dangling link is described as itself). `name` decides "hidden".
bool DescribeHostFile(const std::string& host, const std::string& name, FileInfo* info, int* error);
bool DescribeOpenFile(int fd, const std::string& name, FileInfo* info);

}  // namespace kx::sys
