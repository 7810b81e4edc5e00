// TAdvWinHttp: TLS settings, server-certificate checks, client certificates and the status
// notifications.
#include "http/adv_win_http.h"
#include "kx/debugout.h"
#include "kx/format.h"
#include "kx/lasterror.h"
#include "support/logger.h"
#include "support/registry_settings.h"

namespace {

// The low byte of "IgnoreSecurityFlags" names the checks to skip.
struct IgnoreBit {
  DWORD settingBit;
  DWORD securityFlag;
};
// Bits outside the four listed have no effect. A stored 0x5 (0x1 + 0x4) skips the host-name and
// date checks and keeps the other two.
constexpr IgnoreBit kIgnoreBits[] = {
    {0x1, SECURITY_FLAG_IGNORE_CERT_CN_INVALID},
    {0x2, SECURITY_FLAG_IGNORE_UNKNOWN_CA},
    {0x4, SECURITY_FLAG_IGNORE_CERT_DATE_INVALID},
    {0x8, SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE},
};

// Only a mask for deciding whether to warn; it does not limit what a stored value may enable.
constexpr DWORD kModernProtocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;

// Copies the text a notification points to, since the layer's buffer need not outlive the
// callback. The length is taken as a count of UTF-16 units, not bytes, and no terminator is
// needed.
std::u16string InformationText(const void* information, DWORD length) {
  if (information == nullptr || length == 0) return {};
  return std::u16string(static_cast<const char16_t*>(information), length);
}

}  // namespace

// Works on the session handle, so the session must be open already. A stored value replaces the
// default completely instead of being added to it.
void TAdvWinHttp::SetEnabledSecureProtocols() {
  DWORD protocols = 0;
  if (ReadKxRegistryDWord(kWebSettingsSection, kEnabledSecureProtocolsName, protocols)) {
    LogDebug(KxFormat(u"[TAdvWinHttp.SetEnabledSecureProtocols] Stored value is %.8x.", protocols));
    // Any bit beyond TLS 1.2 and 1.3 triggers the alert: TLS 1.1 together with TLS 1.2 leaves the
    // TLS 1.1 bit. The value is still used as stored.
    if (protocols & ~kModernProtocols) {
      LogAlert(KxFormat(u"[TAdvWinHttp.SetEnabledSecureProtocols] Warning: the stored value %.8x enables protocols "
                        u"older than TLS 1.2.",
                        protocols));
    }
  } else {
    LogDebug(u"[TAdvWinHttp.SetEnabledSecureProtocols] Cannot read. Default value is used.");
    protocols = kDefaultSecureProtocols;
  }
  // Recorded before the layer is asked, so SecureProtocols() gives the requested value even when
  // the call below fails.
  secureProtocols_ = protocols;
  // A refusal raises nothing: the code is kept and logged, and control returns to the caller.
  if (!WinHttpSetOption(session_, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof(protocols))) {
    const DWORD code = GetLastError();
    SetErrorCode(code);
    LogDebug(KxFormat(u"TAdvWinHttp.SetEnabledSecureProtocols] error = %d, %s", static_cast<int>(code),
                      GetErrorText(code).c_str()));
  }
}

// Only works out the flags and keeps them in securityFlags_; SetCertificateSecurityFlags later
// hands them to a request.
void TAdvWinHttp::InitializeCertificateSecurityFlags() {
  DWORD stored = 0;
  DWORD flags = kDefaultSecurityFlags;
  if (ReadKxRegistryDWord(kWebSettingsSection, kIgnoreSecurityFlagsName, stored)) {
    // A stored value starts from no exceptions, not from the default, so a stored 0 asks for every
    // check.
    flags = 0;
    for (const IgnoreBit& bit : kIgnoreBits) {
      if (stored & bit.settingBit) flags |= bit.securityFlag;
    }
    if (flags != 0) {
      LogAlert(KxFormat(u"[TAdvWinHttp.InitializeCertificateSecurityFlags] Warning: server certificate checks are "
                        u"skipped (IgnoreSecurityFlags = %.8x).",
                        stored));
    }
  } else {
    LogDebug(u"[TAdvWinHttp.InitializeCertificateSecurityFlags] Can not read ignore security flags. Default value is "
             u"used.");
  }
  securityFlags_ = flags;
  LogDebug(KxFormat(u"[TAdvWinHttp.InitializeCertificateSecurityFlags] Security flags to use is %.8x", flags));
}

// The flags belong to a request handle, not to the session, so they must be set again for each new
// request, after it is opened and before it is sent.
void TAdvWinHttp::SetCertificateSecurityFlags() {
  if (LogWanted()) LogDebug(KxFormat(u"[TAdvWinHttp.SetCertificateSecurityFlags] %.8x", securityFlags_));
  DWORD flags = securityFlags_;
  if (!WinHttpSetOption(RequestHandle(), WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof(flags))) {
    const DWORD code = GetLastError();
    SetErrorCode(code);
    if (code != 0) {
      LogDebug(KxFormat(u"[TAdvWinHttp.SetCertificateSecurityFlags] Error = %d, %s", static_cast<int>(code),
                        GetErrorText(code).c_str()));
    }
  }
}

// Records through SetCertApplied whether the request now carries the certificate. A null
// certificate only clears that mark and leaves the request handle untouched.
void TAdvWinHttp::ApplyCertificateToConnection(PCCERT_CONTEXT certificate) {
  LogDebug(u"[TAdvWinHttp.ApplyCertificateToConnection]");
  if (certificate == nullptr) {
    SetCertApplied(false);
    LogDebug(u"[TAdvWinHttp.ApplyCertificateToConnection] certContext is null.");
    return;
  }
  try {
    // The outcome is read from the thread's last error, not from the call's return value. Without
    // this reset, a code left by an earlier call would make an accepted certificate look refused.
    SetLastError(0);
    WinHttpSetOption(RequestHandle(), WINHTTP_OPTION_CLIENT_CERT_CONTEXT, const_cast<CERT_CONTEXT*>(certificate),
                     sizeof(CERT_CONTEXT));
    // Stored on success too, where the 0 replaces an earlier error of the component.
    SetErrorCode(GetLastError());
    if (LastError() != 0) {
      SetCertApplied(false);
      LogDebug(KxFormat(u"LastError in TAdvWinHttp.ApplyCertificateToConnection: %d", static_cast<int>(LastError())));
    } else {
      SetCertApplied(true);
      LogDebug(u"Cert is applied");
    }
  } catch (const std::exception&) {
    SetCertApplied(false);
    LogDebug(u"[TAdvWinHttp.ApplyCertificateToConnection] WinHttpSetOption failed");
  }
}

// Several bits may be set at once, and each known one adds its own sentence. A bit without a
// sentence shows only in the numbers of the heading.
std::u16string TAdvWinHttp::SecureFailureText(DWORD flags) {
  std::u16string text;
  auto add = [&text](std::u16string_view sentence) {
    text += u"\r\n";
    text += sentence;
  };
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED) {
    add(u"Certification revocation checking has been enabled, but the revocation check failed to verify whether a "
        u"certificate has been revoked. The server used to check for revocation might be unreachable.");
  }
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT) add(u"SSL certificate is invalid.");
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA) {
    add(u"The function is unfamiliar with the Certificate Authority that generated the server's certificate.");
  }
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID) {
    add(u"SSL certificate common name (host name field) is incorrect, for example, you entered www.server.com and "
        u"the common name on the certificate says www.different.com. The certificate was issued for another name "
        u"than the one the connection asked for.");
  }
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID) {
    add(u"SSL certificate date that was received from the server is bad. The certificate is expired.");
  }
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_SECURITY_CHANNEL_ERROR) {
    add(u"The application experienced an internal error loading the SSL libraries.");
  }
  // With an unknown authority (0x8) and a bad date (0x20) the heading reads "#40 (00000028):",
  // followed by an empty line and the two sentences.
  return KxFormat(u"SSL Server certificate error #%u (%.8x):\r\n%s", static_cast<unsigned>(flags), flags, text.c_str());
}

void TAdvWinHttp::LogSecureFailure(DWORD flags) {
  const std::u16string text = SecureFailureText(flags);
  LogAlert(text);
  OutputDebugStringW((u"[FERRANT] -- " + text).c_str());
}

// Fields are updated before their event is raised, so a handler already sees the new address or
// redirect target.
void TAdvWinHttp::IstCallback(void* /*handle*/, DWORD status, void* information, DWORD length) {
  switch (status) {
    case WINHTTP_CALLBACK_STATUS_RESOLVING_NAME:
      DoEvent(OnResolvingName);
      return;
    case WINHTTP_CALLBACK_STATUS_NAME_RESOLVED:
      // The same field is overwritten at the resolving, connecting and connected stages, so it
      // holds the text of the latest one.
      serverAddress_ = InformationText(information, length);
      DoEvent(OnNameResolved);
      return;
    case WINHTTP_CALLBACK_STATUS_CONNECTING_TO_SERVER:
      serverAddress_ = InformationText(information, length);
      DoEvent(OnConnectingToServer);
      return;
    case WINHTTP_CALLBACK_STATUS_CONNECTED_TO_SERVER:
      serverAddress_ = InformationText(information, length);
      DoEvent(OnConnectedToServer);
      return;
    case WINHTTP_CALLBACK_STATUS_SENDING_REQUEST:
      DoEvent(OnSendingRequest);
      return;
    case WINHTTP_CALLBACK_STATUS_REQUEST_SENT:
      DoEvent(OnRequestSent);
      return;
    case WINHTTP_CALLBACK_STATUS_RECEIVING_RESPONSE:
      DoEvent(OnReceivingResponse);
      return;
    case WINHTTP_CALLBACK_STATUS_RESPONSE_RECEIVED:
      DoEvent(OnResponseReceived);
      return;
    case WINHTTP_CALLBACK_STATUS_CLOSING_CONNECTION:
      DoEvent(OnClosingConnection);
      return;
    case WINHTTP_CALLBACK_STATUS_CONNECTION_CLOSED:
      DoEvent(OnConnectionClosed);
      return;
    case WINHTTP_CALLBACK_STATUS_REDIRECT:
      redirectUrl_ = InformationText(information, length);
      DoEvent(OnRedirect);
      return;
    case WINHTTP_CALLBACK_STATUS_INTERMEDIATE_RESPONSE:
      DoEvent(OnIntermediateResponse);
      return;
    case WINHTTP_CALLBACK_STATUS_SECURE_FAILURE: {
      DWORD flags = 0;
      // Missing or too short data leaves the flags at 0, and the handler is still told of the
      // failure.
      if (information != nullptr && length >= sizeof(DWORD)) flags = *static_cast<const DWORD*>(information);
      // A caller may have emptied the handler, and calling an empty std::function throws.
      if (OnSecureFailure) OnSecureFailure(*this, flags);
      return;
    }
    // Dropped here so that they do not reach the default branch and its log line.
    case WINHTTP_CALLBACK_STATUS_HANDLE_CREATED:
    case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
      return;
    default:
      // Both ends of the range are included. A status outside it that has no case above is only
      // logged and raises no event.
      if (status >= WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE && status <= 0x00800000u) return;
      LogDebug(KxFormat(u"dwInternetStatus in TAdvWinHttp.IstCallback: %u", static_cast<unsigned>(status)));
      return;
  }
}
