/*
 * Splits authentication header values into challenges and builds the Basic and Digest answers to
 * them. ParseChallenges runs a ChallengeScanner over each header value, and the scanner gives each
 * challenge its scheme through SchemeOfName and its parameters in a map. DigestAuthorization reads
 * that map, picks the hash and qop from it, and chains the hashes into the response. Parameter
 * values are unquoted while scanning and quoted again on output, so the hashes are taken over the
 * plain text.
 */
#include "auth.h"

#include <openssl/evp.h>

#include <cstdio>

#include "headers.h"
#include "kx/base64.h"
#include "kx/codepage.h"
#include "kx/winhttp.h"

namespace kxnet {
namespace {

bool IsTokenChar(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u <= 0x20 || u >= 0x7F) return false;
  return std::string_view("()<>@,;:\\\"/[]?={}").find(c) == std::string_view::npos;
}

// Walks the text once from left to right. Each pass of Run consumes at least one character, which
// is what ends its loop.
class ChallengeScanner {
 public:
  explicit ChallengeScanner(std::string_view text) : text_(text) {}

  // A name followed by "=" is a parameter of the latest challenge, and a name without it starts a
  // new one. So in Digest realm="a", nonce="b", Basic realm="c" the comma before nonce continues
  // Digest, while the one before Basic leads to a second challenge.
  void Run(std::vector<Challenge>& out) {
    while (SkipSeparators()) {
      size_t start = pos_;
      std::string token = Token();
      if (token.empty()) {  // stray character: skip it
        ++pos_;
        continue;
      }
      SkipBlanks();
      // out.back() needs a challenge to exist, hence the test of out. The "=" is not consumed
      // until the kind of token is known.
      if (pos_ < text_.size() && text_[pos_] == '=' && !out.empty() && !LooksLikeToken68(start)) {
        ++pos_;
        SkipBlanks();
        std::string value = Value();
        std::string key;
        // Names are lower-cased because DigestAuthorization looks them up that way. A repeated
        // name keeps its last value.
        for (char c : token) key.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
        out.back().params[key] = value;
        continue;
      }
      // The data is dropped. Without this branch the token would be taken for the name of another
      // scheme.
      if (pos_ < text_.size() && text_[pos_] == '=' && !out.empty()) {  // token68 data of the scheme
        while (pos_ < text_.size() && text_[pos_] == '=') ++pos_;
        continue;
      }
      Challenge challenge;
      challenge.name = token;
      challenge.scheme = SchemeOfName(token);
      out.push_back(std::move(challenge));
    }
  }

 private:
  bool SkipSeparators() {
    while (pos_ < text_.size() && (text_[pos_] == ',' || text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
    return pos_ < text_.size();
  }
  void SkipBlanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  }
  // Takes "/" and "+" besides the token characters, so that base64 data is read in one piece. An
  // empty result means that the character at pos_ cannot start a token.
  std::string Token() {
    size_t start = pos_;
    while (pos_ < text_.size() && (IsTokenChar(text_[pos_]) || text_[pos_] == '/' || text_[pos_] == '+')) ++pos_;
    return std::string(text_.substr(start, pos_ - start));
  }
  // "abc==" after a scheme is base64 data, not a parameter: only '=' follow up to the end or a comma.
  bool LooksLikeToken68(size_t) const {
    // Looks ahead with an index of its own; pos_ stays on the first "=" for whichever branch
    // follows.
    size_t p = pos_;
    while (p < text_.size() && text_[p] == '=') ++p;
    while (p < text_.size() && (text_[p] == ' ' || text_[p] == '\t')) ++p;
    return p == text_.size() || text_[p] == ',';
  }
  // In a quoted value a backslash is dropped and the character after it is taken as it is, so an
  // escaped quote does not end the value. A missing closing quote lets the value run to the end of
  // the text.
  std::string Value() {
    std::string value;
    if (pos_ < text_.size() && text_[pos_] == '"') {
      ++pos_;
      while (pos_ < text_.size() && text_[pos_] != '"') {
        if (text_[pos_] == '\\' && pos_ + 1 < text_.size()) ++pos_;
        value.push_back(text_[pos_++]);
      }
      if (pos_ < text_.size()) ++pos_;
      return value;
    }
    while (pos_ < text_.size() && text_[pos_] != ',' && text_[pos_] != ' ' && text_[pos_] != '\t')
      value.push_back(text_[pos_++]);
    return value;
  }

  std::string_view text_;
  size_t pos_ = 0;
};

std::string Hex(const unsigned char* bytes, unsigned length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned i = 0; i < length; ++i) {
    hex.push_back(kDigits[bytes[i] >> 4]);
    hex.push_back(kDigits[bytes[i] & 15]);
  }
  return hex;
}

// Gives lower-case hex, 32 characters for MD5 and 64 for SHA-256. Digest feeds this text, not the
// raw bytes, into the next hash.
std::string Hash(const EVP_MD* md, std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  if (!EVP_Digest(data.data(), data.size(), digest, &length, md, nullptr)) return {};
  return Hex(digest, length);
}

std::string Quote(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted.push_back('\\');
    quoted.push_back(c);
  }
  return quoted + "\"";
}

}  // namespace

// Upper and lower case are equal here. An unknown name gives 0, and its challenge still stays in
// the list.
DWORD SchemeOfName(std::string_view name) {
  if (EqualsNoCase(name, "Basic")) return WINHTTP_AUTH_SCHEME_BASIC;
  if (EqualsNoCase(name, "NTLM")) return WINHTTP_AUTH_SCHEME_NTLM;
  if (EqualsNoCase(name, "Passport1.4")) return WINHTTP_AUTH_SCHEME_PASSPORT;
  if (EqualsNoCase(name, "Digest")) return WINHTTP_AUTH_SCHEME_DIGEST;
  if (EqualsNoCase(name, "Negotiate")) return WINHTTP_AUTH_SCHEME_NEGOTIATE;
  return 0;
}

std::vector<Challenge> ParseChallenges(const std::vector<std::string>& header_values) {
  std::vector<Challenge> challenges;
  for (const std::string& value : header_values) {
    // Each header value gets a list of its own, so a parameter at the start of one value cannot
    // land in the last challenge of the value before.
    std::vector<Challenge> found;
    ChallengeScanner(value).Run(found);
    for (Challenge& challenge : found) challenges.push_back(std::move(challenge));
  }
  return challenges;
}

std::string Base64(std::string_view bytes) {
  // One line: a header value carries no line breaks.
  const std::u16string text = KxBase64Encode(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(), u"");
  // Base64 text is ASCII, so narrowing each char16_t loses nothing.
  return std::string(text.begin(), text.end());
}

// User "a" with password "b" is joined to "a:b" and gives "Basic YTpi".
std::string BasicAuthorization(std::u16string_view user, std::u16string_view password) {
  std::string pair = KxToUtf8(user) + ":" + KxToUtf8(password);
  std::string value = "Basic " + Base64(pair);
  std::fill(pair.begin(), pair.end(), '\0');
  return value;
}

std::string DigestAuthorization(const Challenge& challenge, const DigestInput& input) {
  auto param = [&](const char* name) -> std::string {
    auto found = challenge.params.find(name);
    return found == challenge.params.end() ? std::string() : found->second;
  };
  std::string algorithm = param("algorithm");
  bool session = false;
  const EVP_MD* md = nullptr;
  // A challenge that names no algorithm means MD5.
  if (algorithm.empty() || EqualsNoCase(algorithm, "MD5")) {
    md = EVP_md5();
  } else if (EqualsNoCase(algorithm, "MD5-sess")) {
    md = EVP_md5();
    session = true;
  } else if (EqualsNoCase(algorithm, "SHA-256")) {
    md = EVP_sha256();
  } else if (EqualsNoCase(algorithm, "SHA-256-sess")) {
    md = EVP_sha256();
    session = true;
  } else {
    return {};
  }
  std::string qop_offer = param("qop");
  bool use_qop = false;
  if (!qop_offer.empty()) {
    size_t start = 0;
    // The offer is a comma-separated list such as "auth-int, auth", and one "auth" in it is
    // enough. After the last item start is size + 1, which ends the loop.
    while (start <= qop_offer.size()) {
      size_t end = qop_offer.find(',', start);
      if (end == std::string::npos) end = qop_offer.size();
      std::string_view option(qop_offer.data() + start, end - start);
      while (!option.empty() && option.front() == ' ') option.remove_prefix(1);
      while (!option.empty() && option.back() == ' ') option.remove_suffix(1);
      if (EqualsNoCase(option, "auth")) use_qop = true;
      start = end + 1;
    }
    if (!use_qop) return {};  // only auth-int offered
  }
  std::string realm = param("realm");
  std::string nonce = param("nonce");
  std::string user = KxToUtf8(input.user);
  std::string secret = user + ":" + realm + ":" + KxToUtf8(input.password);
  std::string ha1 = Hash(md, secret);
  std::fill(secret.begin(), secret.end(), '\0');
  // The "-sess" forms hash the first digest once more with both nonces, which ties it to this
  // session.
  if (session) ha1 = Hash(md, ha1 + ":" + nonce + ":" + std::string(input.client_nonce));
  std::string ha2 = Hash(md, std::string(input.method) + ":" + std::string(input.uri));
  // Eight hex digits and the terminator: a count of 1 is "00000001". The same text goes into the
  // hash and into nc, and the two must agree.
  char count[9];
  std::snprintf(count, sizeof count, "%08x", input.nonce_count);
  // Without qop the response is the older form, which leaves out the count, the client nonce and
  // the qop.
  std::string response = use_qop ? Hash(md, ha1 + ":" + nonce + ":" + count + ":" + std::string(input.client_nonce) +
                                                ":auth:" + ha2)
                                 : Hash(md, ha1 + ":" + nonce + ":" + ha2);
  std::string value = "Digest username=" + Quote(user) + ", realm=" + Quote(realm) + ", nonce=" + Quote(nonce) +
                      ", uri=" + Quote(input.uri);
  // Sent back in the server's own spelling, and left out when the server named none.
  if (!algorithm.empty()) value += ", algorithm=" + algorithm;
  value += ", response=" + Quote(response);
  std::string opaque = param("opaque");
  // Tests for presence and not for content, so an empty opaque from the server is returned too.
  if (challenge.params.count("opaque")) value += ", opaque=" + Quote(opaque);
  if (use_qop) value += std::string(", qop=auth, nc=") + count + ", cnonce=" + Quote(input.client_nonce);
  return value;
}

}  // namespace kxnet
