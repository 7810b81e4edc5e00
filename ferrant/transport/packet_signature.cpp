#include "transport/packet_signature.h"

#include <openssl/evp.h>

#include <memory>

#include "support/body_signature.h"
#include "support/transport_error.h"

std::string PacketSignature(std::string_view bytes) {
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1 ||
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
