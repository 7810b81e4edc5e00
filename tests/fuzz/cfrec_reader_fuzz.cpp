// Feeds arbitrary bytes, taken as UTF-16 units, to the object model's record reader and reads
// every record out of them; reading must never crash, hang or read past the text.
#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/records/cfrec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char16_t> text(size / 2 + 1, 0);
  if (size >= 2) std::memcpy(text.data(), data, size / 2 * 2);
  CFRec record(text.data());
  for (int i = 0; i < 10000; ++i) {
    int result = record.ReadRecord();
    if (result != 1) break;
    for (int k = 0; k < record.GetNumberOfAttributes(); ++k) {
      volatile char16_t first = record.GetValuePos(k)[0];
      (void)first;
    }
  }
  return 0;
}
