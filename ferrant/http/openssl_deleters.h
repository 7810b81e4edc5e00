// Deleters of OpenSSL objects for std::unique_ptr.
#pragma once

#include <openssl/bio.h>
#include <openssl/x509.h>

struct X509Free {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
