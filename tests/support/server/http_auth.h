// Basic and Digest (MD5, qop "auth") checks and challenges of the test server.
#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "test_server.h"

namespace kxtest {

class AuthRequirement {
 public:
  enum class Scheme { Basic, Digest };
  AuthRequirement(Scheme scheme, std::string user, std::string password, bool proxy);

  // The challenge answer for a request without matching credentials; nullopt when it may pass.
  std::optional<HttpResponse> Check(const HttpRequest& request);

 private:
  bool BasicMatches(const std::string& value) const;
  bool DigestMatches(const std::string& value, const HttpRequest& request);

  Scheme scheme_;
  std::string user_, password_;
  bool proxy_;
  std::mutex mutex_;
  std::set<std::string> nonces_;  // issued, so a forged nonce fails
};

std::string Base64Encode(std::string_view bytes);
std::optional<std::string> Base64Decode(std::string_view text);
std::string Md5Hex(std::string_view text);

}  // namespace kxtest
