/*
 * Turns the files of a store folder into entries: each accepted file is parsed with OpenSSL and
 * becomes a certificate context with its PEM texts. The lookup functions share no cached store.
 * Each builds its own TCertStore, so a change on disk shows at the next call, and what it hands
 * out must be a copy or a new reference because the store ends with the call. The installed
 * selection dialog outlives the calls and is reached under its own mutex.
 */
#include "http/certificate_store.h"

#include <dirent.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>

#include "kx/codepage.h"
#include "kx/root.h"
#include "support/logger.h"
#include "http/openssl_deleters.h"

namespace {

// A certificate file larger than this is not read.
constexpr size_t kMaxCertificateFileSize = 1024 * 1024;

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
// Frees the elements together with the stack. ParsePkcs12 shifts the certificates out first, so
// normally just the empty stack is left to free.
struct ChainFree {
  void operator()(STACK_OF(X509) * chain) const { sk_X509_pop_free(chain, X509_free); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;

// What both parsers fill in. A parser that returns true has set the certificate, which LoadEntry
// relies on; the key stays null when none could be read.
struct ParsedFile {
  X509Ptr certificate;
  KeyPtr key;
  std::vector<X509Ptr> chain;
};

// Changes ASCII letters only ('P' is 80, and 80 + 32 = 112 is 'p'), which is enough for the
// extensions LoadEntry compares.
std::u16string Lower(std::u16string text) {
  for (char16_t& c : text) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  }
  return text;
}

bool EndsWith(const std::u16string& text, std::u16string_view suffix) {
  // The size test comes first because the unsigned subtraction would wrap for a text shorter than
  // the suffix.
  return text.size() >= suffix.size() && std::u16string_view(text).substr(text.size() - suffix.size()) == suffix;
}

bool ReadFileBytes(const std::string& path, std::string& bytes) {
  struct stat info = {};
  // Type and size are checked before the read, since reading a pipe or a device might block or not
  // end. The limit also keeps the byte count well inside the int and long the parsers cast it to.
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<uint64_t>(info.st_size) > kMaxCertificateFileSize) {
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // A failed open leaves the fail bit set, so such a file gives false here instead of passing as
  // an empty one.
  return in.good() || in.eof();
}

bool ParsePem(const std::string& bytes, ParsedFile& parsed) {
  std::unique_ptr<BIO, BioFree> in(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
  if (!in) return false;
  // The PEM reader passes over blocks of other kinds, so a private key may stand before or between
  // the certificates. The loop ends at the first read that fails, which is the normal case at the
  // end of the text.
  while (X509* certificate = PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr)) {
    if (!parsed.certificate) {
      parsed.certificate.reset(certificate);
    } else {
      parsed.chain.emplace_back(certificate);
    }
  }
  // OpenSSL queues errors per thread; the expected failure that ended the loop could otherwise be
  // taken for the error of a later call.
  ERR_clear_error();
  if (!parsed.certificate) return false;
  // The first BIO has been consumed, so the key search needs a fresh one over the same bytes. A
  // missing or encrypted key leaves the key null and the file still counts as read.
  std::unique_ptr<BIO, BioFree> keyIn(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
  // A key that asks for a password is not one this store can open: the callback refuses.
  pem_password_cb* noPassword = [](char*, int, int, void*) { return 0; };
  if (keyIn) parsed.key.reset(PEM_read_bio_PrivateKey(keyIn.get(), nullptr, noPassword, nullptr));
  ERR_clear_error();
  return true;
}

bool ParsePkcs12(const std::string& bytes, ParsedFile& parsed) {
  const unsigned char* data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::unique_ptr<PKCS12, decltype(&PKCS12_free)> pkcs12(d2i_PKCS12(nullptr, &data, static_cast<long>(bytes.size())),
                                                         &PKCS12_free);
  if (!pkcs12) {
    ERR_clear_error();
    return false;
  }
  // PKCS#12 derives different keys from an empty password and from an absent one, so both are
  // tried.
  for (const char* password : {"", static_cast<const char*>(nullptr)}) {
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    STACK_OF(X509)* chain = nullptr;
    if (PKCS12_parse(pkcs12.get(), password, &key, &certificate, &chain) == 1) {
      parsed.key.reset(key);
      parsed.certificate.reset(certificate);
      std::unique_ptr<STACK_OF(X509), ChainFree> chainOwner(chain);
      while (chain != nullptr && sk_X509_num(chain) > 0) parsed.chain.emplace_back(sk_X509_shift(chain));
      ERR_clear_error();
      // A PKCS#12 file can hold a key without a certificate; that counts as a failure, because an
      // entry is built around its certificate.
      return parsed.certificate != nullptr;
    }
  }
  ERR_clear_error();
  return false;
}

std::string CertificatePem(X509* certificate) {
  std::unique_ptr<BIO, BioFree> out(BIO_new(BIO_s_mem()));
  if (!out || PEM_write_bio_X509(out.get(), certificate) != 1) return {};
  char* data = nullptr;
  // The pointer leads into the BIO's own buffer, so the text is copied before the BIO is freed.
  const long length = BIO_get_mem_data(out.get(), &data);
  return std::string(data, static_cast<size_t>(length));
}

std::string KeyPem(EVP_PKEY* key) {
  std::unique_ptr<BIO, BioFree> out(BIO_new(BIO_s_mem()));
  // No cipher is given, so the key comes out as unencrypted PEM.
  if (!out || PEM_write_bio_PrivateKey(out.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) return {};
  char* data = nullptr;
  const long length = BIO_get_mem_data(out.get(), &data);
  return std::string(data, static_cast<size_t>(length));
}

// The store's entry of one file; false (logged) when it holds no usable certificate.
bool LoadEntry(const std::string& path, const std::u16string& fileName, TStoredCertificate& entry) {
  const std::u16string lower = Lower(fileName);
  // The extension alone picks the parser, in either case of letters: "A.PFX" is read as PKCS#12. A
  // file with another extension ends here without a log line.
  const bool pkcs12 = EndsWith(lower, u".p12") || EndsWith(lower, u".pfx");
  const bool pem = EndsWith(lower, u".pem") || EndsWith(lower, u".crt") || EndsWith(lower, u".cer");
  if (!pkcs12 && !pem) return false;
  std::string bytes;
  ParsedFile parsed;
  if (!ReadFileBytes(path, bytes) || !(pkcs12 ? ParsePkcs12(bytes, parsed) : ParsePem(bytes, parsed))) {
    LogDebug(u"[CertUtils] cannot read the certificate file " + fileName);
    return false;
  }
  if (parsed.key && X509_check_private_key(parsed.certificate.get(), parsed.key.get()) != 1) {
    LogDebug(u"[CertUtils] the private key does not belong to the certificate of " + fileName);
    // Only the key is dropped: the entry stays as a certificate without a key, which Find can
    // return but SelectClientCertificate leaves out.
    parsed.key.reset();
    ERR_clear_error();
  }
  entry.fileName = fileName;
  entry.certificatePem = CertificatePem(parsed.certificate.get());
  for (const X509Ptr& link : parsed.chain) entry.certificatePem += CertificatePem(link.get());
  if (parsed.key) entry.privateKeyPem = KeyPem(parsed.key.get());
  // The leaf is encoded again by itself, since the entry's certificate text already has the chain
  // appended.
  const std::string leafPem = CertificatePem(parsed.certificate.get());
  if (!entry.privateKeyPem.empty()) {
    entry.context = TCertContextRef(KxCreateClientCertificateContext(
        reinterpret_cast<const BYTE*>(leafPem.data()), static_cast<DWORD>(leafPem.size()),
        reinterpret_cast<const BYTE*>(entry.privateKeyPem.data()), static_cast<DWORD>(entry.privateKeyPem.size()),
        nullptr));
  } else {
    // Given a null output pointer, i2d_X509 allocates the buffer itself, which is why OPENSSL_free
    // follows.
    unsigned char* der = nullptr;
    const int length = i2d_X509(parsed.certificate.get(), &der);
    if (length > 0) {
      entry.context = TCertContextRef(
          CertCreateCertificateContext(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, der, static_cast<DWORD>(length)));
    }
    OPENSSL_free(der);
  }
  // Stored entries must have a context: FindSame dereferences it without a test.
  if (!entry.context) {
    LogDebug(u"[CertUtils] cannot make a certificate context of " + fileName);
    return false;
  }
  return true;
}

std::mutex& DialogLock() {
  static std::mutex lock;
  return lock;
}

TCertSelectionDialog& Dialog() {
  static TCertSelectionDialog dialog;
  return dialog;
}

void LogStoreExists(const TCertStore& store) {
  LogDebug(std::u16string(u"Cert store exist: ") + (store.Exists() ? u"1" : u"0"));
}

}  // namespace

std::string CertStoreFolder(std::u16string_view storeName) {
  return KxPlatformRoot() + "/certificates/CurrentUser/" + KxToUtf8(storeName);
}

TCertStore::TCertStore(std::u16string_view storeName) {
  const std::string folder = CertStoreFolder(storeName);
  DIR* directory = opendir(folder.c_str());
  if (directory == nullptr) return;
  // A folder that opens counts as existing even when none of its files gives an entry.
  exists_ = true;
  std::vector<std::string> names;
  while (const dirent* item = readdir(directory)) {
    if (item->d_name[0] != '.') names.emplace_back(item->d_name);
  }
  closedir(directory);
  // A stable order, so "the first certificate" means the same one on every run.
  std::sort(names.begin(), names.end());
  // Names were sorted by bytes, so "10.pem" comes before "9.pem" and "B.pem" before "a.pem". A
  // file that fails is passed over and the rest still load.
  for (const std::string& name : names) {
    TStoredCertificate entry;
    if (LoadEntry(folder + "/" + name, KxFromUtf8(name), entry)) certificates_.push_back(std::move(entry));
  }
}

// The result points into the store's own vector, so it must not be used after the store is gone.
const TStoredCertificate* TCertStore::Find(const std::vector<uint8_t>& serialNumber,
                                           const std::vector<uint8_t>& issuer) const {
  for (const TStoredCertificate& entry : certificates_) {
    if (CertIssuerKey(entry.context.Get()) == issuer &&
        SameSerialNumberKey(CertSerialNumberKey(entry.context.Get()), serialNumber)) {
      return &entry;
    }
  }
  return nullptr;
}

const TStoredCertificate* TCertStore::FindSame(PCCERT_CONTEXT context) const {
  if (context == nullptr) return nullptr;
  for (const TStoredCertificate& entry : certificates_) {
    const PCCERT_CONTEXT stored = entry.context.Get();
    // Lengths are compared first, so std::equal does not run past the end of the caller's
    // encoding.
    if (stored->cbCertEncoded == context->cbCertEncoded &&
        std::equal(stored->pbCertEncoded, stored->pbCertEncoded + stored->cbCertEncoded, context->pbCertEncoded)) {
      return &entry;
    }
  }
  return nullptr;
}

PCCERT_CONTEXT GetCertificateFromStore(const std::vector<uint8_t>& serialNumber, const std::vector<uint8_t>& issuer) {
  LogDebug(u"[CertUtils.GetCertificateFromStore]");
  const TCertStore store(kPersonalCertStore);
  LogStoreExists(store);
  const TStoredCertificate* found = store.Find(serialNumber, issuer);
  // The local store releases its references on return, so the caller needs one of its own.
  return found ? CertDuplicateCertificateContext(found->context.Get()) : nullptr;
}

bool GetClientCertificatePem(PCCERT_CONTEXT context, std::string& certificatePem, std::string& privateKeyPem) {
  // Cleared first, so that a false result leaves no earlier certificate or key in the caller's
  // strings.
  certificatePem.clear();
  privateKeyPem.clear();
  const TCertStore store(kPersonalCertStore);
  const TStoredCertificate* found = store.FindSame(context);
  if (found == nullptr || found->privateKeyPem.empty()) return false;
  certificatePem = found->certificatePem;
  privateKeyPem = found->privateKeyPem;
  return true;
}

TCertSelectionDialog SetCertSelectionDialog(TCertSelectionDialog dialog) {
  std::lock_guard<std::mutex> guard(DialogLock());
  TCertSelectionDialog previous = std::move(Dialog());
  Dialog() = std::move(dialog);
  return previous;
}

bool SelectClientCertificate(HWND ownerWindow, PCCERT_CONTEXT& context) {
  context = nullptr;
  const TCertStore store(kPersonalCertStore);
  LogStoreExists(store);
  std::vector<PCCERT_CONTEXT> candidates;
  for (const TStoredCertificate& entry : store.Certificates()) {
    // These pointers are borrowed from the store, which therefore has to live until the picked one
    // is duplicated below.
    if (!entry.privateKeyPem.empty()) candidates.push_back(entry.context.Get());
  }
  TCertSelectionDialog dialog;
  {
    std::lock_guard<std::mutex> guard(DialogLock());
    // The dialog is copied under the lock and called outside it, so a long selection blocks nobody
    // and the dialog may itself install another.
    dialog = Dialog();
  }
  if (!dialog) return false;
  int picked = -1;
  try {
    picked = dialog(ownerWindow, candidates);
  } catch (const std::exception& error) {
    LogException(u"[CertUtils.SelectClientCertificate] the selection failed:", error);
    return false;
  } catch (...) {
    LogDebug(u"[CertUtils.SelectClientCertificate] the selection failed.");
    return false;
  }
  // The index counts candidates, not stored certificates: if a.pem has no key but b.pem and c.pem
  // do, 0 means b.pem.
  if (picked < 0 || static_cast<size_t>(picked) >= candidates.size()) return false;
  context = CertDuplicateCertificateContext(candidates[static_cast<size_t>(picked)]);
  return context != nullptr;
}
