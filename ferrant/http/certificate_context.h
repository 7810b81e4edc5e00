// What the transport reads from a certificate context: the keys under which the settings name a
// certificate, and its names as text. The context itself is the HTTP layer's value
// (kx/net/cert_context.h); TCertContextRef holds one reference to it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kx/net/cert_context.h"

class TCertContextRef {
 public:
  TCertContextRef() = default;
  // Takes over a reference the caller owns.
  explicit TCertContextRef(PCCERT_CONTEXT owned) : context_(owned) {}
  // Adds a reference of its own.
  static TCertContextRef Duplicate(PCCERT_CONTEXT context);
  TCertContextRef(TCertContextRef&& other) noexcept : context_(other.Release()) {}
  TCertContextRef& operator=(TCertContextRef&& other) noexcept;
  TCertContextRef(const TCertContextRef&) = delete;
  TCertContextRef& operator=(const TCertContextRef&) = delete;
  ~TCertContextRef() { Reset(); }

  PCCERT_CONTEXT Get() const { return context_; }
  explicit operator bool() const { return context_ != nullptr; }
  PCCERT_CONTEXT Release();
  void Reset();

 private:
  PCCERT_CONTEXT context_ = nullptr;
};

// The serial number as the settings keep it: the content bytes of the certificate's DER INTEGER
// in reverse order (least significant first), sign byte included. Empty when it cannot be read.
std::vector<uint8_t> CertSerialNumberKey(PCCERT_CONTEXT context);
// The DER encoding of the certificate's issuer name. Empty when it cannot be read.
std::vector<uint8_t> CertIssuerKey(PCCERT_CONTEXT context);
// Two serial-number keys name the same number when they differ only by most significant zero
// bytes (a sign byte that one writer kept and another dropped).
bool SameSerialNumberKey(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

#define CERT_X500_NAME_STR 3u
// A DER-encoded name as text in the X.500 form ("CN=client, O=Example, C=US"); the only string
// type is CERT_X500_NAME_STR. Logs "[CertBlobToStr] cannot convert blob to string." and gives
// empty text when the result would be shorter than 2 characters.
std::u16string CertBlobToStr(const std::vector<uint8_t>& nameBlob, DWORD encoding, DWORD stringType);
// The subject of the certificate in that form; empty when it cannot be read.
std::u16string CertSubjectText(PCCERT_CONTEXT context);
