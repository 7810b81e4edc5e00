// The server certificates the HTTP layer trusts: the host's CA bundle plus the roots added
// here. Added roots are kept under the platform root (certificates/trusted_roots/), so they
// belong to the current platform root and every test starts with none.
#pragma once

#include "kx/types.h"

// `pem` holds one or more PEM certificates. FALSE with ERROR_INVALID_DATA when none can be read.
BOOL KxAddTrustedRootCertificate(const char* pem, SIZE_T length);
// Removes every root added for the current platform root.
void KxClearTrustedRootCertificates();
