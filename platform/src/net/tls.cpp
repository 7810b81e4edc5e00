/*
 * Hooks into each TLS context libcurl builds and ties it to the request's TlsWatch.
 * PrepareTlsContext stores a shared_ptr to the watch in the context's ex data, loads the added
 * roots and installs two callbacks. During the handshake these find the watch again through
 * WatchOf: VerifyCertificate records each failure and decides whether the caller's ignore flags
 * cover it, and NoteCertificateRequest records a demand for a client certificate. The context owns
 * its copy of the shared_ptr, so the callbacks still have a watch after the request is gone.
 */
#include "tls.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "kx/root.h"
#include "kx/winhttp.h"

namespace kxnet {
namespace {

// OpenSSL calls this when a context is freed. It drops the context's share of the watch, and the
// pointer is null for a context that never had one.
void FreeWatch(void*, void* pointer, CRYPTO_EX_DATA*, int, long, void*) {
  delete static_cast<std::shared_ptr<TlsWatch>*>(pointer);
}

// The index is allocated once for the process; the setter and the callbacks must use the same one,
// or WatchOf would find nothing.
int WatchIndex() {
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, &FreeWatch);
  return index;
}

TlsWatch* WatchOf(SSL* ssl) {
  if (!ssl) return nullptr;
  auto* holder = static_cast<std::shared_ptr<TlsWatch>*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), WatchIndex()));
  return holder ? holder->get() : nullptr;
}

// Called by OpenSSL only when the server sends a CertificateRequest and no certificate was set.
int NoteCertificateRequest(SSL* ssl, X509**, EVP_PKEY**) {
  if (TlsWatch* watch = WatchOf(ssl)) watch->client_certificate_requested = true;
  return 0;  // continue without a certificate; the server decides
}

// True when no failure flag is left after removing the ignorable ones. INVALID_CERT and
// CERT_REVOKED have no matching ignore option, so they still fail with every option set.
bool Ignored(DWORD flags, DWORD ignore) {
  DWORD allowed = 0;
  if (ignore & SECURITY_FLAG_IGNORE_UNKNOWN_CA) allowed |= WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA;
  if (ignore & SECURITY_FLAG_IGNORE_CERT_DATE_INVALID) allowed |= WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID;
  if (ignore & SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE) allowed |= WINHTTP_CALLBACK_STATUS_FLAG_CERT_WRONG_USAGE;
  if (ignore & SECURITY_FLAG_IGNORE_CERT_CN_INVALID) allowed |= WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID;
  return (flags & ~allowed) == 0;
}

int VerifyCertificate(int preverified, X509_STORE_CTX* store) {
  if (preverified) return 1;
  int error = X509_STORE_CTX_get_error(store);
  auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  TlsWatch* watch = WatchOf(ssl);
  DWORD flags = FailureFlagsOfVerifyError(error);
  if (!watch) return 0;
  // Recorded before the ignore check, so skipped failures are noted too, and several failures in
  // one chain add up.
  watch->failure_flags |= flags;
  if (Ignored(flags, watch->ignore_flags)) {
    // Without this the skipped error would remain as the verification result, although the
    // handshake goes on.
    X509_STORE_CTX_set_error(store, X509_V_OK);
    return 1;
  }
  return 0;
}

void AddTrustedRoots(SSL_CTX* context) {
  std::error_code error;
  std::filesystem::directory_iterator folder(TrustedRootFolder(), error);
  // No folder means no added roots; the context keeps those it already has.
  if (error) return;
  X509_STORE* store = SSL_CTX_get_cert_store(context);
  for (const auto& entry : folder) {
    if (entry.path().extension() != ".pem") continue;
    std::ifstream file(entry.path(), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    std::string pem = text.str();
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (!bio) continue;
    while (X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
      X509_STORE_add_cert(store, certificate);  // a duplicate is harmless
      // The store takes its own reference, so this one must be released.
      X509_free(certificate);
    }
    // The read that ends the loop leaves a PEM error queued, which a later TLS call on this thread
    // could take for its own.
    ERR_clear_error();
    BIO_free(bio);
  }
}

}  // namespace

std::string TrustedRootFolder() { return KxPlatformRoot() + "/certificates/trusted_roots"; }

DWORD FailureFlagsOfVerifyError(long error) {
  switch (error) {
    case X509_V_OK:
      return 0;
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
      return WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA;
    case X509_V_ERR_INVALID_PURPOSE:
      return WINHTTP_CALLBACK_STATUS_FLAG_CERT_WRONG_USAGE;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID;
    case X509_V_ERR_CERT_REVOKED:
      return WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED;
    default:
      return WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT;
  }
}

CURLcode PrepareTlsContext(CURL*, void* ssl_ctx, void* data) {
  auto* context = static_cast<SSL_CTX*>(ssl_ctx);
  auto* watch = static_cast<std::shared_ptr<TlsWatch>*>(data);
  if (!SSL_CTX_set_ex_data(context, WatchIndex(), new std::shared_ptr<TlsWatch>(*watch)))
    return CURLE_OUT_OF_MEMORY;
  AddTrustedRoots(context);
  SSL_CTX_set_client_cert_cb(context, &NoteCertificateRequest);
  // Passing the current mode back keeps libcurl's choice of whether to verify and changes just the
  // callback.
  SSL_CTX_set_verify(context, SSL_CTX_get_verify_mode(context), &VerifyCertificate);
  return CURLE_OK;
}

}  // namespace kxnet
