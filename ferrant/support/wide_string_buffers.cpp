#include "support/wide_string_buffers.h"

#include <cstdlib>
#include <cstring>

#include "kx/codepage.h"

namespace {
constexpr size_t kSizePrefix = sizeof(DWORD);
}

// A lone surrogate becomes U+FFFD.
std::string WideToUTF8(std::u16string_view text) { return KxToUtf8(text); }

WCHAR* StrAllocW(DWORD n) {
  const uint64_t bytes = static_cast<uint64_t>(n) * sizeof(WCHAR) + kSizePrefix;
  if (bytes > 0xFFFFFFFFu) return nullptr;
  auto* block = static_cast<unsigned char*>(std::calloc(1, static_cast<size_t>(bytes)));
  if (!block) return nullptr;
  const DWORD size = static_cast<DWORD>(bytes);
  std::memcpy(block, &size, kSizePrefix);
  return reinterpret_cast<WCHAR*>(block + kSizePrefix);
}

void StrDisposeW(WCHAR* buffer) {
  if (!buffer) return;
  std::free(reinterpret_cast<unsigned char*>(buffer) - kSizePrefix);
}

WCHAR* WStrLCopy(WCHAR* destination, const WCHAR* source, DWORD n) {
  DWORD i = 0;
  if (source) {
    for (; i < n && source[i] != 0; ++i) destination[i] = source[i];
  }
  destination[i] = 0;
  return destination;
}
