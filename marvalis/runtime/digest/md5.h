// CMD5: the MD5 message digest (RFC 1321) with an explicit finalized state, as the keyed digest
// uses it: Init, Update, Final, then HexDigest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct evp_md_ctx_st;

class CMD5 {
 public:
  CMD5();  // ready for Update, as after Init
  ~CMD5();
  CMD5(const CMD5&) = delete;
  CMD5& operator=(const CMD5&) = delete;

  // Starts a new digest: nothing added, not finalized.
  void Init();
  // Adds bytes; does nothing once finalized.
  void Update(const void* bytes, size_t count);
  // Pads, stores the digest and finalizes; does nothing a second time.
  void Final();
  // 32 lower-case hexadecimal digits of the digest; empty before Final.
  std::string HexDigest() const;
  // The 16 digest bytes; all zero before Final.
  const uint8_t* Digest() const { return digest_; }
  bool IsFinalized() const { return finalized_; }

 private:
  evp_md_ctx_st* context_;
  uint8_t digest_[16] = {};
  bool finalized_ = false;
};
