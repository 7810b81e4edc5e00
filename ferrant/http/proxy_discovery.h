// Proxy discovery for requests that take the user's browser proxy configuration: TProxyGetter
// answers the proxy of a URL from that configuration and keeps the last answer for the whole
// process, so the many requests to the one server of a transport do not repeat the lookup.
//
// Automatic detection and configuration scripts are not available on this platform: a
// configuration asking for them gets a logged failure for that source (error 12180 or 12167),
// and the lookup goes on with the static proxy list, then with no proxy.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "kx/winhttp.h"

// Error numbers of the two lookups this platform cannot perform.
inline constexpr DWORD kProxyAutoDetectionFailed = 12180;   // ERROR_WINHTTP_AUTODETECTION_FAILED
inline constexpr DWORD kProxyScriptUnavailable = 12167;     // ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT

class TProxyInfo {
 public:
  TProxyInfo() = default;
  TProxyInfo(DWORD accessType, std::optional<std::u16string> proxy, std::optional<std::u16string> bypass);

  DWORD AccessType() const { return accessType_; }
  const std::optional<std::u16string>& Proxy() const { return proxy_; }
  const std::optional<std::u16string>& ProxyBypass() const { return bypass_; }
  // The record for WINHTTP_OPTION_PROXY; it points into this object, so it is valid while the
  // object lives unchanged.
  WINHTTP_PROXY_INFO Record();
  // "AccessType = ..., Proxy = ..., ProxyBypass = ..." as log lines show it.
  std::u16string Description() const;

 private:
  DWORD accessType_ = WINHTTP_ACCESS_TYPE_DEFAULT_PROXY;
  std::optional<std::u16string> proxy_;
  std::optional<std::u16string> bypass_;
};

class TProxyGetter {
 public:
  // The proxy for `url` under the browser configuration `ieConfig`, through `session` (the
  // asking component's session; automatic lookups would run in it). Always true: the last resort
  // is an answer without proxy. `proxyInfo` receives a copy of the cached answer, so it stays
  // valid whatever other threads do to the cache. Clears the thread's last error.
  bool GetProxy(HINTERNET session, std::u16string_view url, TProxyInfo& proxyInfo,
                const WINHTTP_CURRENT_USER_IE_PROXY_CONFIG& ieConfig);
  void ResetCache();
  // "URL = ..., (...)" or "Proxy cache is not set".
  std::u16string Description();

 private:
  std::mutex lock_;  // held through the whole lookup, as the lookup may be slow
  std::u16string cachedUrl_;
  std::optional<TProxyInfo> cached_;
};

// The getter of the process, alive until the module unloads.
TProxyGetter& GetProcessProxyGetter();
