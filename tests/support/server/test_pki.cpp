/*
 * Generates the test certificates and keys with OpenSSL at run time. The TestPki constructor makes
 * each CA before the certificates it signs, using MakeCertificate, and Export then turns every
 * pair into PEM, DER, serial bytes and name text. The OpenSSL objects are gone once the
 * constructor ends, so PKCS#12 files are built later by reading the stored PEM back.
 * TestPki::Get() shares one instance, and errors caught along the way are thrown as
 * std::runtime_error through Fail.
 */
#include "test_pki.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace kxtest {
namespace {

// The free function is a template argument, so the deleter has no state and the unique_ptr needs
// no function pointer at run time.
template <typename T, void (*F)(T*)>
struct Deleter {
  void operator()(T* p) const { F(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

[[noreturn]] void Fail(const char* what) { throw std::runtime_error(std::string("test PKI: ") + what); }

// The data pointer refers to the BIO's own buffer, so the text is copied out before the BIO is
// freed. The explicit size matters because the buffer need not end in a zero byte.
std::string BioText(BIO* bio) {
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<size_t>(size));
}

// The RFC 2253 form lists the name parts last to first: O=kxtest followed by CN=kxtest client
// prints as "CN=kxtest client,O=kxtest".
std::string NameText(const X509_NAME* name) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253);
  return BioText(bio.get());
}

// The context lets OpenSSL compute values such as "hash" from cert and "keyid" from issuer, so the
// public key must be set on cert beforehand. X509_add_ext stores a copy, which is why ext is freed
// here.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) Fail("extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

struct Made {
  KeyPtr key;
  CertPtr cert;
};

enum class Kind { Ca, Server, Client };

// Makes a certificate for a fresh P-256 key, signed by the issuer (self-signed without one).
// firstSerialByte sets the top byte of the 16-byte serial, so a test can get a serial whose DER
// form needs a sign byte.
struct Validity {
  long fromSeconds = -24 * 3600;       // relative to now
  long untilSeconds = 30L * 24 * 3600;
};

// The issuer is only borrowed. When it is null, the certificate serves as its own issuer and its
// own key signs it. Signing comes last because the signature covers everything set before it.
Made MakeCertificate(const std::string& commonName, Kind kind, const Made* issuer,
                     unsigned char firstSerialByte, const char* serverNames = "DNS:localhost,IP:127.0.0.1",
                     Validity validity = {}) {
  Made made;
  made.key.reset(EVP_EC_gen("P-256"));
  if (!made.key) Fail("key generation");
  made.cert.reset(X509_new());
  X509* cert = made.cert.get();
  // The field counts from zero, so 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert, 2);

  unsigned char serial[16];
  RAND_bytes(serial, sizeof serial);
  // A first byte from 0x01 to 0x7F gives 16 content bytes in DER, one from 0x80 up gives 17. Zero
  // would shorten the serial.
  serial[0] = firstSerialByte;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
  BN_free(bn);

  X509_gmtime_adj(X509_getm_notBefore(cert), validity.fromSeconds);
  X509_gmtime_adj(X509_getm_notAfter(cert), validity.untilSeconds);
  X509_set_pubkey(cert, made.key.get());
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("kxtest"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
  X509* issuerCert = issuer ? issuer->cert.get() : cert;
  X509_set_issuer_name(cert, X509_get_subject_name(issuerCert));

  AddExtension(cert, issuerCert, NID_subject_key_identifier, "hash");
  // Self-signed certificates skip this identifier, as they have no separate issuer to point to.
  if (issuer) AddExtension(cert, issuerCert, NID_authority_key_identifier, "keyid:always");
  switch (kind) {
    case Kind::Ca:
      AddExtension(cert, issuerCert, NID_basic_constraints, "critical,CA:TRUE");
      AddExtension(cert, issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
      break;
    case Kind::Server:
      AddExtension(cert, issuerCert, NID_basic_constraints, "critical,CA:FALSE");
      AddExtension(cert, issuerCert, NID_key_usage, "critical,digitalSignature");
      AddExtension(cert, issuerCert, NID_ext_key_usage, "serverAuth");
      // Clients match the host against these names rather than the CN, so serverNames decides
      // which hosts the certificate is good for.
      AddExtension(cert, issuerCert, NID_subject_alt_name, serverNames);
      break;
    case Kind::Client:
      AddExtension(cert, issuerCert, NID_basic_constraints, "critical,CA:FALSE");
      AddExtension(cert, issuerCert, NID_key_usage, "critical,digitalSignature");
      AddExtension(cert, issuerCert, NID_ext_key_usage, "clientAuth");
      break;
  }
  EVP_PKEY* signer = issuer ? issuer->key.get() : made.key.get();
  if (!X509_sign(cert, signer, EVP_sha256())) Fail("signing");
  return made;
}

CertificateAndKey Export(const Made& made) {
  CertificateAndKey out;
  BioPtr certBio(BIO_new(BIO_s_mem()));
  PEM_write_bio_X509(certBio.get(), made.cert.get());
  out.certificatePem = BioText(certBio.get());
  BioPtr keyBio(BIO_new(BIO_s_mem()));
  // Without a cipher the key is written unencrypted, so ReadKey needs no password.
  PEM_write_bio_PrivateKey(keyBio.get(), made.key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  out.privateKeyPem = BioText(keyBio.get());

  // The first call only measures. The second writes into the resized buffer and advances p, so p
  // must not be used as its start afterwards.
  const int derSize = i2d_X509(made.cert.get(), nullptr);
  out.certificateDer.resize(static_cast<size_t>(derSize));
  unsigned char* p = out.certificateDer.data();
  i2d_X509(made.cert.get(), &p);

  // The DER INTEGER is tag, length (short form for 16-17 bytes), then the content bytes.
  const ASN1_INTEGER* serial = X509_get0_serialNumber(made.cert.get());
  const int serialSize = i2d_ASN1_INTEGER(serial, nullptr);
  std::vector<uint8_t> serialDer(static_cast<size_t>(serialSize));
  unsigned char* s = serialDer.data();
  i2d_ASN1_INTEGER(serial, &s);
  // Skipping two bytes drops tag and length: 02 11 00 9C ... leaves 17 bytes, 02 10 42 ... leaves
  // 16.
  out.serial.assign(serialDer.begin() + 2, serialDer.end());

  out.subject = NameText(X509_get_subject_name(made.cert.get()));
  out.issuer = NameText(X509_get_issuer_name(made.cert.get()));
  return out;
}

KeyPtr ReadKey(const std::string& pem) {
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  KeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  if (!key) Fail("reading a key");
  return key;
}

CertPtr ReadCert(const std::string& pem) {
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  CertPtr cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
  if (!cert) Fail("reading a certificate");
  return cert;
}

// A null caPem yields a file without a CA certificate. The result is an independent byte buffer
// owned by the caller.
std::vector<uint8_t> MakePkcs12(const CertificateAndKey& item, const std::string* caPem,
                                const std::string& password) {
  KeyPtr key = ReadKey(item.privateKeyPem);
  CertPtr cert = ReadCert(item.certificatePem);
  STACK_OF(X509)* chain = sk_X509_new_null();
  // Declared outside the if because the stack holds only a borrowed pointer: the certificate must
  // live until PKCS12_create has run. sk_X509_free then releases the stack alone, and ca frees the
  // certificate.
  CertPtr ca;
  if (caPem) {
    ca = ReadCert(*caPem);
    sk_X509_push(chain, ca.get());
  }
  PKCS12* p12 = PKCS12_create(password.c_str(), "kxtest", key.get(), cert.get(), chain, 0, 0, 0,
                              0, 0);
  sk_X509_free(chain);
  if (!p12) Fail("PKCS#12");
  const int size = i2d_PKCS12(p12, nullptr);
  std::vector<uint8_t> out(static_cast<size_t>(size));
  unsigned char* p = out.data();
  i2d_PKCS12(p12, &p);
  PKCS12_free(p12);
  return out;
}

}  // namespace

TestPki::TestPki() {
  const Made ca = MakeCertificate("kxtest CA", Kind::Ca, nullptr, 0x31);
  const Made server = MakeCertificate("localhost", Kind::Server, &ca, 0x42);
  // Carries the same names as the good server certificate, so only the missing trust in its issuer
  // can make a client reject it.
  const Made selfSigned = MakeCertificate("localhost", Kind::Server, nullptr, 0x53);
  const Made wrongHost = MakeCertificate("elsewhere.example", Kind::Server, &ca, 0x57, "DNS:elsewhere.example");
  // Valid from 60 to 30 days ago, with the right issuer and names, so the dates are its only flaw.
  const Made expired = MakeCertificate("localhost", Kind::Server, &ca, 0x5B, "DNS:localhost,IP:127.0.0.1",
                                       {-60L * 24 * 3600, -30L * 24 * 3600});
  const Made clientCa = MakeCertificate("kxtest client CA", Kind::Ca, nullptr, 0x64);
  // Top bit set: the DER serial of the client certificate carries a leading 0x00 sign byte.
  const Made client = MakeCertificate("kxtest client", Kind::Client, &clientCa, 0x9C);
  // This CA is separate from the client CA, so a certificate it signs is well formed but does not
  // chain to clientCa.
  const Made untrustedCa = MakeCertificate("kxtest untrusted CA", Kind::Ca, nullptr, 0x75);
  const Made untrusted = MakeCertificate("kxtest untrusted client", Kind::Client, &untrustedCa, 0x86);
  ca_ = Export(ca);
  server_ = Export(server);
  selfSigned_ = Export(selfSigned);
  wrongHost_ = Export(wrongHost);
  expired_ = Export(expired);
  clientCa_ = Export(clientCa);
  client_ = Export(client);
  untrustedCa_ = Export(untrustedCa);
  untrustedClient_ = Export(untrusted);
}

// The static is built on the first call, once even if threads race, and the reference stays good
// until the program exits. If the constructor throws, the next call tries again.
const TestPki& TestPki::Get() {
  static const TestPki pki;
  return pki;
}

// Packs the client CA's certificate too, so a reader finds one extra certificate beside the
// client's own.
std::vector<uint8_t> TestPki::ClientPkcs12(const std::string& password) const {
  return MakePkcs12(client_, &clientCa_.certificatePem, password);
}

std::vector<uint8_t> TestPki::Pkcs12(const CertificateAndKey& item, const std::string& password) {
  return MakePkcs12(item, nullptr, password);
}

}  // namespace kxtest
