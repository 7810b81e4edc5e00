// The cookie stores of the transport. The per-process store is the process's own cookie jar:
// it takes the place of the operating system's cookie store that other components of a process
// would share, so every transport object of the process sees the same session. A private store
// (a transport object with storages of its own) keeps its cookies to itself and never refreshes.
//
// Cookies are kept per host (TCookieJar): a response's cookies are bound to the URL they came
// from, a cookie text that a caller or the cookie file hands over to the active URL's host (texts
// that arrive before any URL is set wait for it), and a request gets only the cookies that match
// its URL. The store also remembers whether the proxy's log-off marker "SMSESSION=LOGGEDOFF" was
// seen, so the disconnect checks find it whatever host or path the marker cookie named.
// Log lines show cookie names, never values.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "http/cookie_jar.h"
#include "transport/cookie_store.h"

class TCookieStoreImpl final : public TCookieStore {
 public:
  explicit TCookieStoreImpl(bool perProcessMode);

  void SetActiveUrl(std::u16string_view url) override;
  void RefreshCookie() override;
  void SetExternalCookie(std::u16string_view cookie) override;
  void SetCookieToStore(std::u16string_view cookie) override;
  // The lines are taken as the answer of a request to the active URL.
  void SetCookieFromHeadersToStore(const std::vector<std::u16string>& headerLines) override;
  // The cookie text for the active URL; refreshes first while the store has no cookies yet.
  std::u16string GetStoredCookie() override;
  // The cookie text for the active URL, without refreshing.
  std::u16string GetCookieText() override;

  // The same for an explicit request URL (a store may serve transports of several servers).
  void SetCookieFromHeadersToStore(const std::vector<std::u16string>& headerLines, std::u16string_view requestUrl);
  std::u16string GetStoredCookie(std::u16string_view requestUrl);

  // True once "SMSESSION=LOGGEDOFF" was seen in a cookie text or a Set-Cookie line, until an
  // SMSESSION cookie with another value arrives (a new proxy session).
  bool IsProxyLoggedOff() override;

  std::u16string GetActiveUrl();
  bool IsPerProcessMode() const { return perProcessMode_; }
  bool IsCookieApplied();
  bool HasCookies();
  size_t Count();  // unexpired cookies of every host

 private:
  void FillStore(const std::vector<TCookiePair>& pairs);
  void NoteLogOffMarker(const TCookiePair& pair, bool mayClear);
  // Stores the values of an answer's Set-Cookie lines as set by a request to `requestUrl`.
  void StoreSetCookieValues(const std::vector<std::u16string>& values, std::u16string_view requestUrl);
  std::u16string CookieTextFor(std::u16string_view url);

  const bool perProcessMode_;
  bool cookieApplied_ = false;  // fIsCookieApplied
  bool hasCookies_ = false;
  bool proxyLoggedOff_ = false;
  std::u16string activeUrl_;
  TCookieUrl activeParts_;
  std::vector<TCookiePair> unbound_;  // cookie texts given before any URL was set
  TCookieJar jar_;
};

// The store of the process (per-process mode), made on first use, alive until the module unloads.
TCookieStoreImpl& GetProcessCookieStore();
// A new private store, owned by its caller.
std::unique_ptr<TCookieStoreImpl> CreateCookieStore();

// Writes "SetCookies: " and the names of the text's cookies (never their values) to the
// debugger output.
void OutputSetCookiesDebugLine(std::u16string_view cookieText);
