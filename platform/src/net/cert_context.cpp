// Counted certificate contexts, made from DER/PEM certificate and key bytes, PKCS#12 blobs or
// files. The key is kept as unencrypted PEM in memory only and wiped when the context goes.
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unordered_map>

#include "cert_internal.h"
#include "kx/files.h"
#include "kx/hresult.h"
#include "kx/lasterror.h"
#include "kx/winhttp.h"

namespace kxnet {
namespace {

// Callers hold a pointer to the context member, whose pbCertEncoded points into der. So der must
// not change and the object must not move while the context lives. The first reference belongs to
// whoever created the context.
struct ContextData {
  CERT_CONTEXT context{};
  std::atomic<int> references{1};
  std::string der;
  std::string certificate_pem;
  std::string key_pem;  // empty: no private key
};

// Maps the public pointer to its data. A pointer from a caller is checked by looking it up here,
// without reading through it.
struct ContextTable {
  std::mutex mutex;
  std::unordered_map<const CERT_CONTEXT*, ContextData*> live;
};

ContextTable& Contexts() {
  // Allocated once and not deleted, so contexts that are released by destructors at exit still
  // find the table.
  static ContextTable* table = new ContextTable;
  return *table;
}

// Null or an unknown pointer gives null. The lock is released on return, so the caller must hold a
// reference to the context for as long as it uses the data.
ContextData* Lookup(PCCERT_CONTEXT context) {
  ContextTable& table = Contexts();
  std::lock_guard lock(table.mutex);
  auto found = table.live.find(context);
  return found == table.live.end() ? nullptr : found->second;
}

// Searches the whole text, since a PEM file may carry other lines before its first block.
bool IsPem(const BYTE* bytes, DWORD length) {
  static const char kArmour[] = "-----BEGIN";
  std::string_view text(reinterpret_cast<const char*>(bytes), length);
  return text.find(kArmour) != std::string_view::npos;
}

// BIO_get_mem_data hands out the BIO's own buffer, so the text is copied here, before the BIO is
// freed.
std::string BioText(BIO* bio) {
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  return size > 0 ? std::string(data, static_cast<size_t>(size)) : std::string();
}

// From PEM text this takes the first certificate and ignores later ones. The BIO reads the
// caller's bytes in place. The caller frees the result.
X509* ReadCertificate(const BYTE* bytes, DWORD length) {
  BIO* bio = BIO_new_mem_buf(bytes, static_cast<int>(length));
  if (!bio) return nullptr;
  X509* certificate = IsPem(bytes, length) ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)
                                           : d2i_X509_bio(bio, nullptr);
  BIO_free(bio);
  return certificate;
}

// Without a callback OpenSSL would ask for the password on the terminal. Returning 0 makes an
// encrypted key fail to load instead, both when there is no password and when it is longer than
// the buffer; it is not cut to fit.
int PasswordCallback(char* buffer, int size, int, void* password) {
  if (!password) return 0;
  size_t length = std::strlen(static_cast<const char*>(password));
  if (length > static_cast<size_t>(size)) return 0;
  std::memcpy(buffer, password, length);
  return static_cast<int>(length);
}

// The form is found by trying: PEM when the armour is there, otherwise DER as encrypted PKCS#8 and
// then as a plain key. The caller frees the result.
EVP_PKEY* ReadKey(const BYTE* bytes, DWORD length, const char* password) {
  BIO* bio = BIO_new_mem_buf(bytes, static_cast<int>(length));
  if (!bio) return nullptr;
  EVP_PKEY* key = nullptr;
  if (IsPem(bytes, length)) {
    key = PEM_read_bio_PrivateKey(bio, nullptr, &PasswordCallback, const_cast<char*>(password));
  } else {
    key = d2i_PKCS8PrivateKey_bio(bio, nullptr, &PasswordCallback, const_cast<char*>(password));
    if (!key) {
      BIO_free(bio);
      // The first attempt has already read from the BIO, so the second starts on a new one.
      bio = BIO_new_mem_buf(bytes, static_cast<int>(length));
      if (bio) key = d2i_PrivateKey_bio(bio, nullptr);
    }
  }
  if (bio) BIO_free(bio);
  return key;
}

// Stores encoded copies of the certificate and key. Both objects stay the caller's to free,
// whether this succeeds or not.
PCCERT_CONTEXT MakeContext(X509* certificate, EVP_PKEY* key) {
  auto* data = new ContextData;
  unsigned char* der = nullptr;
  // Given a null pointer, i2d_X509 allocates the output itself, which is why it is released with
  // OPENSSL_free below.
  int der_length = i2d_X509(certificate, &der);
  BIO* certificate_bio = BIO_new(BIO_s_mem());
  BIO* key_bio = key ? BIO_new(BIO_s_mem()) : nullptr;
  bool ok = der_length > 0 && certificate_bio && PEM_write_bio_X509(certificate_bio, certificate) &&
            (!key || (key_bio && PEM_write_bio_PrivateKey(key_bio, key, nullptr, nullptr, 0, nullptr, nullptr)));
  if (ok) {
    data->der.assign(reinterpret_cast<char*>(der), static_cast<size_t>(der_length));
    data->certificate_pem = BioText(certificate_bio);
    if (key_bio) data->key_pem = BioText(key_bio);
  }
  OPENSSL_free(der);
  BIO_free(certificate_bio);
  if (key_bio) BIO_free(key_bio);  // BIO_free of a memory BIO clears nothing: wipe what we copied
  if (!ok) {
    delete data;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  data->context.dwCertEncodingType = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
  // Set after der has its final content, because assigning to the string can move its buffer.
  data->context.pbCertEncoded = reinterpret_cast<BYTE*>(data->der.data());
  data->context.cbCertEncoded = static_cast<DWORD>(data->der.size());
  ContextTable& table = Contexts();
  std::lock_guard lock(table.mutex);
  // From here on the other functions accept the pointer; one that is not in the table counts as
  // dead.
  table.live.emplace(&data->context, data);
  SetLastError(ERROR_SUCCESS);
  return &data->context;
}

// Also empties the thread's OpenSSL error queue, so that a failed parse here does not show up as
// the error of some later OpenSSL call. Returning null lets callers write return Fail(code).
PCCERT_CONTEXT Fail(DWORD code) {
  ERR_clear_error();
  SetLastError(code);
  return nullptr;
}

// False means the file could not be opened. An empty file succeeds with no bytes, and
// KxCreateClientCertificateContext then refuses the zero length.
bool ReadFile(LPCWSTR path, std::string& bytes) {
  std::ifstream file(KxHostPath(path), std::ios::binary);
  if (!file) return false;
  std::stringstream text;
  text << file.rdbuf();
  bytes = text.str();
  return true;
}

}  // namespace

bool IsLiveCertificateContext(PCCERT_CONTEXT context) { return context && Lookup(context) != nullptr; }

// Gives copies, which outlive the context. On false, for a dead context or one without a key, both
// strings stay as they were.
bool ClientCertificatePem(PCCERT_CONTEXT context, std::string& certificate, std::string& private_key) {
  ContextData* data = Lookup(context);
  if (!data || data->key_pem.empty()) return false;
  certificate = data->certificate_pem;
  private_key = data->key_pem;
  return true;
}

}  // namespace kxnet

using namespace kxnet;

PCCERT_CONTEXT CertCreateCertificateContext(DWORD encoding_type, const BYTE* encoded, DWORD encoded_length) {
  if (!(encoding_type & X509_ASN_ENCODING) || !encoded || !encoded_length) return Fail(ERROR_INVALID_PARAMETER);
  // d2i_X509 moves the pointer it is given past what it has read, so it gets a copy. This entry
  // takes DER and does not look for PEM.
  const unsigned char* cursor = encoded;
  X509* certificate = d2i_X509(nullptr, &cursor, static_cast<long>(encoded_length));
  if (!certificate) return Fail(ERROR_INVALID_DATA);
  PCCERT_CONTEXT context = MakeContext(certificate, nullptr);
  X509_free(certificate);
  return context;
}

// Returns the same pointer with one more reference, so each duplicate needs its own
// CertFreeCertificateContext.
PCCERT_CONTEXT CertDuplicateCertificateContext(PCCERT_CONTEXT context) {
  ContextData* data = Lookup(context);
  if (!data) return nullptr;
  data->references.fetch_add(1);
  return context;
}

BOOL CertFreeCertificateContext(PCCERT_CONTEXT context) {
  if (!context) return TRUE;
  ContextTable& table = Contexts();
  ContextData* data = nullptr;
  {
    // The count is lowered and the entry removed under one lock, so no lookup can find a context
    // whose count has reached zero.
    std::lock_guard lock(table.mutex);
    auto found = table.live.find(context);
    if (found == table.live.end()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // fetch_sub returns the count before the change. After one duplicate it is 2: the first free
    // sees 2 and returns, the second sees 1 and goes on to remove the context. A third finds no
    // entry and fails.
    if (found->second->references.fetch_sub(1) != 1) return TRUE;
    data = found->second;
    table.live.erase(found);
  }
  // The key has to be wiped before the delete, while its memory still belongs to the string.
  OPENSSL_cleanse(data->key_pem.data(), data->key_pem.size());
  delete data;
  return TRUE;
}

PCCERT_CONTEXT KxCreateClientCertificateContext(const BYTE* certificate_bytes, DWORD certificate_length,
                                                const BYTE* private_key, DWORD private_key_length,
                                                const char* key_password) {
  if (!certificate_bytes || !certificate_length || !private_key || !private_key_length)
    return Fail(ERROR_INVALID_PARAMETER);
  X509* certificate = ReadCertificate(certificate_bytes, certificate_length);
  if (!certificate) return Fail(ERROR_INVALID_DATA);
  EVP_PKEY* key = ReadKey(private_key, private_key_length, key_password);
  if (!key) {
    X509_free(certificate);
    return Fail(ERROR_INVALID_DATA);
  }
  // Compares the public part of the key with the certificate, so a pair that does not belong
  // together is refused here and not in a later handshake.
  if (!X509_check_private_key(certificate, key)) {
    X509_free(certificate);
    EVP_PKEY_free(key);
    return Fail(ERROR_WINHTTP_CLIENT_CERT_NO_PRIVATE_KEY);
  }
  PCCERT_CONTEXT context = MakeContext(certificate, key);
  X509_free(certificate);
  EVP_PKEY_free(key);
  return context;
}

PCCERT_CONTEXT KxCreateClientCertificateContextFromPkcs12(const BYTE* pfx, DWORD pfx_length, const char* password) {
  if (!pfx || !pfx_length) return Fail(ERROR_INVALID_PARAMETER);
  const unsigned char* cursor = pfx;
  PKCS12* bundle = d2i_PKCS12(nullptr, &cursor, static_cast<long>(pfx_length));
  if (!bundle) return Fail(ERROR_INVALID_DATA);
  EVP_PKEY* key = nullptr;
  X509* certificate = nullptr;
  STACK_OF(X509)* chain = nullptr;
  // A null password is tried as an empty one.
  bool parsed = PKCS12_parse(bundle, password ? password : "", &key, &certificate, &chain) == 1;
  PKCS12_free(bundle);
  // Further certificates in the bundle are not kept; the context holds the one that belongs to the
  // key.
  sk_X509_pop_free(chain, X509_free);
  // A bundle can parse well and still lack a key or certificate. The free functions accept null,
  // so one path serves each of these cases.
  if (!parsed || !certificate || !key) {
    X509_free(certificate);
    EVP_PKEY_free(key);
    return Fail(ERROR_INVALID_DATA);
  }
  PCCERT_CONTEXT context = X509_check_private_key(certificate, key) ? MakeContext(certificate, key)
                                                                    : Fail(ERROR_WINHTTP_CLIENT_CERT_NO_PRIVATE_KEY);
  X509_free(certificate);
  EVP_PKEY_free(key);
  return context;
}

PCCERT_CONTEXT KxCreateClientCertificateContextFromFiles(LPCWSTR certificate_path, LPCWSTR private_key_path,
                                                         const char* key_password) {
  if (!certificate_path) return Fail(ERROR_INVALID_PARAMETER);
  std::string certificate, key;
  if (!ReadFile(certificate_path, certificate)) return Fail(ERROR_FILE_NOT_FOUND);
  // Without a key path the certificate file must hold the key too. In a PEM file with both, each
  // reader skips to the block of its own kind.
  if (!ReadFile(private_key_path ? private_key_path : certificate_path, key)) return Fail(ERROR_FILE_NOT_FOUND);
  PCCERT_CONTEXT context = KxCreateClientCertificateContext(
      reinterpret_cast<const BYTE*>(certificate.data()), static_cast<DWORD>(certificate.size()),
      reinterpret_cast<const BYTE*>(key.data()), static_cast<DWORD>(key.size()), key_password);
  OPENSSL_cleanse(key.data(), key.size());
  return context;
}

// Null, a dead context and one without a key all give FALSE, and the last error is not touched.
BOOL KxCertificateContextHasPrivateKey(PCCERT_CONTEXT context) {
  ContextData* data = Lookup(context);
  return data && !data->key_pem.empty() ? TRUE : FALSE;
}
