// For fuzz targets of readers that take a file name: every input becomes the whole content of one
// host file, made once per process in the temporary folder and removed at exit.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kx_fuzz {

namespace detail {
inline std::string& InputFilePath() {
  static std::string path;
  return path;
}
}  // namespace detail

// Writes the input into the file and answers the file's host path. The file's name begins with
// prefix (the first call's prefix names it for the whole run).
inline const std::string& WriteInputFile(const char* prefix, const uint8_t* data, size_t size) {
  std::string& path = detail::InputFilePath();
  if (path.empty()) {
    const char* temp = std::getenv("TMPDIR");
    std::string pattern = std::string(temp && *temp ? temp : "/tmp") + "/" + prefix + "-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) std::abort();
    close(fd);
    path = pattern;
    std::atexit([] { std::remove(detail::InputFilePath().c_str()); });
  }
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  if (size && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
  return path;
}

}  // namespace kx_fuzz
