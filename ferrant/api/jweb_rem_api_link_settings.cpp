// TJWebRemApiLink: the login mode and the connection settings of IKxServerApi2 to IKxServerApi4.
// None of them takes the call lock or checks the handshake; they change what the next request
// reads.
#include "api/caller_settings.h"
#include "api/byte_array_values.h"
#include "api/jweb_rem_api_link.h"
#include "kx/format.h"
#include "support/logger.h"
#include "transport/client_cert_handles.h"
#include "transport/com_values.h"
#include "support/ole_error.h"

// Both properties are written only after the check, so forcing SSL with port 70000 raises
// E_INVALIDARG and changes neither. Without SSL the port is stored unchecked: VARIANT_FALSE with 0
// stores 0.
HRESULT TJWebRemApiLink::SetLoginMode(VARIANT_BOOL forceSSL, INT port) {
  return Boundary([&] {
    // Compared with VARIANT_FALSE rather than VARIANT_TRUE, so a caller that passes 1 instead of
    // -1 still gets the secure login.
    const bool secure = forceSSL != VARIANT_FALSE;
    if (secure && (port < 1 || port > 65535))
      throw EOleSysError(KxFormat(u"The secure login port %d is not a port number.", port), E_INVALIDARG);
    GetProperties().UseSecurePort = secure;
    GetProperties().SecurePort = port;
    return S_OK;
  });
}

HRESULT TJWebRemApiLink::SetServerCredentials(BSTR UserName, BSTR Password) {
  return Boundary([&] {
    // The log line carries neither the user name nor the password.
    LogDebug(u"[TJWebRemApiLink.SetServerCredentials] was called");
    GetProperties().WebServ.SetLoginInfo(BstrText(UserName), BstrText(Password), true);
    return S_OK;
  });
}

HRESULT TJWebRemApiLink::SetProxyCredentials(BSTR URL, INT port, BSTR UserName, BSTR Password) {
  return Boundary([&] {
    const std::u16string url = BstrText(URL);
    const std::u16string user = BstrText(UserName);
    // Only the presence of a password is logged, never its text. SysStringLen gives 0 for a null
    // BSTR as well as for an empty one, so both are logged as "0".
    const bool hasPassword = SysStringLen(Password) > 0;
    LogDebug(KxFormat(u"TJWebRemApiLink.SetProxyCredentials : URL = %s, PORT = %d, LOGIN = %s, HAS PASSWORD = %s",
                      url.c_str(), port, user.c_str(), hasPassword ? u"-1" : u"0"));
    // The proxy settings take the port as decimal text, so 8080 is handed over as "8080".
    GetProperties().Proxy.SetProxyInfo(url, KxFormat(u"%d", port), true);
    GetProperties().Proxy.SetProxyLoginInfo(user, BstrText(Password), true);
    return S_OK;
  });
}

// Sends only the login half of what SetProxyCredentials sends; SetProxy sends the address half.
HRESULT TJWebRemApiLink::SetProxyCredentialsEx(BSTR UserName, BSTR Password) {
  return Boundary([&] {
    LogDebug(u"[TJWebRemApiLink.SetProxyCredentialsEx] was called");
    GetProperties().Proxy.SetProxyLoginInfo(BstrText(UserName), BstrText(Password), true);
    return S_OK;
  });
}

HRESULT TJWebRemApiLink::SetProxy(BSTR URL, INT port) {
  return Boundary([&] {
    LogDebug(u"[TJWebRemApiLink.SetProxy] was called");
    GetProperties().Proxy.SetProxyInfo(BstrText(URL), KxFormat(u"%d", port), true);
    return S_OK;
  });
}

HRESULT TJWebRemApiLink::ApplyClientCert(VARIANT CertContext) {
  return Boundary([&] {
    LogDebug(u"[TJWebRemApiLink.ApplyClientCert] was called");
    // Converted first and held in a local until the member returns, so the pointer from Get stays
    // valid during the call below. If the conversion raises, nothing is applied.
    const TCertContextRef certificate = ClientCertFromVariant(CertContext);
    ApplyClientCertToCertCallbacks(certificate.Get(), true);
    return S_OK;
  });
}

HRESULT TJWebRemApiLink::ApplyCookie(VARIANT Cookie) {
  return Boundary([&] {
    // A failure can come back in two ways: as the HRESULT returned here or as an exception that
    // Boundary handles.
    return ApplyCallerCookie(*this, Cookie, u"[TJWebRemApiLink.ApplyCookie]  -> ");
  });
}

HRESULT TJWebRemApiLink::SetExecutionMode(KxAPI_EXECUTION_MODES ExecutionMode) {
  return Boundary([&] {
    ApplyCallerExecutionMode(*this, ModeNumber(ExecutionMode), u"[TJWebRemApiLink.SetExecutionMode] -> ");
    return S_OK;
  });
}

HRESULT TJWebRemApiLink::UseInstanceCache() {
  return Boundary([&] {
    InitInstConnSettStorages();
    return S_OK;
  });
}

HRESULT TJWebRemApiLink::GetClientCert(VARIANT* CertContext) {
  if (!CertContext) return E_POINTER;
  // Initialised rather than cleared, because an [out] VARIANT may hold garbage that VariantClear
  // would try to free. Doing it before Boundary means that a failure hands back VT_EMPTY.
  VariantInit(CertContext);
  return Boundary([&] {
    LogDebug(u"[TJWebRemApiLink.GetClientCert] was called");
    CComVariant handle = ClientCertToVariant(GetClientCertFromStore());
    // Detach moves the value into the caller's VARIANT, and its result becomes the member's
    // result.
    return handle.Detach(CertContext);
  });
}

HRESULT TJWebRemApiLink::SetClientCertKeys(VARIANT CertIDKey, VARIANT CertIssuerKey) {
  return Boundary([&] {
    LogDebug(u"[TJWebRemApiLink.SetClientCertKeys] was called");
    // Both keys are converted before either is applied, so an unusable issuer key cannot leave a
    // new serial number paired with the old issuer.
    const std::vector<uint8_t> serialNumber = BytesFromVariant(CertIDKey);
    const std::vector<uint8_t> issuer = BytesFromVariant(CertIssuerKey);
    ApplyClientCertKeysToCertStore(serialNumber, issuer);
    return S_OK;
  });
}

HRESULT TJWebRemApiLink::GetClientCertKeys(VARIANT* CertIDKey, VARIANT* CertIssuerKey) {
  // Both pointers are tested before either is written, so E_POINTER leaves the caller's other
  // VARIANT untouched.
  if (!CertIDKey || !CertIssuerKey) return E_POINTER;
  VariantInit(CertIDKey);
  VariantInit(CertIssuerKey);
  return Boundary([&] {
    LogDebug(u"[TJWebRemApiLink.GetClientCertKeys] was called");
    std::vector<uint8_t> serialNumber, issuer;
    GetClientCertKeysFromStore(serialNumber, issuer);
    BytesToVariant(serialNumber, CertIDKey);
    // The serial number is already in the caller's VARIANT at this point. If the issuer cannot be
    // converted, it is freed again, so that a failing call returns neither key, and the exception
    // goes on to Boundary.
    try {
      BytesToVariant(issuer, CertIssuerKey);
    } catch (...) {
      VariantClear(CertIDKey);
      throw;
    }
    return S_OK;
  });
}

HRESULT TJWebRemApiLink::SetBasicAuthHeaderModeKey(INT BasicAuthHeaderModeKey) {
  return Boundary([&] {
    LogDebug(KxFormat(u"[TJWebRemApiLink.SetBasicAuthHeaderModeKey] -> %d", BasicAuthHeaderModeKey));
    // The range is tested on the full INT, before the cast to uint8_t below. After the cast 257
    // would be 1 and pass as a known mode.
    if (BasicAuthHeaderModeKey < kBasicAuthDoNotAdd || BasicAuthHeaderModeKey > kBasicAuthAlways)
      throw EOleSysError(KxFormat(u"The basic authentication header mode %d is not known.", BasicAuthHeaderModeKey),
                         E_INVALIDARG);
    SetExternalBasicAuthHeaderMode(static_cast<uint8_t>(BasicAuthHeaderModeKey));
    return S_OK;
  });
}

HRESULT TJWebRemApiLink::GetBasicAuthHeaderModeKey(INT* BasicAuthHeaderModeKey) {
  // This member runs outside Boundary, so BasicAuthHeaderMode must stay a plain read that does not
  // raise; an exception would cross the COM call.
  if (!BasicAuthHeaderModeKey) return E_POINTER;
  *BasicAuthHeaderModeKey = BasicAuthHeaderMode();
  return S_OK;
}
