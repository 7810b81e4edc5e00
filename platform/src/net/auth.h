// Authentication challenges (WWW-Authenticate / Proxy-Authenticate) and the Authorization
// values the layer computes itself: Basic and Digest (RFC 7616: MD5, SHA-256 and their "-sess"
// forms, qop "auth" or none).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kx/types.h"

namespace kxnet {

struct Challenge {
  DWORD scheme = 0;                           // WINHTTP_AUTH_SCHEME_*, 0 when unknown
  std::string name;                           // as the server wrote it
  std::map<std::string, std::string> params;  // names lower-cased, values unquoted
};

// Every challenge in the given header values (a value may hold several, separated by commas).
std::vector<Challenge> ParseChallenges(const std::vector<std::string>& header_values);
DWORD SchemeOfName(std::string_view name);

std::string BasicAuthorization(std::u16string_view user, std::u16string_view password);

struct DigestInput {
  std::string_view method;
  std::string_view uri;  // the request target as sent
  std::u16string_view user;
  std::u16string_view password;
  uint32_t nonce_count = 1;
  std::string_view client_nonce;
};
// The "Digest ..." value answering `challenge`, or empty when its algorithm or qop is one this
// layer does not compute.
std::string DigestAuthorization(const Challenge& challenge, const DigestInput& input);

std::string Base64(std::string_view bytes);

}  // namespace kxnet
