/*
 * Hashes a string's UTF-16 code units with SHA-1 and writes the digest as hexadecimal text, for
 * module callers directly and for COM callers through GenerateHash.
 */
#include "daradovad_hash.h"

#include <string>
#include <vector>

#include "kx/bstr.h"
#include "kx/text.h"
#include "runtime/com/method_boundary.h"
#include "sha1.h"

namespace Global {

std::u16string Sha1HexOfText(const char16_t* text) {
  const int length = lstrlenW(text);
  std::vector<uint8_t> bytes(static_cast<size_t>(length) * 2);
  for (int i = 0; i < length; ++i) {
    // The low byte goes first whatever the machine's byte order: u'A' (0x0041) becomes 41 00.
    bytes[2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
  }
  CSHA1 sha1;
  sha1.Update(bytes.data(), bytes.size());
  uint8_t digest[CSHA1::kDigestSize];
  sha1.Final(digest);
  static const char16_t kDigits[] = u"0123456789abcdef";
  std::u16string hex;
  hex.reserve(2 * CSHA1::kDigestSize);
  for (uint8_t byte : digest) {
    // High half first, so byte 0xA3 gives "a3".
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0F];
  }
  return hex;
}

}  // namespace Global

HRESULT CDaradovadHash::GenerateHash(BSTR value, BSTR* hash) {
  return KxMethod(this, "GenerateHash", [&]() -> HRESULT {
    if (!hash) return E_POINTER;
    *hash = nullptr;
    // The out-parameter is already null here, so the caller never sees an old pointer.
    if (!value) return S_FALSE;
    const std::u16string hex = Global::Sha1HexOfText(value);
    *hash = SysAllocStringLen(hex.data(), static_cast<UINT>(hex.size()));
    return *hash ? S_OK : E_OUTOFMEMORY;
  });
}
