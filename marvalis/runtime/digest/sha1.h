// CSHA1: the SHA-1 message digest (FIPS 180-1) over a byte sequence.
#pragma once

#include <cstddef>
#include <cstdint>

struct evp_md_ctx_st;

class CSHA1 {
 public:
  static constexpr size_t kDigestSize = 20;

  CSHA1();  // starts with the initial chaining words and zero counts
  ~CSHA1();
  CSHA1(const CSHA1&) = delete;
  CSHA1& operator=(const CSHA1&) = delete;

  void Update(const void* bytes, size_t count);
  // Writes the 20 digest bytes and starts over, so the object can digest the next message.
  void Final(uint8_t digest[kDigestSize]);

 private:
  evp_md_ctx_st* context_;
};
