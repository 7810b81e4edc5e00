/*
 * Keeps cookies in memory and picks those that go with a URL. Both setters pass through Store,
 * which replaces the cookie of the same identity, appends the new one and enforces the limits; the
 * position in the vector is therefore the age that eviction relies on. Expired cookies are removed
 * when the jar is stored to, searched or counted, not by a timer. Nothing here locks, so
 * concurrent callers must bring their own synchronisation.
 */
#include "http/cookie_jar.h"

#include <algorithm>

#include "kx/clock.h"
#include "support/case_folding.h"

namespace {

// FILETIME counts in units of 100 nanoseconds.
constexpr uint64_t kTicksPerSecond = 10000000ULL;
constexpr uint64_t kLatestFileTime = 0x7FFFFFFFFFFFFFFFULL;

bool SameNameNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerCaseUnit(a[i]) != LowerCaseUnit(b[i])) return false;
  }
  return true;
}

// A cookie that is not persistent does not expire here; a persistent one is expired at the very
// tick of its expiry.
bool IsExpired(const TCookie& cookie, uint64_t now) { return cookie.persistent && cookie.expiry <= now; }

}  // namespace

uint64_t CookieClockNow() {
  FILETIME now = {};
  GetSystemTimeAsFileTime(&now);
  return (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

bool TCookieJar::DomainMatches(std::u16string_view host, std::u16string_view domain) {
  if (host == domain) return true;
  if (IsIpAddressHost(host) || domain.empty() || host.size() <= domain.size()) return false;
  // The character before the suffix must be a dot: "a.example.com" matches "example.com", but
  // "badexample.com" does not. The comparison is case-sensitive, so both names must come in the
  // same case.
  return host.substr(host.size() - domain.size()) == domain && host[host.size() - domain.size() - 1] == u'.';
}

bool TCookieJar::PathMatches(std::u16string_view requestPath, std::u16string_view cookiePath) {
  if (requestPath == cookiePath) return true;
  if (requestPath.size() <= cookiePath.size() || requestPath.substr(0, cookiePath.size()) != cookiePath) return false;
  // The match must end at a segment border: "/docs" covers "/docs/a" but not "/docsx".
  return cookiePath.back() == u'/' || requestPath[cookiePath.size()] == u'/';
}

// Cuts the path before its last slash: "/a/b" and "/a/" both give "/a", while "/a" gives "/".
std::u16string TCookieJar::DefaultPath(std::u16string_view requestPath) {
  if (requestPath.empty() || requestPath.front() != u'/') return u"/";
  const size_t lastSlash = requestPath.rfind(u'/');
  if (lastSlash == 0) return u"/";
  return std::u16string(requestPath.substr(0, lastSlash));
}

// False does not always mean the jar is unchanged: an already expired cookie is the way a server
// deletes one, and it removes the stored cookie.
bool TCookieJar::SetFromResponse(const TCookieUrl& url, const TSetCookie& received) {
  if (!url.valid) return false;
  TCookie cookie;
  cookie.name = received.pair.name;
  cookie.value = received.pair.value;
  if (received.domain) {
    const std::u16string& domain = *received.domain;
    if (!DomainMatches(url.host, domain)) return false;
    // A bare top-level name would reach every server under it.
    if (domain.find(u'.') == std::u16string::npos && domain != url.host) return false;
    cookie.domain = domain;
    // A named domain covers its sub-domains too; an address only ever matches itself.
    cookie.hostOnly = IsIpAddressHost(url.host);
  } else {
    cookie.domain = url.host;
    cookie.hostOnly = true;
  }
  cookie.path = received.path ? *received.path : DefaultPath(url.path);
  cookie.secure = received.secure;
  // This stands before the expiry step, so a response over an insecure URL cannot delete anything
  // by sending an expired secure cookie.
  if (cookie.secure && !url.secure) return false;
  cookie.httpOnly = received.httpOnly;
  const uint64_t now = CookieClockNow();
  // Max-Age goes before Expires when both are present.
  if (received.maxAgeSeconds) {
    cookie.persistent = true;
    const int64_t seconds = *received.maxAgeSeconds;
    // Zero or negative seconds give expiry 0, which is always past. Dividing the remaining range
    // instead of multiplying the seconds avoids overflow, and larger values are capped; 60 seconds
    // add 600000000 ticks.
    cookie.expiry = seconds <= 0 ? 0
                    : static_cast<uint64_t>(seconds) >= (kLatestFileTime - now) / kTicksPerSecond
                        ? kLatestFileTime
                        : now + static_cast<uint64_t>(seconds) * kTicksPerSecond;
  } else if (received.expires) {
    cookie.persistent = true;
    cookie.expiry = *received.expires;
  }
  if (IsExpired(cookie, now)) {
    RemoveSame(cookie);
    return false;
  }
  Store(std::move(cookie));
  return true;
}

// The pair carries no attributes, so it is tied to this exact host and covers all its paths.
bool TCookieJar::SetPair(const TCookieUrl& url, const TCookiePair& pair) {
  if (!url.valid || pair.name.empty()) return false;
  TCookie cookie;
  cookie.name = pair.name;
  cookie.value = pair.value;
  cookie.domain = url.host;
  cookie.hostOnly = true;
  cookie.path = u"/";
  Store(std::move(cookie));
  return true;
}

bool TCookieJar::GoesWith(const TCookie& cookie, const TCookieUrl& url) {
  const bool hostMatches = cookie.hostOnly ? url.host == cookie.domain : DomainMatches(url.host, cookie.domain);
  if (!hostMatches || !PathMatches(url.path, cookie.path)) return false;
  return !cookie.secure || url.secure;
}

// The callback runs while the vector is being walked, so it must not change the jar. Cookies
// arrive in the order they were stored.
template <class Take>
void TCookieJar::ForEachMatching(const TCookieUrl& url, const Take& take) {
  if (!url.valid || cookies_.empty()) return;
  DropExpired(CookieClockNow());
  for (const TCookie& cookie : cookies_) {
    if (GoesWith(cookie, url)) take(cookie);
  }
}

std::vector<TCookie> TCookieJar::Matching(const TCookieUrl& url) {
  std::vector<TCookie> result;
  ForEachMatching(url, [&](const TCookie& cookie) { result.push_back(cookie); });
  return result;
}

std::u16string TCookieJar::CookieText(const TCookieUrl& url) {
  std::u16string text;
  ForEachMatching(url, [&](const TCookie& cookie) {
    // Each pair ends with a semicolon and no space follows, so two cookies give "a=1;b=2;".
    text.append(cookie.name).append(u"=").append(cookie.value).append(u";");
  });
  return text;
}

size_t TCookieJar::Count() {
  if (cookies_.empty()) return 0;
  DropExpired(CookieClockNow());
  return cookies_.size();
}

void TCookieJar::Store(TCookie cookie) {
  // Removing the old cookie first means a replacement goes to the end and counts as the newest.
  RemoveSame(cookie);
  cookie.order = nextOrder_++;
  // The domain is copied because the cookie is moved away before the limits need it.
  const std::u16string domain = cookie.domain;
  cookies_.push_back(std::move(cookie));
  EnforceLimits(domain);
}

// Identity is domain, path and name without regard to case; hostOnly is not part of it, so a
// host-only cookie and a domain-wide one can replace each other.
void TCookieJar::RemoveSame(const TCookie& cookie) {
  std::erase_if(cookies_, [&](const TCookie& stored) {
    return stored.domain == cookie.domain && stored.path == cookie.path && SameNameNoCase(stored.name, cookie.name);
  });
}

void TCookieJar::DropExpired(uint64_t now) {
  std::erase_if(cookies_, [&](const TCookie& stored) { return IsExpired(stored, now); });
}

void TCookieJar::EnforceLimits(const std::u16string& domain) {
  // Expired cookies go first, so they do not push live ones out. The limit per domain is applied
  // before the total, which drops the oldest of any domain.
  DropExpired(CookieClockNow());
  // Cookies are kept in the order stored, so the first of a domain is its oldest.
  size_t ofDomain = static_cast<size_t>(
      std::count_if(cookies_.begin(), cookies_.end(), [&](const TCookie& c) { return c.domain == domain; }));
  while (ofDomain > kMaxCookiesPerDomain) {
    cookies_.erase(std::find_if(cookies_.begin(), cookies_.end(), [&](const TCookie& c) { return c.domain == domain; }));
    --ofDomain;
  }
  while (cookies_.size() > kMaxCookies) cookies_.erase(cookies_.begin());
}
