/*
 * Wraps an OpenSSL MD5 context that the object owns, with a flag that separates the adding phase
 * from the finished digest.
 */
#include "md5.h"

#include <cstring>

#include "digest_context.h"

CMD5::CMD5() : context_(digest_detail::NewContext(EVP_md5())) {}

CMD5::~CMD5() { EVP_MD_CTX_free(context_); }

// Reuses the same context, so one object can make several digests in turn.
void CMD5::Init() {
  digest_detail::Restart(context_, EVP_md5());
  std::memset(digest_, 0, sizeof digest_);
  finalized_ = false;
}

void CMD5::Update(const void* bytes, size_t count) {
  if (finalized_ || !bytes) return;
  digest_detail::Add(context_, bytes, count);
}

void CMD5::Final() {
  if (finalized_) return;
  unsigned int size = 0;
  // The flag is set only after success, so a failed call leaves HexDigest empty.
  if (EVP_DigestFinal_ex(context_, digest_, &size) != 1 || size != sizeof digest_) throw std::bad_alloc();
  finalized_ = true;
}

std::string CMD5::HexDigest() const {
  if (!finalized_) return std::string();
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(32);
  for (uint8_t byte : digest_) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}
