// Feeds arbitrary bytes to the CSV reader as the content of a file and reads every row; reading
// must never crash, hang or grow a row past the reader's limit.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_input_file.h"
#include "kx/files.h"
#include "runtime/csv/csv_resource.h"
#include "runtime/errors/gen_exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& input = kx_fuzz::WriteInputFile("kxcsv-fuzz", data, size);

  // A small limit so that long inputs also reach the limit's error path.
  constexpr size_t kLimit = 256;
  CCSVResource csv(kLimit);
  const std::u16string path = KxWindowsPath(input);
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
