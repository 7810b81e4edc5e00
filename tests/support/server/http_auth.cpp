/*
 * Decides whether a request carries the expected Basic or Digest credentials, and builds the
 * challenge when it does not. Check picks the header and the scheme, then hands the header value
 * to BasicMatches or DigestMatches. For Digest, each challenge adds a fresh nonce to a set guarded
 * by the mutex, and a later request passes only if it names a nonce from that set. The Base64, MD5
 * and hex helpers serve these checks.
 */
#include "http_auth.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <map>

#include "http_head.h"

namespace kxtest {
namespace {

constexpr const char* kRealm = "kxtest";

// High half of the byte first, so 0x3F becomes "3f"; the lower case matters because Digest
// responses are compared as text.
std::string Hex(const unsigned char* bytes, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

// The name=value and name="value" parameters of a Digest credentials text.
std::map<std::string, std::string> DigestParameters(std::string_view text) {
  std::map<std::string, std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == ',')) ++i;
    // For username="a, b", nc=00000001 the quoted part is read up to its closing quote, so the
    // comma inside it does not split the value; the bare value runs to the next comma or the end.
    const size_t eq = text.find('=', i);
    if (eq == std::string_view::npos) break;
    std::string name(Trim(text.substr(i, eq - i)));
    // Lower-case keys let the lookups in DigestMatches find a parameter however the client spelled
    // it.
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    i = eq + 1;
    std::string value;
    if (i < text.size() && text[i] == '"') {
      ++i;
      while (i < text.size() && text[i] != '"') {
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        value += text[i++];
      }
      ++i;
    } else {
      const size_t comma = text.find(',', i);
      value = std::string(Trim(text.substr(i, comma - i)));
      i = comma == std::string_view::npos ? text.size() : comma;
    }
    out[name] = value;
  }
  return out;
}

}  // namespace

std::string Base64Encode(std::string_view bytes) {
  // Every started group of 3 bytes gives 4 characters, and EVP_EncodeBlock also writes a closing
  // NUL: 4 bytes need 4 * 2 + 1 = 9, and the resize then leaves 8.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::optional<std::string> Base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out(text.size() / 4 * 3 + 1, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  // "TWE=" decodes to 3 bytes; its one padding sign takes off one, leaving "Ma".
  size_t size = static_cast<size_t>(n);
  // EVP_DecodeBlock counts the padding as zero bytes.
  for (size_t k = text.size(); k > 0 && text[k - 1] == '=' && size > 0; --k) --size;
  out.resize(size);
  return out;
}

std::string Md5Hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr);
  return Hex(digest, size);
}

AuthRequirement::AuthRequirement(Scheme scheme, std::string user, std::string password, bool proxy)
    : scheme_(scheme), user_(std::move(user)), password_(std::move(password)), proxy_(proxy) {}

bool AuthRequirement::BasicMatches(const std::string& value) const {
  std::string_view text = Trim(value);
  if (text.size() < 6 || !EqualsNoCase(text.substr(0, 6), "Basic ")) return false;
  // Text that is not valid Base64 counts as a mismatch. User and password are compared together,
  // with exact letter case.
  const auto decoded = Base64Decode(Trim(text.substr(6)));
  return decoded && *decoded == user_ + ":" + password_;
}

bool AuthRequirement::DigestMatches(const std::string& value, const HttpRequest& request) {
  std::string_view text = Trim(value);
  if (text.size() < 7 || !EqualsNoCase(text.substr(0, 7), "Digest ")) return false;
  auto p = DigestParameters(text.substr(7));
  {
    // The lock covers just the lookup, not the hashing. A missing nonce reads as an empty string,
    // which never matches, since issued ones have 32 digits.
    std::lock_guard lock(mutex_);
    if (!nonces_.count(p["nonce"])) return false;
  }
  // The uri must equal the request target exactly as it stood in the request line, query included.
  if (p["username"] != user_ || p["realm"] != kRealm || p["uri"] != request.target) return false;
  const std::string ha1 = Md5Hex(user_ + ":" + kRealm + ":" + password_);
  const std::string ha2 = Md5Hex(request.method + ":" + p["uri"]);
  // The response is rebuilt from the known password and the client's own parameters. Without qop
  // the shorter form applies, which leaves out nc and cnonce.
  const std::string expected =
      p["qop"].empty() ? Md5Hex(ha1 + ":" + p["nonce"] + ":" + ha2)
                       : Md5Hex(ha1 + ":" + p["nonce"] + ":" + p["nc"] + ":" + p["cnonce"] + ":" +
                                p["qop"] + ":" + ha2);
  return p["response"] == expected;
}

// Absent and wrong credentials end the same way, in a new challenge. The proxy flag switches both
// header names and the status, 407 instead of 401.
std::optional<HttpResponse> AuthRequirement::Check(const HttpRequest& request) {
  const auto credentials = request.Header(proxy_ ? "Proxy-Authorization" : "Authorization");
  if (credentials) {
    const bool ok = scheme_ == Scheme::Basic ? BasicMatches(*credentials)
                                             : DigestMatches(*credentials, request);
    if (ok) return std::nullopt;
  }
  if (scheme_ == Scheme::Basic) return HttpResponse::BasicChallenge(proxy_);
  HttpResponse challenge = HttpResponse::Text(proxy_ ? 407 : 401, "authentication required");
  unsigned char random[16];
  RAND_bytes(random, sizeof random);
  const std::string nonce = Hex(random, sizeof random);
  {
    // Stored before the challenge is returned, so the nonce is known by the time the client
    // answers with it. Nothing removes it later, so one challenge can serve several requests.
    std::lock_guard lock(mutex_);
    nonces_.insert(nonce);
  }
  return challenge.With(proxy_ ? "Proxy-Authenticate" : "WWW-Authenticate",
                        std::string("Digest realm=\"") + kRealm + "\", qop=\"auth\", nonce=\"" + nonce +
                            "\", opaque=\"kxtest\", algorithm=MD5");
}

}  // namespace kxtest
