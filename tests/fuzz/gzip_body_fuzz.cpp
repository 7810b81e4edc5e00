// Fuzz target: gzip response bodies as a server could send them. Inflating never crashes and
// never passes its limit; a body it refuses leaves no bytes behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "http/http_gzip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kLimit = 1 << 20;
  std::vector<uint8_t> output{1, 2, 3};  // what an earlier answer left
  const bool inflated = GzipInflate(data, size, output, kLimit);
  if (output.size() > kLimit) std::abort();
  if (!inflated && !output.empty()) std::abort();
  return 0;
}
