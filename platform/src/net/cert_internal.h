// What the request needs of a certificate context: whether it is one of ours, and its PEM texts.
#pragma once

#include <string>

#include "kx/net/cert_context.h"

namespace kxnet {

bool IsLiveCertificateContext(PCCERT_CONTEXT context);
// False when the context is unknown or has no private key.
bool ClientCertificatePem(PCCERT_CONTEXT context, std::string& certificate, std::string& private_key);

}  // namespace kxnet
