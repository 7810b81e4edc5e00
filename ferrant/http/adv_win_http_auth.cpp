// TAdvWinHttp: answering authentication challenges and pre-set Basic credentials.
#include "http/adv_win_http.h"
#include "kx/format.h"
#include "kx/lasterror.h"
#include "support/logger.h"

namespace {

constexpr size_t kMaxCredentialLength = 255;
constexpr DWORD kInvalidOperation = 4317;


// Offered schemes in the order of preference.
constexpr DWORD kPreferredSchemes[] = {WINHTTP_AUTH_SCHEME_NTLM, WINHTTP_AUTH_SCHEME_NEGOTIATE,
                                       WINHTTP_AUTH_SCHEME_PASSPORT, WINHTTP_AUTH_SCHEME_DIGEST};

bool IsIntegratedScheme(DWORD scheme) {
  return scheme == WINHTTP_AUTH_SCHEME_NTLM || scheme == WINHTTP_AUTH_SCHEME_NEGOTIATE;
}

// The names of the cookies of a cookie text, each with its value hidden.
std::u16string CookieNamesHidden(std::u16string_view cookie) {
  std::u16string result;
  size_t start = 0;
  while (start < cookie.size()) {
    size_t end = cookie.find(u';', start);
    if (end == std::u16string_view::npos) end = cookie.size();
    std::u16string_view piece = cookie.substr(start, end - start);
    while (!piece.empty() && piece.front() == u' ') piece.remove_prefix(1);
    if (!piece.empty()) {
      const size_t equals = piece.find(u'=');
      if (!result.empty()) result += u"; ";
      result += piece.substr(0, equals);
      result += u"=***";
    }
    start = end + 1;
  }
  return result;
}

}  // namespace

bool TAdvWinHttp::BasicAllowed(DWORD target) const {
  // Basic sends the password readable by anyone on the way: to a server only over HTTPS unless
  // the setting allows plain HTTP. Proxy credentials are meant for the proxy they are sent to.
  return target == WINHTTP_AUTH_TARGET_PROXY || SSL() || webSettings_.allowBasicOverHttp;
}

void TAdvWinHttp::PerformAuthentication() {
  LogDebug(u"[TAdvWinHttp.PerformAuthentication] was called");
  if (StatusCode() == 401) {
    LogDebug(u"[TAdvWinHttp.PerformAuthentication] HTTP_STATUS_DENIED");
    DoEvent(OnNeedAuth);
    SetServerAuthenticationParams();
  } else if (StatusCode() == 407) {
    LogDebug(u"[TAdvWinHttp.PerformAuthentication] HTTP_STATUS_PROXY_AUTH_REQ");
    DoEvent(OnNeedProxyAuth);
    SetProxyAuthenticationParams();
  }
}

void TAdvWinHttp::SetServerAuthenticationParams() {
  LogDebug(KxFormat(u"[TAdvWinHttp.SetServerAuthenticationParams] UserName = %s, Password = %s", UserName().c_str(),
                    u"******"));
  SetAuthenticationParams(WINHTTP_AUTH_TARGET_SERVER, UserName(), Password());
}

void TAdvWinHttp::SetProxyAuthenticationParams() {
  LogDebug(KxFormat(u"[TAdvWinHttp.SetProxyAuthenticationParams] ProxyUserName = %s, ProxyPassword = %s",
                    ProxyUserName().c_str(), u"******"));
  SetAuthenticationParams(WINHTTP_AUTH_TARGET_PROXY, ProxyUserName(), ProxyPassword());
}

void TAdvWinHttp::SetAuthenticationParams(DWORD target, const std::u16string& user, const std::u16string& password) {
  const DWORD scheme = ChooseAuthScheme();
  LogDebug(KxFormat(u"[TAdvWinHttp.SetAuthenticationParams] Scheme = %d", static_cast<int>(scheme)));
  if (scheme == 0) return;  // nothing offered that may be used: the challenge stays unanswered
  if (TryToAuthorize(target, scheme, user, password)) return;
  std::u16string storedUser;
  std::u16string storedPassword;
  if (target == WINHTTP_AUTH_TARGET_PROXY) {
    QueryWinINetCredentials(43, 44, storedUser, storedPassword);
  } else {
    QueryWinINetCredentials(28, 29, storedUser, storedPassword);
  }
  if (storedUser.empty() && storedPassword.empty()) return;
  TryToAuthorize(target, scheme, storedUser, storedPassword);
}

DWORD TAdvWinHttp::ChooseAuthScheme() {
  DWORD supported = 0;
  DWORD first = 0;
  DWORD target = 0;
  SetLastError(0);
  if (!WinHttpQueryAuthSchemes(RequestHandle(), &supported, &first, &target)) {
    const DWORD code = GetLastError();
    if (code == 0 || code == kInvalidOperation) {
      // The designed fallback is NTLM, which is integrated logon: only where it is allowed.
      return webSettings_.useIntegratedAuth ? WINHTTP_AUTH_SCHEME_NTLM : 0;
    }
    SetErrorCode(code);
    throw EInetError(GetErrorText(code));
  }
  auto usable = [this](DWORD scheme) { return !IsIntegratedScheme(scheme) || webSettings_.useIntegratedAuth; };
  for (DWORD scheme : kPreferredSchemes) {
    if ((supported & scheme) && usable(scheme)) return scheme;
  }
  if (first != 0 && usable(first)) return first;
  // The first named scheme may not be used: Basic when it was offered too.
  return (supported & WINHTTP_AUTH_SCHEME_BASIC) ? WINHTTP_AUTH_SCHEME_BASIC : 0;
}

bool TAdvWinHttp::TryToAuthorize(DWORD target, DWORD scheme, const std::u16string& user,
                                 const std::u16string& password) {
  LogDebug(KxFormat(u"[TAdvWinHttp.TryToAuthorize] AuthType = %d, Scheme = %d, UserName = %s, Password = %s",
                    static_cast<int>(target), static_cast<int>(scheme), user.c_str(), u"******"));
  if (scheme == WINHTTP_AUTH_SCHEME_BASIC && !BasicAllowed(target)) {
    LogAlert(u"[TAdvWinHttp.TryToAuthorize] Basic credentials are not sent over plain HTTP (AllowBasicOverHttp is not set).");
    return false;
  }
  if (IsIntegratedScheme(scheme) && !webSettings_.useIntegratedAuth) {
    LogAlert(u"[TAdvWinHttp.TryToAuthorize] integrated logon is not allowed (UseIntegratedAuth is not set).");
    return false;
  }
  const std::u16string passedUser = user.substr(0, kMaxCredentialLength);
  const std::u16string passedPassword = password.substr(0, kMaxCredentialLength);
  if (!WinHttpSetCredentials(RequestHandle(), target, scheme, passedUser.c_str(), passedPassword.c_str(), nullptr)) {
    LogDebug(KxFormat(u"[TAdvWinHttp.TryToAuthorize] failed. LastError = %d", static_cast<int>(GetLastError())));
    return false;
  }
  // Kept for the next request; proxy credentials stay proxy credentials, so that they never
  // reach the server.
  if (target == WINHTTP_AUTH_TARGET_PROXY) {
    proxyUserName_ = passedUser;
    proxyPassword_ = passedPassword;
  } else {
    userName_ = passedUser;
    password_ = passedPassword;
  }
  return true;
}

void TAdvWinHttp::QueryWinINetCredentials(DWORD userOption, DWORD passwordOption, std::u16string& user,
                                          std::u16string& password) {
  // No other client on this platform keeps credentials for the transport to find.
  user.clear();
  password.clear();
  LogDebug(KxFormat(u"[TAdvWinHttp.QueryWinINetCredentials] options %d, %d: no stored credentials.",
                    static_cast<int>(userOption), static_cast<int>(passwordOption)));
}

void TAdvWinHttp::ProcessPreconfigAuthenticationWhenRequired() {
  if (!UseBasicAuthHeader()) {
    LogDebug(u"ProcessPreconfigAuthenticationWhenRequired: Disabled.");
    return;
  }
  DoEvent(OnNeedAuth);
  if (UserName().empty()) {
    LogDebug(u"ProcessPreconfigAuthenticationWhenRequired: Skipped because user name is not set.");
    return;
  }
  if (TryToAuthorize(WINHTTP_AUTH_TARGET_SERVER, WINHTTP_AUTH_SCHEME_BASIC, UserName(), Password())) {
    SetUseBasicAuthHeader(false);
    LogDebug(u"ProcessPreconfigAuthenticationWhenRequired: Completed.");
  } else {
    LogDebug(u"ProcessPreconfigAuthenticationWhenRequired: Failed.");
  }
}

void TAdvWinHttp::ApplyCookies() {
  LogDebug(u"ApplyCookies");
  if (Cookie().empty()) return;
  if (LogWanted()) LogDebug(u"cookie = " + CookieNamesHidden(Cookie()));
  // The empty line drops the cookie of an earlier send of this request, so a re-sent request
  // does not carry it twice.
  WinHttpAddRequestHeaders(RequestHandle(), u"Cookie:", static_cast<DWORD>(-1), WINHTTP_ADDREQ_FLAG_REPLACE);
  const std::u16string line = u"Cookie: " + Cookie();
  const BOOL result = WinHttpAddRequestHeaders(RequestHandle(), line.c_str(), static_cast<DWORD>(-1),
                                               WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_COALESCE_WITH_SEMICOLON);
  if (LogWanted()) {
    LogDebug(KxFormat(u"WinHttpAddRequestHeaders bResult = %d; LastError = %d", static_cast<int>(result),
                      static_cast<int>(result ? 0 : GetLastError())));
  }
}
