// Fuzz target: Base64 texts of byte-array values in server records. Decoding never crashes; a text
// it takes encodes back to a text that decodes to the same bytes; any bytes encode to a text that
// decodes to them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "kx/codepage.h"
#include "support/base64.h"
#include "support/transport_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string text = KxFromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    const std::vector<uint8_t> bytes = Base64DecodeBytes(text);
    if (Base64DecodeBytes(Base64EncodeBytes(bytes.data(), bytes.size())) != bytes) std::abort();
  } catch (const ETransportError&) {
    // not Base64: refused
  }
  const std::u16string encoded = Base64EncodeBytes(data, size);
  if (Base64DecodeBytes(encoded) != std::vector<uint8_t>(data, data + size)) std::abort();
  return 0;
}
