/*
 * Holds the cookies of one store, takes them in from texts, the cookie file and response headers,
 * and gives back the text for a request URL. Cookie texts run through SetCookieToStore to
 * FillStore, which binds them to the active URL or lets them wait in unbound_ until SetActiveUrl
 * supplies a valid one. Response headers run through StoreSetCookieValues straight into the jar
 * under their request URL. Both routes report to NoteLogOffMarker. While hasCookies_ is false,
 * GetStoredCookie first calls RefreshCookie. The stores share one lock, which nested calls take
 * again.
 */
#include "http/cookie_store_impl.h"

#include <mutex>

#include "http/cookie_file.h"
#include "kx/debugout.h"
#include "support/case_folding.h"
#include "support/logger.h"
#include "support/module_singletons.h"
#include "support/string_methods.h"

namespace {

// One re-entrant lock guards every store and the making of the process's store, so that
// GetStoredCookie may refresh while holding it.
std::recursive_mutex& UnitLock() {
  static std::recursive_mutex lock;
  return lock;
}

bool IsSmSessionName(std::u16string_view name) {
  static constexpr std::u16string_view kName = u"smsession";
  if (name.size() != kName.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (LowerCaseUnit(name[i]) != kName[i]) return false;
  }
  return true;
}

std::u16string PairForLog(const TCookiePair& pair) { return pair.name + u"=***"; }

}  // namespace

TCookieStoreImpl::TCookieStoreImpl(bool perProcessMode) : perProcessMode_(perProcessMode) {}

void TCookieStoreImpl::SetActiveUrl(std::u16string_view url) {
  if (LogWanted()) LogDebug(u"[TCookieStore.SetActiveUrl] url = " + std::u16string(url));
  std::lock_guard<std::recursive_mutex> guard(UnitLock());
  activeUrl_.assign(url);
  // The parts must be in place before FillStore runs, because it binds to them. A URL that does
  // not parse is still kept as text, and the waiting pairs go on waiting.
  activeParts_ = ParseCookieUrl(url);
  if (activeParts_.valid && !unbound_.empty()) {
    std::vector<TCookiePair> waiting;
    // Emptying the list first binds the waiting pairs once, to the first valid URL. Left in the
    // list, they would be given to the next URL's host as well.
    waiting.swap(unbound_);
    FillStore(waiting);
  }
}

void TCookieStoreImpl::RefreshCookie() {
  LogDebug(u"[TCookieStore.RefreshCookie] was called.");
  std::lock_guard<std::recursive_mutex> guard(UnitLock());
  // A cookie text set from outside takes precedence: once cookieApplied_ is true the cookie file
  // is no longer read.
  if (cookieApplied_ || !perProcessMode_) {
    if (LogWanted()) {
      LogDebug(std::u16string(u"[TCookieStore.RefreshCookie] was ignored. fIsCookieApplied=") +
               TrueFalse(cookieApplied_) + u" fIsPerProcessMode=" + TrueFalse(perProcessMode_));
    }
    return;
  }
  std::u16string fromFile;
  if (GetCookieFromFile(fromFile) && !fromFile.empty()) {
    hasCookies_ = true;
    SetCookieToStore(fromFile);
    return;
  }
  // The process's jar is the store the cookies of the active URL would be read back from.
  if (activeParts_.valid && !jar_.CookieText(activeParts_).empty()) {
    hasCookies_ = true;
    return;
  }
  // Cookies of other hosts and waiting pairs count too, which stops further refreshes. If there
  // are none, the flag stays false and the next GetStoredCookie tries the file again.
  hasCookies_ = jar_.Count() != 0 || !unbound_.empty();
}

void TCookieStoreImpl::SetExternalCookie(std::u16string_view cookie) {
  std::lock_guard<std::recursive_mutex> guard(UnitLock());
  if (LogWanted()) LogDebug(u"[TCookieStore.SetExternalCookie] cookie = " + CookieTextForLog(cookie));
  // Nothing in this class sets the flag back, so RefreshCookie is ignored for the rest of the
  // store's life.
  cookieApplied_ = true;
  hasCookies_ = true;
  SetCookieToStore(cookie);
}

// Adds to what the store holds and does not clear it first. hasCookies_ is left to the callers, so
// a store filled by this call alone still refreshes at the next GetStoredCookie.
void TCookieStoreImpl::SetCookieToStore(std::u16string_view cookie) {
  if (LogWanted()) LogDebug(u"[TCookieStore.SetCookieToStore] cookie = " + CookieTextForLog(cookie));
  std::lock_guard<std::recursive_mutex> guard(UnitLock());
  const std::vector<TCookiePair> pairs = CookiePairsOfText(cookie);
  for (const TCookiePair& pair : pairs) NoteLogOffMarker(pair, true);
  FillStore(pairs);
}

void TCookieStoreImpl::FillStore(const std::vector<TCookiePair>& pairs) {
  std::lock_guard<std::recursive_mutex> guard(UnitLock());
  for (const TCookiePair& pair : pairs) {
    if (LogWanted()) LogDebug(u"TCookieStore.FillStore Add: " + PairForLog(pair));
    if (activeParts_.valid) {
      jar_.SetPair(activeParts_, pair);
    } else if (unbound_.size() < TCookieJar::kMaxCookies) {
      // A later pair replaces a waiting one of the same name and goes to the end: a=1, b=2, a=3
      // waits as b=2, a=3. Once kMaxCookies pairs wait, further ones are dropped.
      std::erase_if(unbound_, [&](const TCookiePair& waiting) { return waiting.name == pair.name; });
      unbound_.push_back(pair);
    }
  }
}

void TCookieStoreImpl::SetCookieFromHeadersToStore(const std::vector<std::u16string>& headerLines) {
  LogDebug(u"[TCookieStore.SetCookieFromHeadersToStore] was called.");
  const std::vector<std::u16string> values = ParseSetCookieHeaders(headerLines);
  // Most answers set no cookie: the active URL is read only for one that does.
  if (values.empty()) return;
  std::u16string url;
  {
    // The lock covers only the copy. If another thread changes the active URL afterwards, the
    // cookies still go to the URL copied here.
    std::lock_guard<std::recursive_mutex> guard(UnitLock());
    url = activeUrl_;
  }
  StoreSetCookieValues(values, url);
}

void TCookieStoreImpl::SetCookieFromHeadersToStore(const std::vector<std::u16string>& headerLines,
                                                   std::u16string_view requestUrl) {
  LogDebug(u"[TCookieStore.SetCookieFromHeadersToStore] was called.");
  const std::vector<std::u16string> values = ParseSetCookieHeaders(headerLines);
  if (values.empty()) return;
  StoreSetCookieValues(values, requestUrl);
}

void TCookieStoreImpl::StoreSetCookieValues(const std::vector<std::u16string>& values, std::u16string_view requestUrl) {
  const TCookieUrl url = ParseCookieUrl(requestUrl);
  std::lock_guard<std::recursive_mutex> guard(UnitLock());
  for (const std::u16string& value : values) {
    // The marker counts wherever it stands in the line and whether or not the cookie is kept.
    bool first = true;
    for (const std::u16string& piece : SplitCookie(value)) {
      TCookiePair pair;
      // Only the first piece is the cookie itself, so only it may clear the mark. In "a=1;
      // SMSESSION=x" the mark stays as it was, while "a=1; SMSESSION=LOGGEDOFF" sets it.
      if (ParseCookiePair(piece, pair)) NoteLogOffMarker(pair, first);
      first = false;
    }
    TSetCookie cookie;
    if (!ParseSetCookie(value, cookie)) continue;
    const bool stored = jar_.SetFromResponse(url, cookie);
    if (LogWanted()) {
      LogDebug((stored ? u"TCookieStore.FillStore Add: " : u"TCookieStore.FillStore Skipped: ") +
               PairForLog(cookie.pair));
    }
  }
}

std::u16string TCookieStoreImpl::GetStoredCookie() {
  // Taken before the call because activeUrl_ is passed as a view: without the lock, SetActiveUrl
  // on another thread could replace the text while it is being read.
  std::lock_guard<std::recursive_mutex> guard(UnitLock());
  return GetStoredCookie(activeUrl_);
}

std::u16string TCookieStoreImpl::GetStoredCookie(std::u16string_view requestUrl) {
  std::lock_guard<std::recursive_mutex> guard(UnitLock());
  // Cookies from response headers do not set hasCookies_ themselves. The refresh sets it when it
  // finds them in the jar, after trying the cookie file.
  if (!hasCookies_) {
    LogDebug(u"[TCookieStore.GetStoredCookie] -> RefreshCookie");
    RefreshCookie();
  }
  std::u16string text = CookieTextFor(requestUrl);
  if (LogWanted()) LogDebug(u"[TCookieStore.GetStoredCookie] cookie = " + CookieTextForLog(text));
  return text;
}

std::u16string TCookieStoreImpl::GetCookieText() {
  std::lock_guard<std::recursive_mutex> guard(UnitLock());
  return CookieTextFor(activeUrl_);
}

// The caller must hold the lock, since the jar has none of its own and `url` may view into
// activeUrl_.
std::u16string TCookieStoreImpl::CookieTextFor(std::u16string_view url) {
  if (jar_.Empty()) return {};
  // The active URL's parts are kept from SetActiveUrl: requests to it need not parse it again.
  if (url == activeUrl_) return jar_.CookieText(activeParts_);
  return jar_.CookieText(ParseCookieUrl(url));
}

// The name matches in any case but the value must match exactly: "smsession=LOGGEDOFF" sets the
// mark, while "SMSESSION=loggedoff" counts as another value and clears it when mayClear is true.
void TCookieStoreImpl::NoteLogOffMarker(const TCookiePair& pair, bool mayClear) {
  if (!IsSmSessionName(pair.name)) return;
  if (pair.value == u"LOGGEDOFF") {
    proxyLoggedOff_ = true;
  } else if (mayClear) {
    proxyLoggedOff_ = false;
  }
}

bool TCookieStoreImpl::IsProxyLoggedOff() {
  std::lock_guard<std::recursive_mutex> guard(UnitLock());
  return proxyLoggedOff_;
}

std::u16string TCookieStoreImpl::GetActiveUrl() {
  std::lock_guard<std::recursive_mutex> guard(UnitLock());
  return activeUrl_;
}

bool TCookieStoreImpl::IsCookieApplied() {
  std::lock_guard<std::recursive_mutex> guard(UnitLock());
  return cookieApplied_;
}

bool TCookieStoreImpl::HasCookies() {
  std::lock_guard<std::recursive_mutex> guard(UnitLock());
  return hasCookies_;
}

size_t TCookieStoreImpl::Count() {
  std::lock_guard<std::recursive_mutex> guard(UnitLock());
  // Pairs still waiting in unbound_ are not included.
  return jar_.Count();
}

TCookieStoreImpl& GetProcessCookieStore() {
  std::lock_guard<std::recursive_mutex> guard(UnitLock());
  // Freed only at an unload with no transport object (hence no transport thread) left.
  static TCookieStoreImpl* const store = [] {
    auto* made = new TCookieStoreImpl(true);
    // The static is a plain pointer, so no destructor runs for it at exit; this callback is what
    // frees the store. References handed out must not be used after it has run.
    OnModuleUnload([made] { delete made; });
    return made;
  }();
  return *store;
}

std::unique_ptr<TCookieStoreImpl> CreateCookieStore() { return std::make_unique<TCookieStoreImpl>(false); }

void OutputSetCookiesDebugLine(std::u16string_view cookieText) {
  const std::u16string line = u"SetCookies: " + CookieNamesOnly(cookieText);
  OutputDebugStringW(line.c_str());
}
