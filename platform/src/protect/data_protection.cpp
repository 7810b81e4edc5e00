// CryptProtectData / CryptUnprotectData as AES-256-GCM under the user's key.
//
// Blob: "KXDP", version 1, a 12-byte random nonce, the description's byte count (32-bit little
// endian) and its UTF-16LE bytes, the ciphertext, the 16-byte tag. The header, the description
// and the caller's entropy are authenticated data, so changing any of them makes unprotect fail.
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>
#include <memory>
#include <vector>

#include "kx/dpapi.h"
#include "kx/lasterror.h"
#include "kx/text.h"
#include "user_key.h"

namespace {

constexpr uint8_t kMagic[4] = {'K', 'X', 'D', 'P'};
constexpr uint8_t kVersion = 1;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
// The sum is 4 + 1 + 12 + 4 = 21 bytes. With the 16-byte tag, the smallest valid blob is 37 bytes.
constexpr size_t kHeaderSize = sizeof kMagic + 1 + kNonceSize + 4;

// Holds the key for one call and wipes it afterwards.
struct KeyHolder {
  kx::protect::Key key{};
  // OPENSSL_cleanse is used because a plain memset on an object about to die may be optimized
  // away. The destructor covers the early returns as well.
  ~KeyHolder() { OPENSSL_cleanse(key.data(), key.size()); }
};

// The allocation can fail and leave context null. Both users test it first in their chain of
// calls, and EVP_CIPHER_CTX_free accepts null.
struct CipherContext {
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  ~CipherContext() { EVP_CIPHER_CTX_free(context); }
};

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// A null data pointer is fine only when the size is 0.
bool BlobIsReadable(const DATA_BLOB* blob) { return blob && (blob->cbData == 0 || blob->pbData); }

// Checks the arguments both calls share; 0 when they are acceptable.
DWORD CheckCall(const DATA_BLOB* in, const DATA_BLOB* entropy, void* reserved, const CRYPTPROTECT_PROMPTSTRUCT* prompt,
                DWORD flags, const DATA_BLOB* out) {
  if (!BlobIsReadable(in) || !out || reserved || (entropy && !BlobIsReadable(entropy))) return ERROR_INVALID_PARAMETER;
  // Unknown flags and known but unsupported ones get different errors, so this mask has to let
  // CRYPTPROTECT_LOCAL_MACHINE through to the next test.
  if (flags & ~(CRYPTPROTECT_UI_FORBIDDEN | CRYPTPROTECT_LOCAL_MACHINE)) return ERROR_INVALID_FLAGS;
  if (flags & CRYPTPROTECT_LOCAL_MACHINE) return ERROR_NOT_SUPPORTED;
  // A prompt structure is tolerated as long as it asks for no prompt.
  if (prompt && prompt->dwPromptFlags != 0) return ERROR_NOT_SUPPORTED;
  return 0;
}

// A null output pointer makes EVP_CipherUpdate take the input as authenticated data only. It must
// run after the key and nonce are set and before any text is processed, with the same bytes in the
// same order on both sides. Null and empty entropy add nothing, so a blob sealed with one opens
// with the other.
bool Authenticate(EVP_CIPHER_CTX* context, const uint8_t* header, size_t header_size, const DATA_BLOB* entropy) {
  int ignored = 0;
  if (EVP_CipherUpdate(context, nullptr, &ignored, header, static_cast<int>(header_size)) != 1) return false;
  if (entropy && entropy->cbData > 0 &&
      EVP_CipherUpdate(context, nullptr, &ignored, entropy->pbData, static_cast<int>(entropy->cbData)) != 1)
    return false;
  return true;
}

// Hands the result over in LocalAlloc memory, which the caller releases with LocalFree. On failure
// out is left unchanged.
BOOL Deliver(const uint8_t* data, size_t size, DATA_BLOB* out) {
  auto* buffer = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, size));
  if (!buffer) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  if (size) std::memcpy(buffer, data, size);
  out->pbData = buffer;
  out->cbData = static_cast<DWORD>(size);
  return TRUE;
}

// Writes the low byte first whatever the machine's byte order: 260, or 0x104, becomes 04 01 00 00.
void PutLength(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetLength(const uint8_t* at) {
  uint32_t value = 0;
  // The cast comes before the shift because a byte of 0x80 or more moved up by 24 bits would not
  // fit in a signed int.
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(at[i]) << (8 * i);
  return value;
}

}  // namespace

BOOL CryptProtectData(const DATA_BLOB* in, LPCWSTR description, const DATA_BLOB* entropy, void* reserved,
                      CRYPTPROTECT_PROMPTSTRUCT* prompt, DWORD flags, DATA_BLOB* out) {
  if (DWORD error = CheckCall(in, entropy, reserved, prompt, flags, out)) return Fail(error);
  // The terminator is not stored; CryptUnprotectData adds it back.
  const size_t description_bytes = static_cast<size_t>(lstrlenW(description)) * 2;
  // Summed in 64 bits so a large input cannot wrap past the limit check. A 5-character description
  // and 100 bytes of data give 21 + 10 + 100 + 16 = 147.
  const uint64_t total = kHeaderSize + description_bytes + static_cast<uint64_t>(in->cbData) + kTagSize;
  if (total > 0x7FFFFFFFu) return Fail(ERROR_INVALID_PARAMETER);  // OpenSSL counts in int
  KeyHolder key;
  // Passing true creates the key on first use.
  if (DWORD error = kx::protect::LoadUserKey(true, key.key)) return Fail(error);

  std::vector<uint8_t> blob(static_cast<size_t>(total));
  uint8_t* p = blob.data();
  std::memcpy(p, kMagic, sizeof kMagic);
  p[sizeof kMagic] = kVersion;
  uint8_t* nonce = p + sizeof kMagic + 1;
  // The nonce must be new for each call, since GCM loses its protection when a nonce repeats under
  // one key. It is filled in before sealing because it is part of the authenticated header.
  if (RAND_bytes(nonce, kNonceSize) != 1) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  PutLength(nonce + kNonceSize, static_cast<uint32_t>(description_bytes));
  uint8_t* text = p + kHeaderSize;
  for (size_t i = 0; i < description_bytes / 2; ++i) {
    text[2 * i] = static_cast<uint8_t>(description[i]);
    text[2 * i + 1] = static_cast<uint8_t>(description[i] >> 8);
  }
  // Covers everything before the ciphertext: magic, version, nonce, length and description.
  const size_t authenticated = kHeaderSize + description_bytes;
  uint8_t* cipher_text = p + authenticated;

  CipherContext cipher;
  int written = 0, final_written = 0;
  // The order is fixed by GCM: key and nonce, authenticated data, text, final, and only then the
  // tag. The first failure stops the chain, and nothing reaches out unless all of it succeeded.
  const bool sealed =
      cipher.context && EVP_EncryptInit_ex(cipher.context, EVP_aes_256_gcm(), nullptr, key.key.data(), nonce) == 1 &&
      Authenticate(cipher.context, p, authenticated, entropy) &&
      (in->cbData == 0 ||
       EVP_EncryptUpdate(cipher.context, cipher_text, &written, in->pbData, static_cast<int>(in->cbData)) == 1) &&
      EVP_EncryptFinal_ex(cipher.context, cipher_text + written, &final_written) == 1 &&
      static_cast<size_t>(written + final_written) == in->cbData &&
      EVP_CIPHER_CTX_ctrl(cipher.context, EVP_CTRL_GCM_GET_TAG, kTagSize, cipher_text + in->cbData) == 1;
  if (!sealed) return Fail(ERROR_INVALID_DATA);
  return Deliver(blob.data(), blob.size(), out);
}

BOOL CryptUnprotectData(const DATA_BLOB* in, LPWSTR* description, const DATA_BLOB* entropy, void* reserved,
                        CRYPTPROTECT_PROMPTSTRUCT* prompt, DWORD flags, DATA_BLOB* out) {
  if (DWORD error = CheckCall(in, entropy, reserved, prompt, flags, out)) return Fail(error);
  const uint8_t* p = in->pbData;
  const size_t size = in->cbData;
  // The size test comes first so that the magic and version are read only from a blob long enough
  // to hold them. This also covers an empty blob with a null pointer.
  if (size < kHeaderSize + kTagSize || std::memcmp(p, kMagic, sizeof kMagic) != 0 || p[sizeof kMagic] != kVersion)
    return Fail(static_cast<DWORD>(NTE_BAD_DATA));
  const uint8_t* nonce = p + sizeof kMagic + 1;
  const size_t description_bytes = GetLength(nonce + kNonceSize);
  // The length is not yet authenticated, so it is bounded before use. The subtraction cannot wrap
  // because size is at least 37 here; a 147-byte blob allows at most 110 bytes. An odd count
  // cannot be UTF-16.
  if (description_bytes % 2 != 0 || description_bytes > size - kHeaderSize - kTagSize)
    return Fail(static_cast<DWORD>(NTE_BAD_DATA));
  const size_t authenticated = kHeaderSize + description_bytes;
  // For the 147-byte example with 10 description bytes, 147 - 31 - 16 leaves 100.
  const size_t cipher_size = size - authenticated - kTagSize;

  KeyHolder key;
  // Passing false matters: a newly made key could not open an existing blob.
  DWORD key_error = kx::protect::LoadUserKey(false, key.key);
  if (key_error == ERROR_FILE_NOT_FOUND) return Fail(static_cast<DWORD>(NTE_BAD_DATA));  // sealed under no key of ours
  if (key_error) return Fail(key_error);

  std::vector<uint8_t> plain(cipher_size);
  CipherContext cipher;
  int written = 0, final_written = 0;
  std::vector<uint8_t> tag(p + authenticated + cipher_size, p + size);
  // The expected tag must be set before EVP_DecryptFinal_ex, which is the call that verifies it.
  // Until that succeeds, the bytes in plain are unverified and must not be handed out.
  const bool opened =
      cipher.context && EVP_DecryptInit_ex(cipher.context, EVP_aes_256_gcm(), nullptr, key.key.data(), nonce) == 1 &&
      Authenticate(cipher.context, p, authenticated, entropy) &&
      (cipher_size == 0 || EVP_DecryptUpdate(cipher.context, plain.data(), &written, p + authenticated,
                                             static_cast<int>(cipher_size)) == 1) &&
      EVP_CIPHER_CTX_ctrl(cipher.context, EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1 &&
      EVP_DecryptFinal_ex(cipher.context, plain.data() + written, &final_written) == 1;
  if (!opened) {
    OPENSSL_cleanse(plain.data(), plain.size());
    return Fail(static_cast<DWORD>(NTE_BAD_DATA));
  }

  LPWSTR description_text = nullptr;
  if (description) {
    description_text = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED, description_bytes + 2));
    if (!description_text) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    const uint8_t* text = p + kHeaderSize;
    for (size_t i = 0; i < description_bytes / 2; ++i)
      description_text[i] = static_cast<char16_t>(text[2 * i] | (text[2 * i + 1] << 8));
    // The two extra bytes allocated above hold this terminator.
    description_text[description_bytes / 2] = 0;
  }
  // The data is delivered before *description is assigned, so a failed allocation leaves both
  // outputs unchanged and the description text can be freed here.
  const BOOL delivered = Deliver(plain.data(), cipher_size, out);
  OPENSSL_cleanse(plain.data(), plain.size());
  if (!delivered) {
    LocalFree(description_text);
    return FALSE;
  }
  if (description) *description = description_text;
  return TRUE;
}
