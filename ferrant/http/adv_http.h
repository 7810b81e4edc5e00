// TAdvHttp: the HTTP client component through which every exchange of the transport runs. One
// request at a time, on the thread that calls Start: it holds the URL and its parts, method,
// request headers and body, proxy and credentials, and afterwards the status, response headers
// and body, and it reports each stage through its events. The request engine (TAdvWinHttp) is
// the only class that is instantiated.
//
// Texts are UTF-16 except the bodies, which are bytes (`Text` reads and writes them as the
// 8-bit text that the server exchanges).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "http/http_stream.h"
#include "kx/net/cert_context.h"
#include "support/transport_error.h"
#include "http/proxy_properties.h"

class TAdvHttp;
class TCertCallbacks;

// The engine's error: carries the error text.
class EInetError : public ETransportError {
 public:
  explicit EInetError(std::u16string message) : ETransportError(std::move(message)) {}
};

// Request options, by bit number. Only ifAcceptCompressedResponse has an effect here.
enum TInternetFlag : int {
  ifCacheIfNetFail = 0,
  ifDontCache,
  ifHyperLink,
  ifIgnoreCertCnInvalid,
  ifIgnoreCertDateInvalid,
  ifIgnoreRedirectToHttp,
  ifIgnoreRedirectToHttps,
  ifKeepConnection,
  ifNeedFile,
  ifNoAuth,
  ifNoAutoRedirect,
  ifNoCacheWrite,
  ifNoCookies,
  ifNoUi,
  ifPragmaNoCache,
  ifReload,
  ifResynchronize,
  ifAcceptCompressedResponse,
};
using TInternetFlags = uint32_t;  // a set of TInternetFlag bits
inline constexpr TInternetFlags InternetFlagBit(TInternetFlag flag) { return TInternetFlags{1} << flag; }
inline constexpr TInternetFlags kDefaultInternetFlags = 0xA0F8;

inline constexpr char16_t kDefaultUserAgent[] = u"Quarrick WinInet Component";
inline constexpr char16_t kAcceptGzipHeader[] = u"Accept-Encoding: gzip";
inline constexpr char16_t kDecompressionErrorText[] = u"Error in decompression of HTTP response";

// Error numbers the component treats specially.
inline constexpr DWORD kErrorIoPending = 997;
inline constexpr DWORD kErrorOperationCancelled = 12017;

using TNotifyEvent = std::function<void(TAdvHttp& sender)>;

class TAdvHttp {
 public:
  virtual ~TAdvHttp();
  TAdvHttp(const TAdvHttp&) = delete;
  TAdvHttp& operator=(const TAdvHttp&) = delete;

  const std::u16string& ClassName() const { return className_; }

  // --- Published properties ------------------------------------------------------------------
  // Send and receive time-out in ms; Start replaces it by half a positive time-out it is given.
  int ConnectTimeout() const { return connectTimeout_; }
  void SetConnectTimeout(int value) { connectTimeout_ = value; }
  // Whether engine errors leave Start (EClientCertificateError always does).
  bool RaiseExceptions() const { return raiseExceptions_; }
  void SetRaiseExceptions(bool value) { raiseExceptions_ = value; }
  const std::u16string& UserAgent() const { return userAgent_; }
  void SetUserAgent(std::u16string_view value);
  // "host:port" of a named proxy (kind FN); the browser's proxy for kind IE.
  const std::u16string& Proxy() const { return proxy_; }
  void SetProxy(std::u16string_view value);
  bool SSL() const { return ssl_; }
  void SetSSL(bool value);
  // Setting the URL splits it into host, path, extra information, port, SSL and credentials; a
  // URL that cannot be split raises and leaves the previous URL and parts.
  const std::u16string& URL() const { return url_; }
  void SetURL(std::u16string_view value);
  const std::u16string& URLPath() const { return urlPath_; }
  void SetURLPath(std::u16string_view value);
  // Query or fragment with its leading "?" or "#" ("?" is put in front of a bare query).
  const std::u16string& ExtraInfo() const { return extraInfo_; }
  void SetExtraInfo(std::u16string_view value);
  int Port() const { return port_; }
  void SetPort(int value);
  const std::u16string& UserName() const { return userName_; }
  virtual void SetUserName(std::u16string_view value);
  const std::u16string& Password() const { return password_; }
  virtual void SetPassword(std::u16string_view value);
  TKeyGetProxy KeyGetProxy() const { return keyGetProxy_; }
  void SetKeyGetProxy(TKeyGetProxy value) { keyGetProxy_ = value; }
  const std::u16string& ProxyUserName() const { return proxyUserName_; }
  virtual void SetProxyUserName(std::u16string_view value);
  const std::u16string& ProxyPassword() const { return proxyPassword_; }
  virtual void SetProxyPassword(std::u16string_view value);
  const std::u16string& HostName() const { return hostName_; }
  void SetHostName(std::u16string_view value);
  bool DefaultUi() const { return defaultUi_; }
  void SetDefaultUi(bool value) { defaultUi_ = value; }
  // Extra request header lines, "Name: value" each.
  const std::vector<std::u16string>& RequestHeaders() const { return requestHeaders_; }
  void SetRequestHeaders(const std::vector<std::u16string>& lines) { requestHeaders_ = lines; }
  // Replaces the first line of the header `name` (any case) by "name: value", or appends it.
  void SetRequestHeader(std::u16string_view name, std::u16string_view value);
  const std::vector<std::u16string>& AcceptTypes() const { return acceptTypes_; }
  void SetAcceptTypes(const std::vector<std::u16string>& types) { acceptTypes_ = types; }
  const std::u16string& Method() const { return method_; }
  void SetMethod(std::u16string_view value) { method_ = value; }
  // Read: the response body up to its first zero byte. Write: the request body (forgets an
  // external body stream).
  std::string Text() const;
  void SetText(std::string_view body);
  // Authentication challenges answered per Start.
  int AuthRetries() const { return authRetries_; }
  void SetAuthRetries(int value) { authRetries_ = value; }
  TInternetFlags InternetFlags() const { return internetFlags_; }
  virtual void SetInternetFlags(TInternetFlags flags);
  // Cookie text sent with each request.
  const std::u16string& Cookie() const { return cookie_; }
  void SetCookie(std::u16string_view value) { cookie_ = value; }
  bool UseBasicAuthHeader() const { return useBasicAuthHeader_; }
  void SetUseBasicAuthHeader(bool value) { useBasicAuthHeader_ = value; }
  // Shared with the transport object; not owned.
  TCertCallbacks* CertCallbacks() const { return certCallbacks_; }
  void SetCertCallbacks(TCertCallbacks* callbacks) { certCallbacks_ = callbacks; }
  uint32_t OwnerHWND() const { return ownerHwnd_; }
  void SetOwnerHWND(uint32_t value) { ownerHwnd_ = value; }

  // --- Events (fired on the thread that runs the request; never while being destroyed) ------
  TNotifyEvent OnResolvingName;
  TNotifyEvent OnNameResolved;
  TNotifyEvent OnConnectingToServer;
  TNotifyEvent OnConnectedToServer;
  TNotifyEvent OnSendingRequest;
  TNotifyEvent OnRequestSent;
  TNotifyEvent OnReceivingResponse;
  TNotifyEvent OnResponseReceived;
  TNotifyEvent OnClosingConnection;
  TNotifyEvent OnConnectionClosed;
  TNotifyEvent OnRedirect;
  TNotifyEvent OnIntermediateResponse;
  TNotifyEvent OnHeadersAvailable;
  TNotifyEvent OnDataAvailable;
  TNotifyEvent OnRequestComplete;
  TNotifyEvent OnNeedAuth;
  TNotifyEvent OnNeedProxyAuth;
  TNotifyEvent OnError;
  TNotifyEvent OnStateChange;  // never fired
  TNotifyEvent OnExitTotal;    // never fired

  // --- State after (and during) an exchange ------------------------------------------------
  // Raw response header lines, the status line first.
  const std::vector<std::u16string>& ResponseHeaders() const { return responseHeaders_; }
  // The response body received and not yet consumed; an OnDataAvailable handler may clear it.
  THttpMemoryStream& ResponseStream() { return responseStream_; }
  uint64_t LastChunkSize() const { return lastChunkSize_; }
  uint64_t BytesReceived() const { return bytesReceived_; }
  uint64_t BytesSent() const { return bytesSent_; }
  DWORD LastError() const { return lastError_; }
  DWORD StatusCode() const { return statusCode_; }
  const std::u16string& ServerAddress() const { return serverAddress_; }
  const std::u16string& RedirectUrl() const { return redirectUrl_; }
  // Stops the body-reading loop after the chunk whose OnDataAvailable handler set it.
  void SetStopReading(bool stop) { stopReading_ = stop; }
  bool StopReading() const { return stopReading_; }
  bool Cancelled() const { return cancelled_.load(); }
  int ShowedCertDlgCount() const { return showedCertDlgCount_; }

  // --- Operations --------------------------------------------------------------------------
  // Makes `stream` the request body (not owned; it must live until the exchange ends).
  void SetComplexStream(THttpStream* stream) { externalBody_ = stream; }
  THttpStream& GetRequestStream();
  // LastError := 0, Start(true, timeoutMs); true only when Start succeeded and LastError is 0.
  bool StartAndCheck(int timeoutMs);
  // May be called from another thread: marks the request cancelled and closes its handles, so a
  // blocked call of the running request ends with 12017.
  void Abort();
  // LastError := code; OnError unless the code is 0 or 997.
  void SetErrorCode(DWORD code);
  void Check(bool ok) { INetCheck(ok, false); }
  static bool IsClientCertError(DWORD code);
  // The client certificate to present (a reference owned by CertCallbacks), choosing one through
  // the selection dialog when none is applied; raises EClientCertificateError when there is none.
  PCCERT_CONTEXT GetClientCertificate();
  void ProcessClientCertificate();
  void SetCertApplied(bool applied);
  // Reads the body, inflating it when the headers say "Content-Encoding: gzip".
  void ReceiveBody();
  // Inflates `buffer` in place when the response is gzip-encoded; false when it is damaged.
  bool DecompressResponse(std::vector<uint8_t>& buffer);
  void CompressedDataAvailableToResponseStream(const uint8_t* buffer, size_t size);
  bool ResponseIsGzip() const;

  // --- Engine operations ---------------------------------------------------------------------
  virtual void IstCallback(void* handle, DWORD status, void* information, DWORD length) = 0;
  virtual void Initialize() = 0;
  virtual void UnInitialize() = 0;
  virtual void RequestComplete() = 0;
  virtual void INetCheck(bool ok, bool tolerateResend) = 0;
  virtual void GetCompressedBody() = 0;
  virtual void GetBody() = 0;
  virtual void GetHeaders() = 0;
  virtual bool NeedAuth() = 0;
  virtual void CrackURL() = 0;
  virtual void BuildURL() = 0;
  virtual void CloseRequest() = 0;
  virtual void SendRequest() = 0;
  virtual void SendComplexRequest() = 0;
  virtual void ApplyCertificateToConnection(PCCERT_CONTEXT certificate) = 0;
  virtual void SetCertificateSecurityFlags() = 0;
  virtual void ApplyCookies() = 0;
  virtual void ResetProxyConfig() = 0;
  virtual bool Start(bool synchronous, int timeoutMs) = 0;
  virtual std::u16string GetErrorText(DWORD code) = 0;

 protected:
  explicit TAdvHttp(std::u16string className);

  // Fires the event at once on this thread, unless the component is being destroyed.
  void DoEvent(const TNotifyEvent& event);
  // From here on no event is fired (the first step of every destructor).
  void BeginDestroy() { destroying_ = true; }
  // Whether a session is open (the engine knows).
  virtual bool SessionOpen() const = 0;
  // Closes the request's handles without touching any other state; safe from another thread.
  virtual void CloseHandles() = 0;

  // Fields the engine fills. The URL parts are written directly when a URL is split or built, so
  // that one does not trigger the other.
  std::u16string url_;
  std::u16string hostName_ = u"localhost";
  std::u16string urlPath_;
  std::u16string extraInfo_;
  int port_ = 80;
  bool ssl_ = false;
  std::u16string userName_;
  std::u16string password_;
  std::u16string proxyUserName_;
  std::u16string proxyPassword_;
  std::u16string proxy_;

  std::vector<std::u16string> responseHeaders_;
  THttpMemoryStream responseStream_;
  uint64_t lastChunkSize_ = 0;
  uint64_t bytesReceived_ = 0;
  uint64_t bytesSent_ = 0;
  DWORD lastError_ = 0;
  DWORD statusCode_ = 0;
  std::u16string serverAddress_;
  std::u16string redirectUrl_;
  bool stopReading_ = false;
  std::atomic<bool> cancelled_{false};
  int authCount_ = 0;
  THttpMemoryStream ownedBody_;
  THttpStream* externalBody_ = nullptr;

 private:
  std::u16string className_;
  int connectTimeout_ = 30000;
  bool raiseExceptions_ = true;
  std::u16string userAgent_ = kDefaultUserAgent;
  TKeyGetProxy keyGetProxy_ = TKeyGetProxy::FN;
  bool defaultUi_ = true;
  std::vector<std::u16string> requestHeaders_;
  std::vector<std::u16string> acceptTypes_;
  std::u16string method_ = u"GET";
  int authRetries_ = 3;
  TInternetFlags internetFlags_ = kDefaultInternetFlags;
  std::u16string cookie_;
  bool useBasicAuthHeader_ = false;
  TCertCallbacks* certCallbacks_ = nullptr;
  uint32_t ownerHwnd_ = 0;
  int showedCertDlgCount_ = 0;
  std::atomic<bool> destroying_{false};
};
