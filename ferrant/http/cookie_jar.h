// TCookieJar: cookies kept per host with domain, path, security and expiry matching, so that a
// cookie one server set is only ever sent back to that server (or the domain it named). Expiry
// is read from the platform clock's wall time. Not thread-safe: its owner locks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "http/cookie_parse.h"
#include "http/cookie_url.h"

struct TCookie {
  std::u16string name;
  std::u16string value;
  std::u16string domain;  // lower case
  bool hostOnly = true;   // sent to `domain` exactly, not to its sub-domains
  std::u16string path;
  bool secure = false;
  bool httpOnly = false;
  bool persistent = false;
  uint64_t expiry = 0;  // FILETIME value (UTC) when persistent
  uint64_t order = 0;   // cookies go out in the order they were stored
};

class TCookieJar {
 public:
  // Bounds that keep one misbehaving server from growing the jar without end; the oldest
  // cookie of the domain (else of the jar) gives way.
  static constexpr size_t kMaxCookiesPerDomain = 64;
  static constexpr size_t kMaxCookies = 1024;

  // Stores the cookie of a Set-Cookie value received for `url`. A cookie whose domain does not
  // cover the host, a secure cookie from a plain URL or one already expired is not stored (an
  // expired one removes the cookie it names). True when stored.
  bool SetFromResponse(const TCookieUrl& url, const TSetCookie& cookie);
  // Stores a plain pair for the host of `url`: host-only, path "/", for the session.
  bool SetPair(const TCookieUrl& url, const TCookiePair& pair);

  // The unexpired cookies that go with a request to `url`, in the order stored.
  std::vector<TCookie> Matching(const TCookieUrl& url);
  // "name=value;" per matching cookie; empty when none.
  std::u16string CookieText(const TCookieUrl& url);

  size_t Count();  // unexpired cookies of every host
  // No cookie at all, expired or not: then nothing can match (and the clock need not be read).
  bool Empty() const { return cookies_.empty(); }

  static bool DomainMatches(std::u16string_view host, std::u16string_view domain);
  static bool PathMatches(std::u16string_view requestPath, std::u16string_view cookiePath);
  static std::u16string DefaultPath(std::u16string_view requestPath);
  // Whether the cookie goes with a request to `url` (host, path, security; not expiry).
  static bool GoesWith(const TCookie& cookie, const TCookieUrl& url);

 private:
  void Store(TCookie cookie);
  void RemoveSame(const TCookie& cookie);
  void DropExpired(uint64_t now);
  // Drops the expired cookies, then calls `take` with each one that goes with `url`.
  template <class Take>
  void ForEachMatching(const TCookieUrl& url, const Take& take);
  void EnforceLimits(const std::u16string& domain);

  std::vector<TCookie> cookies_;
  uint64_t nextOrder_ = 1;
};

// The platform clock's wall time as a FILETIME value.
uint64_t CookieClockNow();
