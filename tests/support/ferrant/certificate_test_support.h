// Certificates for the certificate tests, made with OpenSSL at test time: a CA and certificates it
// issues with chosen serial numbers, written into the user's store folder as PEM or PKCS#12.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kx/net/cert_context.h"

struct TestCertificate {
  std::string certificatePem{};
  std::string privateKeyPem{};
  std::vector<uint8_t> der{};
  std::vector<uint8_t> issuerDer{};  // the encoded issuer name
};

// The encoded certificate a context holds.
inline std::vector<uint8_t> EncodedOf(PCCERT_CONTEXT context) {
  return std::vector<uint8_t>(context->pbCertEncoded, context->pbCertEncoded + context->cbCertEncoded);
}

class TestCertificateAuthority {
 public:
  explicit TestCertificateAuthority(const std::string& commonName);
  ~TestCertificateAuthority();
  TestCertificateAuthority(const TestCertificateAuthority&) = delete;
  TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

  // A certificate for `commonName` with the serial number given big-endian (as its hex text reads).
  TestCertificate Issue(const std::string& commonName, const std::vector<uint8_t>& serialBigEndian) const;
  const std::vector<uint8_t>& SubjectDer() const { return subjectDer_; }

 private:
  void* key_ = nullptr;   // EVP_PKEY
  void* name_ = nullptr;  // X509_NAME
  std::vector<uint8_t> subjectDer_;
};

// PKCS#12 of a certificate and its key under a password ("" for none).
std::vector<uint8_t> TestPkcs12(const TestCertificate& certificate, const std::string& password);

// Writes a file into the personal store's folder (made when missing).
void WriteStoreFile(const std::string& name, const std::string& bytes);
void WriteStoreFile(const std::string& name, const std::vector<uint8_t>& bytes);
