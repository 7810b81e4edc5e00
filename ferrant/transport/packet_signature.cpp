#include "transport/packet_signature.h"

// The plain SHA-256 functions hash on a context on the stack: no context is allocated, no
// provider is looked up and no lock is taken, which the generic digest interface does on every
// signature (two per call). OpenSSL 3 marks them deprecated but still provides them; should they
// go, the generic interface with a context kept per thread is the replacement.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include "support/body_signature.h"
#include "support/transport_error.h"

TPacketSignatureDigits PacketSignatureDigits(std::string_view bytes) {
  SHA256_CTX context;
  unsigned char digest[SHA256_DIGEST_LENGTH];
  if (SHA256_Init(&context) != 1 ||
      SHA256_Update(&context, kBodySignatureGuid.data(), kBodySignatureGuid.size()) != 1 ||
      SHA256_Update(&context, bytes.data(), bytes.size()) != 1 || SHA256_Final(digest, &context) != 1)
    throw ETransportError(u"The body signature cannot be computed");
  static_assert(sizeof(digest) * 2 == std::tuple_size_v<decltype(TPacketSignatureDigits::digits)>);
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  TPacketSignatureDigits result;
  for (size_t i = 0; i < sizeof(digest); ++i) {
    result.digits[2 * i] = kDigits[digest[i] >> 4];
    result.digits[2 * i + 1] = kDigits[digest[i] & 0x0F];
  }
  return result;
}

std::string PacketSignature(std::string_view bytes) {
  const TPacketSignatureDigits signature = PacketSignatureDigits(bytes);
  return std::string(signature.digits.begin(), signature.digits.end());
}
