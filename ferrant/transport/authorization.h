// TQuillonAuthorization: the nonce handshake of a transport object. The object hands out its
// nonce and answers "Unauthorized use" to every call until the nonce is given back exactly.
//
// This keeps programs that merely find the class registered from driving a session by accident;
// it authenticates nobody (any code in the process can read the nonce and give it back).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "kx/types.h"

inline constexpr HRESULT kUnauthorizedUseCode = 1001;
inline constexpr char16_t kUnauthorizedUseMessage[] = u"Unauthorized use";

class TQuillonAuthorization {
 public:
  // Makes the nonce: the registry text of a fresh GUID from the operating system's random source
  // (38 characters with braces). Raises ETransportError when no GUID can be made.
  TQuillonAuthorization();
  TQuillonAuthorization(const TQuillonAuthorization&) = delete;
  TQuillonAuthorization& operator=(const TQuillonAuthorization&) = delete;

  const std::u16string& Nonce() const { return nonce_; }
  // Authorises when the text equals the nonce exactly (letter case counts). Any other text changes
  // nothing and is no error. Returns whether the object is authorised afterwards.
  bool Validate(std::u16string_view code);
  bool Authorized() const { return authorized_.load(); }
  // Raises EOleException "Unauthorized use" (1001) unless authorised.
  void CheckAuthorized() const;
  // A clone takes the nonce and the authorisation of its original before it is handed out.
  void CopyFrom(const TQuillonAuthorization& other);

 private:
  std::u16string nonce_;
  std::atomic<bool> authorized_{false};
};

// The registry text of a fresh random GUID, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
std::u16string NewNonceText();
