// Certificate contexts as the HTTP layer takes them (WINHTTP_OPTION_CLIENT_CERT_CONTEXT): an
// X.509 certificate and, for a client certificate, its private key. Contexts are counted: every
// Create or Duplicate is matched by one CertFreeCertificateContext.
//
// The certificate store and its selection live with the transport; this is only the value that
// travels from the store to a request.
#pragma once

#include "kx/types.h"

#define X509_ASN_ENCODING 0x00000001u
#define PKCS_7_ASN_ENCODING 0x00010000u

struct _CERT_CONTEXT {
  DWORD dwCertEncodingType;  // X509_ASN_ENCODING | PKCS_7_ASN_ENCODING
  BYTE* pbCertEncoded;       // the DER certificate
  DWORD cbCertEncoded;
  void* pCertInfo;           // not decoded on this platform: null
  HANDLE hCertStore;         // null: contexts here belong to no store
};
typedef _CERT_CONTEXT CERT_CONTEXT;
typedef const CERT_CONTEXT* PCCERT_CONTEXT;

// A context for a DER certificate without a private key (CRYPT_E_ASN1_BADTAG-like failures are
// reported as ERROR_INVALID_DATA).
PCCERT_CONTEXT CertCreateCertificateContext(DWORD encoding_type, const BYTE* encoded, DWORD encoded_length);
PCCERT_CONTEXT CertDuplicateCertificateContext(PCCERT_CONTEXT context);
BOOL CertFreeCertificateContext(PCCERT_CONTEXT context);  // null is accepted

// A client-certificate context from a certificate and its private key, each PEM or DER (told
// apart by the PEM armour). `key_password` (UTF-8, may be null) opens an encrypted key. Fails
// with ERROR_INVALID_DATA when either cannot be read, and with
// ERROR_WINHTTP_CLIENT_CERT_NO_PRIVATE_KEY (12185) when the key does not belong to the
// certificate.
PCCERT_CONTEXT KxCreateClientCertificateContext(const BYTE* certificate, DWORD certificate_length,
                                                const BYTE* private_key, DWORD private_key_length,
                                                const char* key_password);
// The same from a PKCS#12 (PFX) blob holding the certificate and its key.
PCCERT_CONTEXT KxCreateClientCertificateContextFromPkcs12(const BYTE* pfx, DWORD pfx_length, const char* password);
// The same from files (Windows-form or host paths, see kx/files.h); the key file may be the
// certificate file itself when it holds both.
PCCERT_CONTEXT KxCreateClientCertificateContextFromFiles(LPCWSTR certificate_path, LPCWSTR private_key_path,
                                                         const char* key_password);

// TRUE when the context carries a private key (a client certificate).
BOOL KxCertificateContextHasPrivateKey(PCCERT_CONTEXT context);
