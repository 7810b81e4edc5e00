// TAdvWinHttp: session, connection and request handles, Start, error checks and texts.
#include "http/adv_win_http.h"

#include <mutex>
#include <typeinfo>
#include <unordered_set>

#include "http/http_exception_text.h"
#include "http/proxy_discovery.h"
#include "kx/debugout.h"
#include "kx/format.h"
#include "kx/lasterror.h"
#include "kx/net/global_memory.h"
#include "kx/net/messages.h"
#include "support/logger.h"
#include "support/transport_errors.h"
#include "support/module_singletons.h"

namespace {

// INetCheck records this code without raising, which leaves the decision to its caller.
constexpr DWORD kSecureFailure = 12175;
// Raised as an error unless the caller of INetCheck says that it can send the request again.
constexpr DWORD kResendRequest = 12032;
constexpr DWORD kClientCertNeeded = 12044;
constexpr size_t kMaxErrorText = 256;

// The components alive in the process: the status callback acts only for a context that is one.
std::mutex& ComponentsLock() {
  static std::mutex lock;
  return lock;
}

std::unordered_set<const void*>& Components() {
  // Allocated on the heap and freed by the unload hook, so its lifetime does not depend on the
  // order in which static objects are destroyed.
  static auto* components = [] {  // outlives every component
    auto* made = new std::unordered_set<const void*>();
    OnModuleUnload([made] { delete made; });
    return made;
  }();
  return *components;
}

}  // namespace

// The component enters the set only at the end of construction, so a callback cannot find it
// before its members exist.
TAdvWinHttp::TAdvWinHttp() : TAdvHttp(u"TAdvWinHttp"), proxyGetter_(GetProcessProxyGetter()) {
  OnSecureFailure = [this](TAdvHttp&, DWORD flags) { LogSecureFailure(flags); };
  std::lock_guard<std::mutex> guard(ComponentsLock());
  Components().insert(this);
}

// Events are silenced first, then the handles are closed while the component is still in the set,
// so that notifications caused by the closing are still recognised. It leaves the set last, before
// its members go. Exceptions stop here because a destructor must not let them out.
TAdvWinHttp::~TAdvWinHttp() {
  BeginDestroy();
  try {
    ResetProxyConfig();
    UnInitialize();
  } catch (const std::exception& error) {
    LogException(u"[TAdvWinHttp.Destroy] closing failed:", error);
  }
  std::lock_guard<std::mutex> guard(ComponentsLock());
  Components().erase(this);
}

// Opens the session in the way KeyGetProxy asks for and ties the status callback to it. With
// RaiseExceptions off a failure is swallowed here, so a caller must test session_ afterwards, as
// Start does.
void TAdvWinHttp::Initialize() {
  try {
    LogDebug(u"[TAdvWinHttp.Initialize]");
    proxyConfigAcquired_ = false;
    // Time-outs belong to a session; forgetting them makes Start set them again on the new one.
    sessionTimeouts_.reset();
    webSettings_ = ReadHttpWebSettings();
    const std::u16string agent = UserAgent();
    switch (KeyGetProxy()) {
      case TKeyGetProxy::FN:
        LogNotice(u"[TAdvWinHttp.Initialize] Open with FN proxy:" + proxy_);
        session_ = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy_.c_str(), WINHTTP_NO_PROXY_BYPASS, 0);
        break;
      case TKeyGetProxy::IE:
        LogDebug(u"[TAdvWinHttp.Initialize] Choose IE proxy. Try to get it.");
        // Frees the strings of an earlier query before the structure is filled again. It also
        // empties proxy_, so a failed query ends in the branch that opens without a named proxy.
        ResetProxyConfig();
        if (WinHttpGetIEProxyConfigForCurrentUser(&ieProxyConfig_)) {
          // Makes SetProxyParams look up the proxy for each request as well, even when no fixed
          // proxy was configured.
          proxyConfigAcquired_ = true;
          proxy_ = ieProxyConfig_.lpszProxy ? ieProxyConfig_.lpszProxy : u"";
          LogDebug(KxFormat(u"[TAdvWinHttp.Initialize] IE proxy is %s.", proxy_.c_str()));
        } else {
          LogDebug(u"[TAdvWinHttp.Initialize] Cannot get IE Proxy.");
        }
        if (!proxy_.empty()) {
          const char16_t* bypass = ieProxyConfig_.lpszProxyBypass;
          LogDebug(KxFormat(u"[TAdvWinHttp.Initialize] Open with IE proxy = %s, bypass = %s", proxy_.c_str(),
                            bypass ? bypass : u""));
          session_ = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy_.c_str(), bypass, 0);
        } else {
          LogDebug(u"[TAdvWinHttp.Initialize] Open without proxy");
          proxy_.clear();
          session_ = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                 WINHTTP_NO_PROXY_BYPASS, 0);
        }
        break;
      default:
        if (KeyGetProxy() != TKeyGetProxy::ByPass) {
          LogDebug(KxFormat(u"[TAdvWinHttp.Initialize] Unknown proxy option = %d. Open without proxy.",
                            static_cast<int>(KeyGetProxy())));
        }
        LogDebug(u"[TAdvWinHttp.Initialize] Open without proxy");
        proxy_.clear();
        session_ = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, 0);
        break;
    }
    Check(session_ != nullptr);
    // Check returns without raising for some codes, so a null handle has to be caught here before
    // it is used.
    if (session_ == nullptr) throw EInetError(GetErrorText(LastError()));
    // Converted to the base class first, because the callback turns the number back into a
    // TAdvHttp pointer. Connection and request handles inherit this value from the session.
    DWORD_PTR context = reinterpret_cast<DWORD_PTR>(static_cast<TAdvHttp*>(this));
    Check(WinHttpSetOption(session_, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof(context)) != FALSE);
    WinHttpSetStatusCallback(session_, glbWinHttpCallback, WINHTTP_CALLBACK_FLAG_ALL_NOTIFICATIONS, 0);
    if (SSL()) {
      SetEnabledSecureProtocols();
      InitializeCertificateSecurityFlags();
    }
  } catch (const std::exception&) {
    if (RaiseExceptions()) throw;
  }
}

// Closes from the inside out: request, connection, then session. It does nothing to handles that
// are already gone, so it may be called repeatedly.
void TAdvWinHttp::UnInitialize() {
  LogDebug(u"[TAdvWinHttp.UnInitialize] start");
  CloseRequest();
  if (session_ != nullptr) {
    WinHttpCloseHandle(session_);
    session_ = nullptr;
    sessionTimeouts_.reset();
  }
}

void TAdvWinHttp::CloseHandles() {
  // The exchange hands each handle to exactly one caller, so Abort on another thread and the
  // request's own thread cannot both close it.
  if (HINTERNET request = request_.exchange(nullptr)) WinHttpCloseHandle(request);
  if (HINTERNET connection = connection_.exchange(nullptr)) WinHttpCloseHandle(connection);
}

void TAdvWinHttp::CloseRequest() {
  // The cancelled flag is kept until the next Start: an Abort from another thread closes the
  // handles through here, and the request's own thread must still see that it was cancelled.
  CloseHandles();
}

// Called after each new handle is stored. An Abort that came just before found nothing to close,
// and without this test the request would go on with the new handle.
void TAdvWinHttp::CheckNotCancelled() {
  if (!Cancelled()) return;
  CloseHandles();
  SetErrorCode(kErrorOperationCancelled);
  throw EInetError(GetErrorText(kErrorOperationCancelled));
}

void TAdvWinHttp::CheckHostName() {
  // A name the layer cannot take is an error result, never a message to the user: this runs on
  // worker threads.
  bool usable = !hostName_.empty() && hostName_.size() <= 255;
  for (char16_t c : hostName_) {
    if (c <= u' ' || c == 0x7F || c == u'/' || c == u'\\' || c == u'?' || c == u'#' || c == u'@') usable = false;
  }
  if (usable) return;
  // Recorded before raising, so OnError fires and LastError is set even if Start then swallows the
  // exception.
  SetErrorCode(ERROR_WINHTTP_INVALID_URL);
  const std::u16string message = u"TAdvWinHttp.Start:" + GetErrorText(ERROR_WINHTTP_INVALID_URL);
  LogError(message);
  throw EInetError(message);
}

// Runs one exchange: clears the results of the previous one, reuses or opens the session, makes a
// new connection and request, applies the proxy, logon, redirect and certificate options, and
// sends. The options are set on the request handle, so they must come between opening and sending
// it.
bool TAdvWinHttp::Start(bool /*synchronous*/, int timeoutMs) {
  lastError_ = 0;
  cancelled_ = false;
  lastChunkSize_ = 0;
  bytesReceived_ = 0;
  bytesSent_ = 0;
  statusCode_ = 0;
  ClearResponseHeaders();
  responseStream_.Clear();
  // The halved value is stored, so it also applies to later calls without a positive time-out.
  // With 60000 the send and receive limits become 30000 each.
  if (timeoutMs > 0) SetConnectTimeout(timeoutMs / 2);
  bool result = false;
  try {
    if (session_ == nullptr) Initialize();
    // Reached when Initialize failed without raising. If no error was recorded, the code for an
    // uninitialised layer stands in, so the text is never that of error 0.
    if (session_ == nullptr) throw EInetError(GetErrorText(LastError() ? LastError() : ERROR_WINHTTP_NOT_INITIALIZED));
    // A time-out that is not positive sets no connect limit (the layer refuses negative ones).
    const std::array<int, 4> timeouts{0, timeoutMs > 0 ? timeoutMs : 0, ConnectTimeout(), ConnectTimeout()};
    // A reused session keeps its time-outs, so the call is saved when nothing changed.
    if (sessionTimeouts_ == timeouts) {
      Check(true);  // as a successful setting would
    } else {
      Check(WinHttpSetTimeouts(session_, timeouts[0], timeouts[1], timeouts[2], timeouts[3]) != FALSE);
      sessionTimeouts_ = timeouts;
    }
    CloseHandles();  // what an earlier request that raised may have left
    CheckHostName();
    connection_ = WinHttpConnect(session_, hostName_.c_str(), static_cast<INTERNET_PORT>(port_), 0);
    Check(connection_.load() != nullptr);
    CheckNotCancelled();
    // The path alone when there is no extra information (the usual request), without a copy.
    const char16_t* object = urlPath_.c_str();
    if (!extraInfo_.empty()) {
      // Built in a member so that the buffer is reused by later requests; the pointer is needed
      // only until the request is opened. "/a" and "?b=1" give "/a?b=1".
      requestObject_.assign(urlPath_);
      requestObject_ += extraInfo_;
      object = requestObject_.c_str();
    }
    request_ = WinHttpOpenRequest(connection_.load(), Method().c_str(), object, nullptr, WINHTTP_NO_REFERER,
                                  WINHTTP_DEFAULT_ACCEPT_TYPES, SSL() ? WINHTTP_FLAG_SECURE : 0);
    Check(request_.load() != nullptr);
    CheckNotCancelled();
    SetProxyParams();
    // Automatic logon with the user's own identity only when integrated logon is allowed.
    DWORD policy = webSettings_.useIntegratedAuth ? WINHTTP_AUTOLOGON_SECURITY_LEVEL_LOW
                                                  : WINHTTP_AUTOLOGON_SECURITY_LEVEL_HIGH;
    result = WinHttpSetOption(request_.load(), WINHTTP_OPTION_AUTOLOGON_POLICY, &policy, sizeof(policy)) != FALSE;
    DWORD redirects = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
    WinHttpSetOption(request_.load(), WINHTTP_OPTION_REDIRECT_POLICY, &redirects, sizeof(redirects));
    if (SSL()) SetCertificateSecurityFlags();
    Check(request_.load() != nullptr);
    // Each Start gets its full number of answers to authentication challenges.
    authCount_ = 0;
    SendRequest();
  } catch (const std::exception& error) {
    LogDebug(KxFormat(u"Reset proxy cache: Exception (%s), \"%s\"", ExceptionClassName(error).c_str(),
                      ExceptionText(error).c_str()));
    // The failure may come from a proxy that no longer works, so the next attempt has to find one
    // afresh.
    proxyGetter_.ResetCache();
    // Exceptions derived from EUncatchableError leave even when RaiseExceptions is off; others
    // become a false result, with LastError holding any recorded code.
    if (RaiseExceptions() || dynamic_cast<const EUncatchableError*>(&error) != nullptr) throw;
    return false;
  }
  return result;
}

void TAdvWinHttp::SetProxyParams() {
  // Only the IE kind sets this, and only after a successful query; other kinds rely on the
  // session's proxy setting alone.
  if (!proxyConfigAcquired_) {
    LogDebug(u"[TAdvWinHttp.SetProxyParams] No additional proxy config required.");
    return;
  }
  LogDebug(u"[TAdvWinHttp.SetProxyParams] IE ProxyConfigAcquired");
  TProxyInfo info;
  proxyGetter_.GetProxy(session_, URL(), info, ieProxyConfig_);
  WINHTTP_PROXY_INFO record = info.Record();
  WinHttpSetOption(request_.load(), WINHTTP_OPTION_PROXY, &record, sizeof(record));
}

void TAdvWinHttp::ResetProxyConfig() {
  proxyConfigAcquired_ = false;
  proxy_.clear();
  // The system allocates these strings and leaves freeing them to the caller. Clearing the
  // structure afterwards keeps a second call, such as the destructor's, from freeing them again.
  if (ieProxyConfig_.lpszAutoConfigUrl) GlobalFree(ieProxyConfig_.lpszAutoConfigUrl);
  if (ieProxyConfig_.lpszProxy) GlobalFree(ieProxyConfig_.lpszProxy);
  if (ieProxyConfig_.lpszProxyBypass) GlobalFree(ieProxyConfig_.lpszProxyBypass);
  ieProxyConfig_ = WINHTTP_CURRENT_USER_IE_PROXY_CONFIG{};
}

// Turns the outcome of a WinHTTP call into LastError and, for errors that nobody handles further,
// an exception. The thread's error code must still be that of the failed call, so nothing may come
// between the two. A return does not mean success: pending, certificate and permitted resend codes
// stay in LastError for the caller to act on.
void TAdvWinHttp::INetCheck(bool ok, bool tolerateResend) {
  // With 0 no event fires, so no handler can disturb the system's error code before it is read
  // below.
  SetErrorCode(0);
  if (ok) return;
  DWORD code = GetLastError();
  // Once cancelled, whatever a call on the closed handles reports is the cancel.
  if (Cancelled()) code = kErrorOperationCancelled;
  SetErrorCode(code);
  LogDebug(KxFormat(u"[TAdvWinHttp.InetCheck] LastError = %d", static_cast<int>(code)));
  if (code == 0 || code == kErrorIoPending || code == kClientCertNeeded || (tolerateResend && code == kResendRequest)) {
    return;
  }
  if (code == kSecureFailure) {
    LogDebug(u"[TAdvWinHttp.INetCheck] " + GetErrorText(code));
    return;
  }
  if (IsClientCertError(code)) {
    LogDebug(u"[TAdvWinHttp.INetCheck] catches error of client certificate");
    return;
  }
  LogDebug(KxFormat(u"Unkown LastError in TAdvWinHttp.INetCheck = %d", static_cast<int>(code)));
  throw EInetError(GetErrorText(code));
}

// Tries the layer's own message, then the system's, then a plain number, so the result is never
// empty.
std::u16string TAdvWinHttp::GetErrorText(DWORD code) {
  if (code == kSecureFailure) {
    return u"One or more errors were found in the Secure Sockets Layer (SSL) certificate sent by the server";
  }
  std::u16string text = KxWinHttpErrorMessage(code);
  if (text.empty()) {
    char16_t buffer[kMaxErrorText + 1] = {};
    // Inserts are ignored because no arguments are passed for placeholders in the message.
    if (FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buffer,
                       kMaxErrorText, nullptr) > 0) {
      text = buffer;
    }
  }
  while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n' || text.back() == u' ')) text.pop_back();
  if (text.size() > kMaxErrorText) text.resize(kMaxErrorText);
  if (text.empty()) text = KxFormat(u"System error %u", static_cast<unsigned>(code));
  return text;
}

bool TAdvWinHttp::NeedAuth() {
  LogDebug(u"[TAdvWinHttp.NeedAuth] was called");
  // 401 is a challenge from the server, 407 one from a proxy.
  return statusCode_ == 401 || statusCode_ == 407;
}

// Entry point for WinHTTP notifications, which may arrive on threads of the layer. The context is
// checked against the set of live components before it is used as an object, so a late
// notification for a destroyed one is logged and dropped.
void glbWinHttpCallback(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID information, DWORD length) {
  if (context == 0) return;
  auto* component = reinterpret_cast<TAdvHttp*>(context);
  bool known = false;
  {
    // The lock covers only the lookup. It is not recursive, so holding it during IstCallback would
    // deadlock a handler that creates or destroys a component.
    std::lock_guard<std::mutex> guard(ComponentsLock());
    known = Components().count(component) != 0;
  }
  if (!known) {
    const std::u16string text = KxFormat(
        u"glbWinHttpCallback error. Cannot cast dwContext = %p in TAdvWinHttp. Error: %s, %s ",
        reinterpret_cast<void*>(context), u"EInvalidCast", u"Invalid class typecast");
    LogAlert(text);
    OutputDebugStringW(text.c_str());
    return;
  }
  try {
    component->IstCallback(handle, status, information, length);
  } catch (const std::exception& error) {
    // The exception ends here, because it must not travel through the system code that made the
    // call.
    const std::u16string text = KxFormat(
        u"glbWinHttpCallback error. TAdvWinHttp(%p).IstCallback(hInt = %p, dwContext = %p, dwInternetStatus = %d, "
        u"Error: %s, %s",
        static_cast<void*>(component), handle, reinterpret_cast<void*>(context), static_cast<int>(status),
        ExceptionClassName(error).c_str(), ExceptionText(error).c_str());
    LogAlert(text);
    OutputDebugStringW(text.c_str());
  }
}
