// The current user's certificate stores as folders of files under the platform root:
// "<root>/certificates/CurrentUser/<store>/" (the personal store is "MY"). A file holds one
// certificate with, for a client certificate, its private key:
//   *.pem, *.crt, *.cer  PEM text: the certificate first, then any chain certificates, and the
//                        unencrypted private key;
//   *.p12, *.pfx         PKCS#12 without a password (or with an empty one).
// Other files, and files that cannot be read, are skipped with a log line. A key that does not
// belong to its certificate is ignored.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "http/certificate_context.h"

inline constexpr char16_t kPersonalCertStore[] = u"MY";

// The host folder of a store (it need not exist).
std::string CertStoreFolder(std::u16string_view storeName);

struct TStoredCertificate {
  TCertContextRef context;
  std::u16string fileName;
  std::string certificatePem;  // the certificate, then its chain
  std::string privateKeyPem;   // empty when the file holds no key for it
};

class TCertStore {
 public:
  // Reads every certificate of the store; a store that does not exist is empty.
  explicit TCertStore(std::u16string_view storeName);
  bool Exists() const { return exists_; }
  const std::vector<TStoredCertificate>& Certificates() const { return certificates_; }
  // The first certificate whose issuer and serial number are the keys; null when none.
  const TStoredCertificate* Find(const std::vector<uint8_t>& serialNumber, const std::vector<uint8_t>& issuer) const;
  // The certificate whose encoding is that of the context; null when the store has none.
  const TStoredCertificate* FindSame(PCCERT_CONTEXT context) const;

 private:
  bool exists_ = false;
  std::vector<TStoredCertificate> certificates_;
};

// Logs "[CertUtils.GetCertificateFromStore]" and looks the keys up in "MY"; a new reference
// (the caller frees it) or null.
PCCERT_CONTEXT GetCertificateFromStore(const std::vector<uint8_t>& serialNumber, const std::vector<uint8_t>& issuer);

// The PEM texts of a certificate of "MY" and of its private key, as a TLS layer takes a client
// certificate. False when the store holds no such certificate or no key for it.
bool GetClientCertificatePem(PCCERT_CONTEXT context, std::string& certificatePem, std::string& privateKeyPem);

// The certificate selection dialog: gets the owner window and the client certificates of "MY"
// (those with a private key) and answers the index of the one the user picked, or -1. The
// default, for an unattended process, picks none.
using TCertSelectionDialog = std::function<int(HWND owner, const std::vector<PCCERT_CONTEXT>& certificates)>;
// Installs a dialog (an empty one restores the default) and returns the previous one.
TCertSelectionDialog SetCertSelectionDialog(TCertSelectionDialog dialog);

// Shows the selection for "MY" with the given owner window; true with a new reference in
// `context` (the caller frees it) when a certificate was picked.
bool SelectClientCertificate(HWND ownerWindow, PCCERT_CONTEXT& context);
