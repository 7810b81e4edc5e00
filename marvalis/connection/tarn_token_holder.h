// The token holder a user session gets while the server authenticates externally: every request
// for the session's credential asks the server for a fresh authentication token
// ("CreateTarnAuthToken", an empty request, through the session check of the connection's link)
// and keeps the answer as the holder's text.
//
// The connection owns the holder and attaches it to its user session (CKxUserSession::
// SetTokenSource); the session does not own it. The holder keeps a copy of the link, so it asks
// through the context the session lives in; detach it from the session before it goes. Tokens
// are never written to a log. Thread-safe: entities of several threads may ask at once.
#pragma once

#include <mutex>

#include "connection/server_link.h"
#include "connection/token_source.h"
#include "runtime/strings/cbstr.h"

class CTarnTokenHolder : public ITokenSource {
 public:
  // `connection`: the object named in the log record (the connection); not used otherwise.
  CTarnTokenHolder(const CRemApiLinkXPtr& link, const void* connection);
  CTarnTokenHolder(const CTarnTokenHolder&) = delete;
  CTarnTokenHolder& operator=(const CTarnTokenHolder&) = delete;

  // A new token from the server, kept as the text; the server's error (or the session check's
  // "Project is not connected.") raised, the text then unchanged.
  CBstr TarnAuthenticationToken() override;
  // The last token received, empty before the first.
  CBstr Token() const;

 private:
  CRemApiLinkXPtr link_;
  const void* connection_;
  mutable std::mutex lock_;
  CBstr token_;
};

namespace Global {
// "CreateTarnAuthToken" with an empty request through the session check of the link; the answer
// text. Raises the check's error or the server's.
CBstr CreateTarnAuthToken(const CRemApiLinkXPtr& link);
}  // namespace Global
