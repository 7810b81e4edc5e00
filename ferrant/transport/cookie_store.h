// TCookieStore: the cookies the transport sends with every request. Only the operations the
// transport's threads and object rely on are declared here; the store itself (per-process and
// private stores) lives with the HTTP component.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class TCookieStore {
 public:
  virtual ~TCookieStore() = default;

  virtual void SetActiveUrl(std::u16string_view url) = 0;
  virtual void RefreshCookie() = 0;
  // A cookie text a caller handed over; from then on the store no longer refreshes itself.
  virtual void SetExternalCookie(std::u16string_view cookie) = 0;
  // "name=value; name=value" pieces; attributes are never stored.
  virtual void SetCookieToStore(std::u16string_view cookie) = 0;
  // The Set-Cookie lines among a response's header lines.
  virtual void SetCookieFromHeadersToStore(const std::vector<std::u16string>& headerLines) = 0;
  // The cookie text of the next request ("name=value;" per cookie).
  virtual std::u16string GetStoredCookie() = 0;
  virtual std::u16string GetCookieText() = 0;
  // True once the proxy's log-off marker "SMSESSION=LOGGEDOFF" was seen in a cookie text or a
  // Set-Cookie line, whatever host or path the marker cookie named.
  virtual bool IsProxyLoggedOff() = 0;
};
