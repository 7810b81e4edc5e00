// TLS material for tests, generated once per process with OpenSSL (P-256 keys): a test CA and a
// server certificate it issued (names localhost and 127.0.0.1), server certificates that fail
// one check each (self-signed; issued for another host name; expired), and a client CA with a
// client certificate. Clients trust CaPem() to reach the
// server; the server trusts ClientCaPem() when it demands a client certificate.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kxtest {

struct CertificateAndKey {
  std::string certificatePem;
  std::string privateKeyPem;  // unencrypted PKCS#8
  std::vector<uint8_t> certificateDer;
  std::vector<uint8_t> serial;  // content bytes of the DER INTEGER of the serial, big-endian
  std::string subject;          // one-line text, e.g. "CN=kxtest client"
  std::string issuer;
};

class TestPki {
 public:
  static const TestPki& Get();

  const std::string& CaPem() const { return ca_.certificatePem; }
  const CertificateAndKey& Ca() const { return ca_; }
  const CertificateAndKey& Server() const { return server_; }
  const CertificateAndKey& SelfSignedServer() const { return selfSigned_; }
  // Issued by the test CA for "elsewhere.example" only.
  const CertificateAndKey& WrongHostServer() const { return wrongHost_; }
  // Issued by the test CA for the loopback names, valid until 30 days ago.
  const CertificateAndKey& ExpiredServer() const { return expired_; }
  const std::string& ClientCaPem() const { return clientCa_.certificatePem; }
  const CertificateAndKey& ClientCa() const { return clientCa_; }
  const CertificateAndKey& Client() const { return client_; }
  // A client certificate from a CA the server does not trust.
  const CertificateAndKey& UntrustedClient() const { return untrustedClient_; }

  // The client certificate with its key (and the client CA) as a PKCS#12 blob.
  std::vector<uint8_t> ClientPkcs12(const std::string& password) const;
  // Any certificate and key as PKCS#12.
  static std::vector<uint8_t> Pkcs12(const CertificateAndKey& item, const std::string& password);

 private:
  TestPki();
  CertificateAndKey ca_, server_, selfSigned_, wrongHost_, expired_, clientCa_, client_, untrustedCa_, untrustedClient_;
};

}  // namespace kxtest
