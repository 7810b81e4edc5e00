/*
 * Builds short-lived P-256 certificates in memory with OpenSSL and turns them into the forms the
 * tests consume: PEM, DER, PKCS#12 and files in the personal store's folder. An authority keeps
 * one key and one name for its lifetime, and Issue signs a certificate for a freshly made key with
 * them. The result holds only copied text and bytes, so it outlives both the OpenSSL objects and
 * the authority. TestPkcs12 starts again from the PEM texts of such a result, and WriteStoreFile
 * takes either text or bytes.
 */
#include "certificate_test_support.h"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <filesystem>
#include <fstream>

#include "http/certificate_store.h"

namespace {

EVP_PKEY* NewKey() { return EVP_EC_gen("P-256"); }

// Runs a PEM writer against a memory BIO. The `void*` parameter lets certificates and keys share
// this through captureless lambdas that cast back. The text is copied before BIO_free because
// `data` points into the BIO's own buffer.
std::string Pem(int (*write)(BIO*, void*), void* item) {
  BIO* out = BIO_new(BIO_s_mem());
  write(out, item);
  char* data = nullptr;
  const long length = BIO_get_mem_data(out, &data);
  std::string text(data, static_cast<size_t>(length));
  BIO_free(out);
  return text;
}

std::string CertificatePem(X509* certificate) {
  return Pem([](BIO* out, void* item) { return PEM_write_bio_X509(out, static_cast<X509*>(item)); }, certificate);
}

std::string KeyPem(EVP_PKEY* key) {
  return Pem(
      [](BIO* out, void* item) {
        // No cipher and no passphrase: the key is written unencrypted, so TestPkcs12 can read it
        // back without a password.
        return PEM_write_bio_PrivateKey(out, static_cast<EVP_PKEY*>(item), nullptr, nullptr, 0, nullptr, nullptr);
      },
      key);
}

// The caller owns the returned name. Each entry is appended (-1) as a new component (0), so "Test
// CA" gives C=US, O=Example, CN=Test CA in that order, and the order is part of the encoding.
X509_NAME* NewName(const std::string& commonName) {
  X509_NAME* name = X509_NAME_new();
  X509_NAME_add_entry_by_txt(name, "C", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("US"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Example"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                             -1, 0);
  return name;
}

std::vector<uint8_t> NameDer(X509_NAME* name) {
  // A null `der` makes OpenSSL allocate the buffer, which therefore has to go back through
  // OPENSSL_free after the copy.
  unsigned char* der = nullptr;
  const int length = i2d_X509_NAME(name, &der);
  std::vector<uint8_t> bytes(der, der + length);
  OPENSSL_free(der);
  return bytes;
}

}  // namespace

TestCertificateAuthority::TestCertificateAuthority(const std::string& commonName) {
  key_ = NewKey();
  name_ = NewName(commonName);
  subjectDer_ = NameDer(static_cast<X509_NAME*>(name_));
}

TestCertificateAuthority::~TestCertificateAuthority() {
  EVP_PKEY_free(static_cast<EVP_PKEY*>(key_));
  X509_NAME_free(static_cast<X509_NAME*>(name_));
}

TestCertificate TestCertificateAuthority::Issue(const std::string& commonName,
                                                const std::vector<uint8_t>& serialBigEndian) const {
  EVP_PKEY* key = NewKey();
  X509* certificate = X509_new();
  // The version field counts from zero, so 2 means X.509 v3.
  X509_set_version(certificate, 2);
  // The bytes are read as one unsigned big-endian number: {0x01, 0x02} becomes 258.
  BIGNUM* serial = BN_bin2bn(serialBigEndian.data(), static_cast<int>(serialBigEndian.size()), nullptr);
  BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(certificate));
  BN_free(serial);
  // Offsets in seconds from now: valid since an hour ago, which tolerates small clock differences,
  // and for 365 days ahead.
  X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate), 3600L * 24 * 365);
  X509_NAME* subject = NewName(commonName);
  X509_set_subject_name(certificate, subject);
  // The certificate took a copy of the name, so this one is freed here, and `name_` below stays
  // the authority's.
  X509_NAME_free(subject);
  X509_set_issuer_name(certificate, static_cast<X509_NAME*>(name_));
  X509_set_pubkey(certificate, key);
  // Signing comes after every field is set because the signature covers them all. X509_sign
  // returns the signature's size, or 0 on failure.
  EXPECT_GT(X509_sign(certificate, static_cast<EVP_PKEY*>(key_), EVP_sha256()), 0);

  TestCertificate result;
  result.certificatePem = CertificatePem(certificate);
  result.privateKeyPem = KeyPem(key);
  unsigned char* der = nullptr;
  const int length = i2d_X509(certificate, &der);
  result.der.assign(der, der + length);
  OPENSSL_free(der);
  result.issuerDer = subjectDer_;
  X509_free(certificate);
  EVP_PKEY_free(key);
  return result;
}

std::vector<uint8_t> TestPkcs12(const TestCertificate& certificate, const std::string& password) {
  BIO* certIn = BIO_new_mem_buf(certificate.certificatePem.data(), static_cast<int>(certificate.certificatePem.size()));
  BIO* keyIn = BIO_new_mem_buf(certificate.privateKeyPem.data(), static_cast<int>(certificate.privateKeyPem.size()));
  X509* cert = PEM_read_bio_X509(certIn, nullptr, nullptr, nullptr);
  EVP_PKEY* key = PEM_read_bio_PrivateKey(keyIn, nullptr, nullptr, nullptr);
  // "client" is the friendly name stored with the entry. There are no extra CA certificates, and
  // the zeros leave algorithms and iteration counts to OpenSSL's defaults.
  PKCS12* pkcs12 = PKCS12_create(password.c_str(), "client", key, cert, nullptr, 0, 0, 0, 0, 0);
  unsigned char* der = nullptr;
  const int length = i2d_PKCS12(pkcs12, &der);
  std::vector<uint8_t> bytes(der, der + length);
  OPENSSL_free(der);
  PKCS12_free(pkcs12);
  EVP_PKEY_free(key);
  X509_free(cert);
  BIO_free(certIn);
  BIO_free(keyIn);
  return bytes;
}

void WriteStoreFile(const std::string& name, const std::string& bytes) {
  const std::string folder = CertStoreFolder(kPersonalCertStore);
  std::filesystem::create_directories(folder);
  // Binary mode keeps DER bytes unchanged, and truncation replaces an earlier file of the same
  // name.
  std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
  out << bytes;
}

void WriteStoreFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  WriteStoreFile(name, std::string(bytes.begin(), bytes.end()));
}
