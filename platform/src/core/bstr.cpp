// BSTR allocation: [4-byte byte length][characters][terminator].
#include "kx/bstr.h"

#include <cstdlib>
#include <cstring>
#include "kx/text.h"

namespace {

// Allocates strings whose byte length sits just before the first character, so they may contain
// null characters. The allocating functions meet in AllocateBytes, which returns a pointer past
// the prefix; BlockOf steps back to the prefix for freeing and for reading the length. The caller
// owns the result and releases it with SysFreeString.
constexpr size_t kPrefix = sizeof(uint32_t);
constexpr UINT kMaxBytes = 0x7FFFFFF0u;  // keeps length, prefix and terminator within 32 bits

BSTR AllocateBytes(const void* data, UINT bytes) {
  if (bytes > kMaxBytes) return nullptr;
  // Three bytes after the data allow for odd lengths: 3 bytes of data are followed by zeros at
  // offsets 3, 4 and 5, so the character at offset 4 is a whole terminator.
  auto* block = static_cast<unsigned char*>(std::malloc(kPrefix + bytes + sizeof(OLECHAR) + 1));
  if (!block) return nullptr;
  uint32_t length = bytes;
  std::memcpy(block, &length, kPrefix);
  if (data)
    std::memcpy(block + kPrefix, data, bytes);
  else
    std::memset(block + kPrefix, 0, bytes);
  // Terminate both at the byte length and at the next whole character (odd byte lengths).
  std::memset(block + kPrefix + bytes, 0, sizeof(OLECHAR) + 1);
  return reinterpret_cast<BSTR>(block + kPrefix);
}

unsigned char* BlockOf(BSTR text) { return reinterpret_cast<unsigned char*>(text) - kPrefix; }

}  // namespace

BSTR SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  size_t n = 0;
  while (text[n]) ++n;
  // Checked before the cast, which would otherwise cut a large size_t down to a wrong length.
  if (n > kMaxBytes / sizeof(OLECHAR)) return nullptr;
  return SysAllocStringLen(text, static_cast<UINT>(n));
}

// Copies exactly length characters, embedded nulls included. Null text gives a zero-filled string
// of that length.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  // Keeps the multiplication from wrapping: 0x80000001 characters would become 2 bytes.
  if (length > kMaxBytes / sizeof(OLECHAR)) return nullptr;
  return AllocateBytes(text, length * static_cast<UINT>(sizeof(OLECHAR)));
}

BSTR SysAllocStringByteLen(LPCSTR bytes, UINT length) { return AllocateBytes(bytes, length); }

INT SysReAllocString(BSTR* target, const OLECHAR* text) {
  if (!target) return FALSE;
  BSTR fresh = SysAllocString(text);
  // Null text is a valid request that leaves the target null; a null result for real text means
  // the allocation failed, and the old string is kept.
  if (text && !fresh) return FALSE;
  SysFreeString(*target);  // after the copy: text may point into the old string
  *target = fresh;
  return TRUE;
}

// Here null text yields a zero-filled string, so a null result is always a failure. The old string
// is freed after the copy, as text may lie inside it.
INT SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length) {
  if (!target) return FALSE;
  BSTR fresh = SysAllocStringLen(text, length);
  if (!fresh) return FALSE;
  SysFreeString(*target);
  *target = fresh;
  return TRUE;
}

void SysFreeString(BSTR text) {
  if (text) std::free(BlockOf(text));
}

UINT SysStringByteLen(BSTR text) {
  if (!text) return 0;
  uint32_t length;
  std::memcpy(&length, BlockOf(text), kPrefix);
  return length;
}

// An odd byte length rounds down: 5 bytes count as 2 characters.
UINT SysStringLen(BSTR text) { return SysStringByteLen(text) / sizeof(OLECHAR); }

// A null string equals an empty one. The comparison receives pointers without lengths, so it ends
// at the first null character.
HRESULT VarBstrCmp(BSTR left, BSTR right, LCID, ULONG flags) {
  const OLECHAR* a = left ? left : u"";
  const OLECHAR* b = right ? right : u"";
  const int order = (flags & NORM_IGNORECASE) ? lstrcmpiW(a, b) : lstrcmpW(a, b);
  return order < 0 ? VARCMP_LT : order > 0 ? VARCMP_GT : VARCMP_EQ;
}
