/*
 * Owns references to Windows certificate contexts and derives lookup keys and readable names from
 * their encoded bytes with OpenSSL. Each query decodes the certificate anew and keeps nothing
 * between calls. Input that cannot be decoded gives an empty key or text, which callers must test
 * for. Subject text takes a detour through the encoded name, so that certificates and bare name
 * blobs share one conversion.
 */
#include "http/certificate_context.h"

#include <openssl/bio.h>
#include <openssl/x509.h>

#include <algorithm>
#include <memory>

#include "kx/codepage.h"
#include "support/logger.h"
#include "http/openssl_deleters.h"

namespace {

struct NameFree {
  void operator()(X509_NAME* name) const { X509_NAME_free(name); }
};

std::unique_ptr<X509, X509Free> DecodeCertificate(PCCERT_CONTEXT context) {
  if (context == nullptr || context->pbCertEncoded == nullptr || context->cbCertEncoded == 0) return nullptr;
  // d2i_X509 moves the pointer it is given past the bytes it read, so it gets a local copy and the
  // context keeps its own.
  const unsigned char* data = context->pbCertEncoded;
  return std::unique_ptr<X509, X509Free>(d2i_X509(nullptr, &data, static_cast<long>(context->cbCertEncoded)));
}

std::vector<uint8_t> NameDer(const X509_NAME* name) {
  // A null pointer asks OpenSSL to allocate the output, which is why the bytes are copied and the
  // buffer is then released with OPENSSL_free.
  unsigned char* der = nullptr;
  const int length = i2d_X509_NAME(name, &der);
  if (length <= 0) return {};
  std::vector<uint8_t> bytes(der, der + length);
  OPENSSL_free(der);
  return bytes;
}

std::u16string NameText(const X509_NAME* name) {
  std::unique_ptr<BIO, BioFree> out(BIO_new(BIO_s_mem()));
  if (!out) return {};
  // Most specific component first, ", " between components, as the designed platform shows names.
  const unsigned long flags = (XN_FLAG_RFC2253 & ~XN_FLAG_SEP_MASK) | XN_FLAG_SEP_CPLUS_SPC;
  if (X509_NAME_print_ex(out.get(), name, 0, flags) < 0) return {};
  char* data = nullptr;
  // The data belongs to the BIO and has no terminator: it is converted by length, before `out` is
  // destroyed.
  const long length = BIO_get_mem_data(out.get(), &data);
  return length > 0 ? KxFromUtf8(std::string_view(data, static_cast<size_t>(length))) : std::u16string();
}

void StripMostSignificantZeros(std::vector<uint8_t>& littleEndian) {
  while (!littleEndian.empty() && littleEndian.back() == 0) littleEndian.pop_back();
}

}  // namespace

TCertContextRef TCertContextRef::Duplicate(PCCERT_CONTEXT context) {
  return TCertContextRef(context ? CertDuplicateCertificateContext(context) : nullptr);
}

TCertContextRef& TCertContextRef::operator=(TCertContextRef&& other) noexcept {
  // Without this test, assigning a reference to itself would free its context and leave it empty.
  if (this != &other) {
    Reset();
    context_ = other.Release();
  }
  return *this;
}

// Gives the reference up without freeing it; from here on the caller has to.
PCCERT_CONTEXT TCertContextRef::Release() {
  PCCERT_CONTEXT context = context_;
  context_ = nullptr;
  return context;
}

void TCertContextRef::Reset() {
  if (context_ != nullptr) CertFreeCertificateContext(context_);
  context_ = nullptr;
}

// Encodes the serial number as a DER integer, drops the header and reverses the content, giving
// the least significant byte first. Serial 0x0123 is encoded as 02 02 01 23 and becomes 23 01.
// Serial 0x80 is encoded as 02 02 00 80 and becomes 80 00, keeping the sign byte.
std::vector<uint8_t> CertSerialNumberKey(PCCERT_CONTEXT context) {
  const auto certificate = DecodeCertificate(context);
  if (!certificate) return {};
  unsigned char* der = nullptr;
  const int length = i2d_ASN1_INTEGER(X509_get0_serialNumber(certificate.get()), &der);
  if (length <= 2) {
    OPENSSL_free(der);
    return {};
  }
  // Tag, then a short or long length form, then the content bytes.
  size_t header = 2;
  // In the long form the low seven bits count the length bytes that follow: 0x81 adds one, for a
  // header of 3.
  if (der[1] & 0x80) header += der[1] & 0x7F;
  std::vector<uint8_t> key;
  if (header < static_cast<size_t>(length)) key.assign(der + header, der + length);
  OPENSSL_free(der);
  std::reverse(key.begin(), key.end());
  return key;
}

std::vector<uint8_t> CertIssuerKey(PCCERT_CONTEXT context) {
  const auto certificate = DecodeCertificate(context);
  return certificate ? NameDer(X509_get_issuer_name(certificate.get())) : std::vector<uint8_t>();
}

// Compares copies without their high zero bytes, so 80 00 and 80 are the same number whether or
// not the sign byte was kept.
bool SameSerialNumberKey(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  std::vector<uint8_t> left = a;
  std::vector<uint8_t> right = b;
  StripMostSignificantZeros(left);
  StripMostSignificantZeros(right);
  return left == right;
}

std::u16string CertBlobToStr(const std::vector<uint8_t>& nameBlob, DWORD encoding, DWORD stringType) {
  std::u16string text;
  // The encoding is tested as a bit because callers may combine it with others, as CertSubjectText
  // does.
  if ((encoding & X509_ASN_ENCODING) != 0 && stringType == CERT_X500_NAME_STR && !nameBlob.empty()) {
    const unsigned char* data = nameBlob.data();
    std::unique_ptr<X509_NAME, NameFree> name(d2i_X509_NAME(nullptr, &data, static_cast<long>(nameBlob.size())));
    if (name) text = NameText(name.get());
  }
  // A result of one character counts as a failure too, just like an empty one.
  if (text.size() < 2) {
    LogDebug(u"[CertBlobToStr] cannot convert blob to string.");
    return {};
  }
  LogDebug(u"[CertBlobToStr] output result string: " + text);
  return text;
}

std::u16string CertSubjectText(PCCERT_CONTEXT context) {
  const auto certificate = DecodeCertificate(context);
  if (!certificate) return {};
  return CertBlobToStr(NameDer(X509_get_subject_name(certificate.get())), X509_ASN_ENCODING | PKCS_7_ASN_ENCODING,
                       CERT_X500_NAME_STR);
}
