// TAdvWinHttp: splitting the URL into its parts and composing it back.
#include "http/adv_win_http.h"
#include "kx/lasterror.h"

namespace {

// Part limits, in characters, terminator excluded. A longer part is refused by the split (too
// small a buffer), never cut.
constexpr DWORD kMaxHostName = 127;
constexpr DWORD kMaxUserName = 63;
constexpr DWORD kMaxPassword = 63;
constexpr DWORD kMaxPath = 1023;
constexpr DWORD kMaxExtraInfo = 1023;

}  // namespace

void TAdvWinHttp::ApplyUrlParts(const TUrlParts& parts) {
  // All parts change together, only once the split succeeded.
  ssl_ = parts.ssl;
  hostName_ = parts.hostName;
  urlPath_ = parts.urlPath;
  extraInfo_ = parts.extraInfo;
  port_ = parts.port;
  if (!parts.userName.empty()) userName_ = parts.userName;
  if (!parts.password.empty()) password_ = parts.password;
}

// Splits url_ into the members through local buffers. A refused URL throws before ApplyUrlParts
// and before lastSplit_ is replaced, so the parts of the former URL stay whole. The last
// successful split is reused while the text of url_ is exactly the same.
void TAdvWinHttp::CrackURL() {
  if (lastSplit_ && lastSplit_->url == url_) {
    Check(true);  // a split that succeeds clears the last error, from the cache as well
    ApplyUrlParts(*lastSplit_);
    return;
  }
  char16_t host[kMaxHostName + 1] = {};
  char16_t user[kMaxUserName + 1] = {};
  char16_t password[kMaxPassword + 1] = {};
  char16_t path[kMaxPath + 1] = {};
  char16_t extra[kMaxExtraInfo + 1] = {};
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof(parts);
  parts.dwSchemeLength = 1;  // wanted, as a pointer into the URL
  parts.lpszHostName = host;
  // Going in, each length is the buffer's room with its terminator, here 128. Coming out, it is
  // the number of characters without the terminator, which the assign calls below rely on.
  parts.dwHostNameLength = kMaxHostName + 1;
  parts.lpszUserName = user;
  parts.dwUserNameLength = kMaxUserName + 1;
  parts.lpszPassword = password;
  parts.dwPasswordLength = kMaxPassword + 1;
  parts.lpszUrlPath = path;
  parts.dwUrlPathLength = kMaxPath + 1;
  parts.lpszExtraInfo = extra;
  parts.dwExtraInfoLength = kMaxExtraInfo + 1;
  const BOOL ok = WinHttpCrackUrl(url_.c_str(), static_cast<DWORD>(url_.size()), ICU_ESCAPE, &parts);
  Check(ok != FALSE);
  if (!ok) throw EInetError(GetErrorText(LastError() ? LastError() : ERROR_WINHTTP_INVALID_URL));

  bool secure = false;
  if (parts.nScheme == INTERNET_SCHEME_HTTPS) {
    secure = true;
  } else if (parts.nScheme != INTERNET_SCHEME_HTTP) {
    throw EInetError(u"Invalid protocol");
  }
  TUrlParts split;
  split.url = url_;
  split.ssl = secure;
  split.hostName.assign(host, parts.dwHostNameLength);
  split.urlPath.assign(path, parts.dwUrlPathLength);
  split.extraInfo.assign(extra, parts.dwExtraInfoLength);
  split.port = parts.nPort;
  split.userName.assign(user, parts.dwUserNameLength);
  split.password.assign(password, parts.dwPasswordLength);
  ApplyUrlParts(split);
  // Must follow ApplyUrlParts, since the move empties the strings that it copies from.
  lastSplit_ = std::move(split);
}

// Composes url_ in two calls: the first only measures, the second writes. url_ is replaced at the
// very end, so a failure leaves the old URL.
void TAdvWinHttp::BuildURL() {
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof(parts);
  parts.nScheme = SSL() ? INTERNET_SCHEME_HTTPS : INTERNET_SCHEME_HTTP;
  parts.nPort = static_cast<INTERNET_PORT>(SSL() ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
  parts.lpszHostName = hostName_.data();
  parts.dwHostNameLength = static_cast<DWORD>(hostName_.size());
  parts.lpszExtraInfo = extraInfo_.data();
  parts.dwExtraInfoLength = static_cast<DWORD>(extraInfo_.size());
  DWORD length = 0;
  // Clears a stale ERROR_INSUFFICIENT_BUFFER, which the test below would otherwise take for the
  // answer of the measuring call.
  SetLastError(0);
  WinHttpCreateUrl(&parts, 0, nullptr, &length);
  // With no buffer given, "insufficient buffer" is the expected outcome; any other code, or a zero
  // length, means the parts could not be composed.
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || length == 0) {
    Check(false);
    throw EInetError(GetErrorText(LastError() ? LastError() : ERROR_WINHTTP_INVALID_URL));
  }
  std::u16string url(length, u'\0');
  const BOOL ok = WinHttpCreateUrl(&parts, 0, url.data(), &length);
  Check(ok != FALSE);
  if (!ok) throw EInetError(GetErrorText(LastError() ? LastError() : ERROR_WINHTTP_INVALID_URL));
  // The measured length counted the terminator, the written one does not: a URL of 11 characters
  // gives 12, then 11. Without the cut a null would stay inside url_.
  url.resize(length);
  url_ = std::move(url);
}
