// Feeds arbitrary bytes to the reader of the customization section cache files: it must never
// crash, hang or grow without bound, and what it takes must be written back to the same text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "customization/section_cache_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string text;
  if (!Global::DecodeSectionCache(bytes, text)) {
    if (!text.empty()) std::abort();
    return 0;
  }
  std::string again;
  if (!Global::DecodeSectionCache(Global::EncodeSectionCache(text), again) || again != text) std::abort();
  return 0;
}
