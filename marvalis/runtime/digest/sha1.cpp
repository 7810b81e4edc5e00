/*
 * Wraps an OpenSSL SHA-1 context that the object owns and restarts after each digest.
 */
#include "sha1.h"

#include "digest_context.h"

CSHA1::CSHA1() : context_(digest_detail::NewContext(EVP_sha1())) {}

CSHA1::~CSHA1() { EVP_MD_CTX_free(context_); }

void CSHA1::Update(const void* bytes, size_t count) {
  if (!bytes) return;
  digest_detail::Add(context_, bytes, count);
}

void CSHA1::Final(uint8_t digest[kDigestSize]) {
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(context_, digest, &size) != 1 || size != kDigestSize) throw std::bad_alloc();
  // OpenSSL needs a new start before a finished context takes more data.
  digest_detail::Restart(context_, EVP_sha1());
}
