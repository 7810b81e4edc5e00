// The OpenSSL digest context shared by CMD5 and CSHA1. A context that cannot be made or started
// is a resource failure, reported as std::bad_alloc rather than a wrong digest.
#pragma once

#include <openssl/evp.h>

#include <new>

namespace digest_detail {

inline EVP_MD_CTX* NewContext(const EVP_MD* algorithm) {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  if (!context || EVP_DigestInit_ex(context, algorithm, nullptr) != 1) {
    EVP_MD_CTX_free(context);
    throw std::bad_alloc();
  }
  return context;
}

inline void Restart(EVP_MD_CTX* context, const EVP_MD* algorithm) {
  if (EVP_DigestInit_ex(context, algorithm, nullptr) != 1) throw std::bad_alloc();
}

inline void Add(EVP_MD_CTX* context, const void* bytes, size_t count) {
  if (count > 0 && EVP_DigestUpdate(context, bytes, count) != 1) throw std::bad_alloc();
}

}  // namespace digest_detail
