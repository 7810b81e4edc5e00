// TAdvWinHttp: the request engine of the HTTP component over the platform's WinHTTP layer. Each
// request runs synchronously on the thread that calls Start: a session per component (kept
// across requests) with a named proxy, the browser's proxy or none; a connection and a request
// per exchange; bounded re-sends for 12032, authentication challenges and client-certificate
// demands; headers and body (gzip inflated) read back; the layer's status notifications turned
// into the component's events.
//
// Security defaults: server certificates and host names are verified and TLS 1.2 or later is
// offered unless "IgnoreSecurityFlags" / "EnabledSecureProtocols" are stored as DWORDs; NTLM and
// Negotiate only with "UseIntegratedAuth"; Basic credentials to a server only over HTTPS unless
// "AllowBasicOverHttp" (http_web_settings.h). Redirects are never followed.
#pragma once

#include <array>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "http/adv_http.h"
#include "http/http_web_settings.h"
#include "kx/winhttp.h"

class TProxyGetter;

using TSecureFailureHandler = std::function<void(TAdvHttp& sender, DWORD flags)>;

class TAdvWinHttp : public TAdvHttp {
 public:
  TAdvWinHttp();
  ~TAdvWinHttp() override;

  // The engine's own handler logs the failure; a caller may replace it.
  TSecureFailureHandler OnSecureFailure;

  void IstCallback(void* handle, DWORD status, void* information, DWORD length) override;
  void Initialize() override;
  void UnInitialize() override;
  void RequestComplete() override;
  void INetCheck(bool ok, bool tolerateResend) override;
  void GetCompressedBody() override;
  void GetBody() override;
  void GetHeaders() override;
  bool NeedAuth() override;
  void CrackURL() override;
  void BuildURL() override;
  void CloseRequest() override;
  void SendRequest() override;
  void SendComplexRequest() override;
  void ApplyCertificateToConnection(PCCERT_CONTEXT certificate) override;
  void SetCertificateSecurityFlags() override;
  void ApplyCookies() override;
  void ResetProxyConfig() override;
  bool Start(bool synchronous, int timeoutMs) override;
  std::u16string GetErrorText(DWORD code) override;

  DWORD GetResponseStatusCode();
  void PerformAuthentication();
  void SetServerAuthenticationParams();
  void SetProxyAuthenticationParams();
  void SetAuthenticationParams(DWORD target, const std::u16string& user, const std::u16string& password);
  // The scheme to answer the last challenge with; 0 when none of the offered ones may be used.
  DWORD ChooseAuthScheme();
  bool TryToAuthorize(DWORD target, DWORD scheme, const std::u16string& user, const std::u16string& password);
  // Credentials stored by another client for the server; this platform keeps none, so both are
  // always empty.
  void QueryWinINetCredentials(DWORD userOption, DWORD passwordOption, std::u16string& user, std::u16string& password);
  void ProcessPreconfigAuthenticationWhenRequired();
  void SetProxyParams();
  void SetEnabledSecureProtocols();
  void InitializeCertificateSecurityFlags();
  static std::u16string SecureFailureText(DWORD flags);

  // What the session was opened with (for inspection).
  DWORD SecurityFlags() const { return securityFlags_; }
  DWORD SecureProtocols() const { return secureProtocols_; }
  const THttpWebSettings& WebSettings() const { return webSettings_; }
  HINTERNET SessionHandle() const { return session_; }
  HINTERNET RequestHandle() const { return request_.load(); }

 protected:
  bool SessionOpen() const override { return session_ != nullptr; }
  void CloseHandles() override;

 private:
  // One send-and-receive of the memory body, with its re-sends; the caller then completes.
  void SendMemoryBody(const std::u16string& headerBlock);
  bool WhetherClientCertErrorProcessed(int& attempts, int& certificateRounds, bool complex);
  void AddHeaderBlock(const std::u16string& headerBlock, const char16_t* logLine);
  // The streamed body's bytes, in 16 KiB blocks.
  void WriteStreamBody(THttpStream& stream);
  // Reads the body's chunks, handing each to `take`.
  template <class Take>
  void ReadBodyChunks(Take&& take);
  void LogSecureFailure(DWORD flags);
  // Raises when the request was cancelled meanwhile (the handles are gone).
  void CheckNotCancelled();
  // The request's header lines as one block ("line\r\n" each, then "\r\n"), in headerBlock_.
  const std::u16string& HeaderBlock();
  bool BasicAllowed(DWORD target) const;
  // Empties the response header lines, keeping the storage of (a bounded number of) them for the
  // next answer's lines, which AddResponseHeaderLine fills.
  void ClearResponseHeaders();
  void AddResponseHeaderLine(std::u16string_view line);
  // Fails Start with ERROR_WINHTTP_INVALID_URL when the host name cannot be used.
  void CheckHostName();

  // What a URL split into. The transport sets the same URL before every request: a URL equal to
  // the last one split is given its parts again without splitting it anew.
  struct TUrlParts {
    std::u16string url;
    bool ssl = false;
    std::u16string hostName;
    std::u16string urlPath;
    std::u16string extraInfo;
    int port = 0;
    std::u16string userName;  // empty: the URL names none, and the field is left as it is
    std::u16string password;  // likewise
  };
  void ApplyUrlParts(const TUrlParts& parts);

  std::optional<TUrlParts> lastSplit_;
  HINTERNET session_ = nullptr;
  // The time-outs the open session was given ({resolve, connect, send, receive}); a request with
  // the same ones does not set them again. Forgotten whenever the session is opened or closed.
  std::optional<std::array<int, 4>> sessionTimeouts_;
  std::atomic<HINTERNET> connection_{nullptr};
  std::atomic<HINTERNET> request_{nullptr};
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG ieProxyConfig_{};
  bool proxyConfigAcquired_ = false;
  DWORD securityFlags_ = kDefaultSecurityFlags;
  DWORD secureProtocols_ = kDefaultSecureProtocols;
  THttpWebSettings webSettings_;
  TProxyGetter& proxyGetter_;
  bool resendRequested_ = false;
  std::u16string headerBlock_;
  std::u16string requestObject_;  // path and extra information, when there is extra information
  std::vector<uint8_t> readBuffer_;  // kept between requests while it is small
  std::u16string headerText_;        // the raw response headers; likewise
  std::vector<std::u16string> spareHeaderLines_;  // storage of the last answer's lines
};

// The status callback given to the layer; the context value is the component.
void glbWinHttpCallback(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID information, DWORD length);
