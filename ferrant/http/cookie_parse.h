// Reading cookie texts: "name=value; name=value" texts that callers and files hand over (checked
// piece by piece with the platform's one cookie check, kx/cookie_text.h), and the Set-Cookie lines
// of responses. Attributes are recognised by their exact name (any case), so a cookie named "a" or
// "expires" in a cookie text is a cookie like any other.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kx/cookie_text.h"

// A cookie longer than this (name and value) is refused, as browsers do.
inline constexpr size_t kMaxCookiePairLength = kKxMaxCookiePairLength;

// "comment", "domain", "expires", "httponly", "max-age", "path", "samesite", "secure", "version",
// compared without regard to case.
bool IsCookieAttributeName(std::u16string_view name);

// The trimmed pieces of a cookie text cut at every ";"; empty pieces are dropped and a text that
// holds no "=" gives none.
std::vector<std::u16string> SplitCookie(std::u16string_view text);

struct TCookiePair {
  std::u16string name;
  std::u16string value;
};
// A piece "name=value" with both parts trimmed (KxParseCookiePair): false for a piece without "=",
// with a name that is not a token, with a control character other than TAB in the value, or
// longer than kMaxCookiePairLength.
bool ParseCookiePair(std::u16string_view piece, TCookiePair& pair);
// The cookies of a cookie text: every valid piece whose name is not an attribute name.
std::vector<TCookiePair> CookiePairsOfText(std::u16string_view text);
// Whether a cookie text holds a piece that CookiePairsOfText drops as invalid (ParseCookiePair);
// KxCookieTextDropsAPiece.
bool CookieTextDropsAPiece(std::u16string_view text);

// The value of every response header line named "Set-Cookie" (the name alone at the start of the
// trimmed line, any case); a line that merely mentions the name elsewhere is not one.
std::vector<std::u16string> ParseSetCookieHeaders(const std::vector<std::u16string>& headerLines);

// One Set-Cookie value: its first piece is the cookie, the later pieces its attributes.
struct TSetCookie {
  TCookiePair pair;
  std::optional<std::u16string> domain;  // as given, without a leading dot; never empty
  std::optional<std::u16string> path;    // as given when it starts with "/"
  std::optional<int64_t> maxAgeSeconds;
  std::optional<uint64_t> expires;  // FILETIME value (UTC)
  bool secure = false;
  bool httpOnly = false;
};
// False when the value has no valid first piece; attributes that cannot be read are ignored.
bool ParseSetCookie(std::u16string_view headerValue, TSetCookie& cookie);

// The date of an Expires attribute in any of the forms servers send ("Wed, 09 Jun 2021 10:18:14
// GMT", "Wednesday, 09-Jun-21 10:18:14 GMT", "Wed Jun  9 10:18:14 2021"), read by the tolerant
// token rules of the cookie standard; the result is a FILETIME value (UTC).
std::optional<uint64_t> ParseCookieDate(std::u16string_view text);

// "name=***;" per cookie of a cookie text: what log lines may show of it.
std::u16string CookieTextForLog(std::u16string_view text);
// "name;" per cookie of a cookie text: what the debugger output may show of it.
std::u16string CookieNamesOnly(std::u16string_view text);
