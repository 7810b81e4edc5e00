// Trusted roots added for the current platform root: one PEM file per certificate, named by the
// SHA-256 of its DER form, so adding the same root twice keeps one file.
#include "kx/net/trust.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <filesystem>
#include <fstream>

#include "kx/hresult.h"
#include "kx/lasterror.h"
#include "tls.h"

BOOL KxAddTrustedRootCertificate(const char* pem, SIZE_T length) {
  if (!pem || !length) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  BIO* bio = BIO_new_mem_buf(pem, static_cast<int>(length));
  if (!bio) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  std::error_code error;
  std::filesystem::path folder = kxnet::TrustedRootFolder();
  std::filesystem::create_directories(folder, error);
  int added = 0;
  while (X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned digest_length = 0;
    X509_digest(certificate, EVP_sha256(), digest, &digest_length);
    std::string name;
    static const char kHex[] = "0123456789abcdef";
    for (unsigned i = 0; i < digest_length; ++i) {
      name.push_back(kHex[digest[i] >> 4]);
      name.push_back(kHex[digest[i] & 15]);
    }
    BIO* out = BIO_new(BIO_s_mem());
    if (out && PEM_write_bio_X509(out, certificate)) {
      char* data = nullptr;
      long size = BIO_get_mem_data(out, &data);
      std::ofstream file(folder / (name + ".pem"), std::ios::binary | std::ios::trunc);
      file.write(data, size);
      if (file) ++added;
    }
    if (out) BIO_free(out);
    X509_free(certificate);
  }
  BIO_free(bio);
  ERR_clear_error();  // the end of the text is reported as a PEM error
  if (!added) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

void KxClearTrustedRootCertificates() {
  std::error_code error;
  std::filesystem::remove_all(kxnet::TrustedRootFolder(), error);
}
