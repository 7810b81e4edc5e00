#include "transport/packet_signature.h"

#include <openssl/evp.h>

#include <memory>

#include "support/body_signature.h"
#include "support/transport_error.h"

namespace {

// Fetched once: an implicit fetch on every signature costs a provider look-up under a lock.
// Kept for the life of the process (the library's own handle, never freed at unload while a
// digest may still run).
const EVP_MD* Sha256() {
  static const EVP_MD* const digest = [] {
    const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return fetched ? fetched : EVP_sha256();
  }();
  return digest;
}

}  // namespace

std::string PacketSignature(std::string_view bytes) {
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!context || EVP_DigestInit_ex(context.get(), Sha256(), nullptr) != 1 ||
      EVP_DigestUpdate(context.get(), kBodySignatureGuid.data(), kBodySignatureGuid.size()) != 1 ||
      EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1 ||
      EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
    throw ETransportError(u"The body signature cannot be computed");
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    text.push_back(kDigits[digest[i] >> 4]);
    text.push_back(kDigits[digest[i] & 0x0F]);
  }
  return text;
}

std::u16string PacketSignatureText(std::string_view bytes) {
  const std::string text = PacketSignature(bytes);
  return std::u16string(text.begin(), text.end());
}
