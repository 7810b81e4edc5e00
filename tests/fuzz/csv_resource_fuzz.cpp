// Feeds arbitrary bytes to the CSV reader as the content of a file and reads every row; reading
// must never crash, hang or grow a row past the reader's limit.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kx/files.h"
#include "runtime/csv/csv_resource.h"
#include "runtime/errors/gen_exception.h"

namespace {

// One host file, reused for every input, removed at exit.
const std::string& InputPath() {
  static const std::string path = [] {
    const char* temp = std::getenv("TMPDIR");
    std::string pattern = std::string(temp && *temp ? temp : "/tmp") + "/kxcsv-fuzz-XXXXXX";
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
  FILE* file = std::fopen(InputPath().c_str(), "wb");
  if (!file) std::abort();
  if (size && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);

  // A small limit so that long inputs also reach the limit's error path.
  constexpr size_t kLimit = 256;
  CCSVResource csv(kLimit);
  const std::u16string path = KxWindowsPath(InputPath());
  try {
    if (!csv.Open(path.c_str())) std::abort();
    size_t total = 0;
    CCSVResource::Row row;
    while (csv.ReadDataRow(row)) {
      size_t rowBytes = 0;
      for (const std::string& field : row) rowBytes += field.size();
      if (rowBytes > kLimit) std::abort();
      total += rowBytes;
      if (total > size) std::abort();  // a row never holds more than the input gave
      row.clear();
    }
  } catch (const CGenException&) {
    // The row limit's clear error.
  }
  return 0;
}
