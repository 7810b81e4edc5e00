// What the layer adds to libcurl's TLS set-up: the trusted roots of the platform root, the
// server-certificate checks the caller chose to skip, the record of what verification found
// (for the secure-failure notification), and the detection of a server's demand for a client
// certificate when none is set.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <memory>

#include "kx/types.h"

namespace kxnet {

// Shared between a request and the TLS contexts made for it; a context may outlive the request.
struct TlsWatch {
  DWORD ignore_flags = 0;  // SECURITY_FLAG_IGNORE_*
  std::atomic<bool> client_certificate_requested{false};
  std::atomic<DWORD> failure_flags{0};  // WINHTTP_CALLBACK_STATUS_FLAG_* seen by verification
};

// CURLOPT_SSL_CTX_FUNCTION; its data is a std::shared_ptr<TlsWatch>*.
CURLcode PrepareTlsContext(CURL* easy, void* ssl_ctx, void* watch);

// The secure-failure flags of an OpenSSL verification error.
DWORD FailureFlagsOfVerifyError(long error);

// The host path of the folder of added trusted roots under the current platform root.
std::string TrustedRootFolder();

}  // namespace kxnet
