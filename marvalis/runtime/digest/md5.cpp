#include "md5.h"

#include <cstring>

#include "digest_context.h"

CMD5::CMD5() : m_context(digest_detail::NewContext(EVP_md5())) {}

CMD5::~CMD5() { EVP_MD_CTX_free(m_context); }

void CMD5::Init() {
  digest_detail::Restart(m_context, EVP_md5());
  std::memset(m_digest, 0, sizeof m_digest);
  m_finalized = false;
}

void CMD5::Update(const void* bytes, size_t count) {
  if (m_finalized || !bytes) return;
  digest_detail::Add(m_context, bytes, count);
}

void CMD5::Final() {
  if (m_finalized) return;
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(m_context, m_digest, &size) != 1 || size != sizeof m_digest) throw std::bad_alloc();
  m_finalized = true;
}

std::string CMD5::HexDigest() const {
  if (!m_finalized) return std::string();
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(32);
  for (uint8_t byte : m_digest) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}
