/*
 * Answers which proxy a URL should use and remembers the answer for the last URL asked. A lookup
 * walks the sources of the browser configuration in order, and a static proxy or, failing that,
 * "no proxy" fills the cache. The caller gets a copy of the cached entry. One mutex guards the
 * cached URL and answer in lookups, resets and descriptions alike.
 */
#include "http/proxy_discovery.h"

#include "kx/format.h"
#include "kx/lasterror.h"
#include "support/logger.h"
#include "support/module_singletons.h"

namespace {

// Keeps a null pointer distinct from an empty string; Quoted then logs the first as null and the
// second as "".
std::optional<std::u16string> PresentText(LPCWSTR text) {
  if (text == nullptr) return std::nullopt;
  return std::u16string(text);
}

std::u16string Quoted(const std::optional<std::u16string>& text) {
  return text ? u"\"" + *text + u"\"" : std::u16string(u"null");
}

std::u16string AccessTypeText(DWORD accessType) {
  const char16_t* name = nullptr;
  switch (accessType) {
    case WINHTTP_ACCESS_TYPE_DEFAULT_PROXY: name = u"WINHTTP_ACCESS_TYPE_DEFAULT_PROXY ("; break;
    case WINHTTP_ACCESS_TYPE_NO_PROXY: name = u"WINHTTP_ACCESS_TYPE_NO_PROXY ("; break;
    case WINHTTP_ACCESS_TYPE_NAMED_PROXY: name = u"WINHTTP_ACCESS_TYPE_NAMED_PROXY ("; break;
    default: return KxFormat(u"%u", accessType);
  }
  // The chosen name already ends in the opening parenthesis, so a named proxy, type 3, prints as
  // "WINHTTP_ACCESS_TYPE_NAMED_PROXY (3)".
  return KxFormat(u"%s%u)", name, accessType);
}

void LogLookupFailed(DWORD error, const char16_t* why) {
  LogDebug(KxFormat(u"Failed to retrieve proxy: Error = %d", static_cast<int>(error)));
  LogDebug(why);
}

}  // namespace

TProxyInfo::TProxyInfo(DWORD accessType, std::optional<std::u16string> proxy, std::optional<std::u16string> bypass)
    : accessType_(accessType), proxy_(std::move(proxy)), bypass_(std::move(bypass)) {}

// An absent text becomes a null pointer, while an empty one points at its terminator. Assigning to
// this object or destroying it invalidates the pointers.
WINHTTP_PROXY_INFO TProxyInfo::Record() {
  WINHTTP_PROXY_INFO record = {};
  record.dwAccessType = accessType_;
  record.lpszProxy = proxy_ ? proxy_->data() : nullptr;
  record.lpszProxyBypass = bypass_ ? bypass_->data() : nullptr;
  return record;
}

std::u16string TProxyInfo::Description() const {
  return u"AccessType = " + AccessTypeText(accessType_) + u", Proxy = " + Quoted(proxy_) + u", ProxyBypass = " +
         Quoted(bypass_);
}

bool TProxyGetter::GetProxy(HINTERNET /*session*/, std::u16string_view url, TProxyInfo& proxyInfo,
                            const WINHTTP_CURRENT_USER_IE_PROXY_CONFIG& ieConfig) {
  std::lock_guard<std::mutex> guard(lock_);
  // The key is the exact URL text alone. A changed ieConfig for the same URL takes effect only
  // after ResetCache or after a lookup of another URL has replaced the entry.
  if (cached_ && cachedUrl_ == url) {
    if (LogWanted()) LogDebug(u"Cached proxy is used: " + cached_->Description());
  } else {
    LogDebug(u"Try to retrieve and cache proxy.");
    cachedUrl_.assign(url);
    // The old answer belongs to another URL. The steps below also use the empty cache as the sign
    // that no source has answered yet.
    cached_.reset();
    if (ieConfig.fAutoDetect) {
      LogDebug(u"Try to detect proxy.");
      LogLookupFailed(kProxyAutoDetectionFailed, u"Automatic proxy detection is not available on this platform.");
    }
    if (!cached_ && ieConfig.lpszAutoConfigUrl != nullptr && ieConfig.lpszAutoConfigUrl[0] != 0) {
      LogDebug(u"Try to use auto proxy config script url.");
      LogLookupFailed(kProxyScriptUnavailable, u"Proxy configuration scripts are not available on this platform.");
    }
    // The two sources above only log their failure and leave the cache empty, so a configuration
    // that asks for them still reaches its static proxy here.
    if (!cached_ && ieConfig.lpszProxy != nullptr && ieConfig.lpszProxy[0] != 0) {
      LogDebug(u"Use static proxy.");
      cached_.emplace(WINHTTP_ACCESS_TYPE_NAMED_PROXY, PresentText(ieConfig.lpszProxy),
                      PresentText(ieConfig.lpszProxyBypass));
    }
    // Guarantees an entry on every path, which the dereference below relies on.
    if (!cached_) {
      LogDebug(u"Do not use proxy.");
      cached_.emplace(WINHTTP_ACCESS_TYPE_NO_PROXY, std::nullopt, std::nullopt);
    }
  }
  proxyInfo = *cached_;
  SetLastError(0);
  LogDebug(u"Proxy is cached: " + cached_->Description());
  return true;
}

void TProxyGetter::ResetCache() {
  std::lock_guard<std::mutex> guard(lock_);
  cached_.reset();
  cachedUrl_.clear();
}

std::u16string TProxyGetter::Description() {
  std::lock_guard<std::mutex> guard(lock_);
  if (!cached_) return u"Proxy cache is not set";
  return u"URL = " + cachedUrl_ + u", (" + cached_->Description() + u")";
}

TProxyGetter& GetProcessProxyGetter() {
  // Freed only at an unload with no transport object (hence no request thread) left.
  static TProxyGetter* const getter = [] {
    auto* made = new TProxyGetter();
    // The static's initializer runs once even when threads race for the first call, so the
    // deletion is registered exactly once.
    OnModuleUnload([made] { delete made; });
    return made;
  }();
  return *getter;
}
