// Where a user session gets its credential when the server authenticates externally: a new token
// asked from the server on every call. The connection implements it; the session does not own it.
#pragma once

#include "runtime/strings/cbstr.h"

class ITokenSource {
 public:
  virtual ~ITokenSource() = default;
  // A fresh authentication token; raises the server's error when the server refuses one.
  virtual CBstr TarnAuthenticationToken() = 0;
};
