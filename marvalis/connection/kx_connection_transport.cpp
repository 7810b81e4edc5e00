// The transport settings of the connection: kept in its connection settings object for every
// transport it creates, handed to the transport of the moment, and applied to a new transport in
// one fixed order. The keep-alive switch.
#include "connection/kx_connection.h"

#include <new>

#include "connection/server_link_calls.h"
#include "kx/com/comvariant.h"
#include "kx/cookie_text.h"
#include "runtime/com/method_boundary.h"

namespace {

// The whole cookie text as a VARIANT, NULs included, so that the transport checks the text that
// was given rather than the part before a NUL (whose rest it would drop unseen).
CComVariant CookieVariant(BSTR cookie) {
  CComVariant value;
  value.bstrVal = SysAllocStringLen(cookie ? cookie : u"", cookie ? SysStringLen(cookie) : 0);
  if (!value.bstrVal) throw std::bad_alloc();
  value.vt = VT_BSTR;
  return value;
}

}  // namespace

CComPtr<IConnectionSettingsInternal> CKxConnection::Settings() {
  ObjectLock lock(this);
  return settings_;
}

// Each value the settings object marks as set (its getter answers S_OK) goes to the transport;
// S_FALSE skips it. The object is the one of the moment, referenced: an import on another thread
// replaces the connection's, not this one.
HRESULT CKxConnection::ConfigureTransport() {
  CComPtr<IConnectionSettingsInternal> settings = Settings();
  KxRaising<IKxServerApi4> transport = Global::DirectServerCalls(link_);

  VARIANT_BOOL useCache = VARIANT_FALSE;
  HRESULT hr = settings->get_UseInstanceCache(&useCache);
  if (FAILED(hr)) return hr;
  if (hr == S_OK && useCache != VARIANT_FALSE) transport.UseInstanceCache();

  CComBSTR login, password;
  hr = settings->GetWebServerCredentials(&login, &password);
  if (FAILED(hr)) return hr;
  if (hr == S_OK) transport.SetServerCredentials(login, password);

  login.Empty();
  password.Empty();
  hr = settings->GetProxyCredentials(&login, &password);
  if (FAILED(hr)) return hr;
  if (hr == S_OK) transport.SetProxyCredentialsEx(login, password);

  CComBSTR proxy;
  LONG port = 0;
  hr = settings->GetProxy(&proxy, &port);
  if (FAILED(hr)) return hr;
  if (hr == S_OK) transport.SetProxy(proxy, port);

  CComBSTR cookie;
  hr = settings->GetCookie(&cookie);
  if (FAILED(hr)) return hr;
  if (hr == S_OK) {
    CComVariant value = CookieVariant(cookie);
    transport.ApplyCookie(value);
  }

  CComVariant serial, issuer;
  hr = settings->GetCurrentCertificateKeys(&serial, &issuer);
  if (FAILED(hr)) return hr;
  if (hr == S_OK) {
    transport.SetClientCertKeys(serial, issuer);
  } else {
    CComVariant certificate;
    hr = settings->get_ClientCert(&certificate);
    if (FAILED(hr)) return hr;
    if (hr == S_OK) transport.ApplyClientCert(certificate);
  }

  KxAPI_EXECUTION_MODES mode = EXECUTION_MODE_NOT_SPECIFIED;
  hr = settings->get_ExecutionMode(&mode);
  if (FAILED(hr)) return hr;
  if (hr == S_OK) transport.SetExecutionMode(mode);

  KxAPI_BASIC_AUTH_HEADER_MODES headerMode = HEADER_MODE_DO_NOT_ADD;
  hr = settings->get_BasicAuthHeaderMode(&headerMode);
  if (FAILED(hr)) return hr;
  if (hr == S_OK) transport.SetBasicAuthHeaderModeKey(headerMode);
  return S_OK;
}

namespace {

// The settings object's call first (its failure returned), then, when the connection holds a
// transport, the transport's (its failure returned with its error information).
template <class ToSettings, class ToTransport>
HRESULT Forward(IConnectionSettingsInternal* settings, IKxServerApi4* transport, ToSettings&& toSettings,
                ToTransport&& toTransport) {
  const HRESULT hr = toSettings(settings);
  if (FAILED(hr)) return hr;
  if (!transport) return S_OK;
  toTransport(KxRaising<IKxServerApi4>(transport));
  return S_OK;
}

}  // namespace

HRESULT CKxConnection::SetServerCredentials(BSTR UserName, BSTR Password) {
  return KxMethod(this, "SetServerCredentials", [&]() -> HRESULT {
    ObjectLock lock(this);
    return Forward(
        settings_, link_.ServerApiForOneCall(),
        [&](IConnectionSettingsInternal* s) { return s->SetWebServerCredentials(UserName, Password); },
        [&](KxRaising<IKxServerApi4> t) { t.SetServerCredentials(UserName, Password); });
  });
}

HRESULT CKxConnection::SetProxyCredentials(BSTR URL, LONG Port, BSTR UserName, BSTR Password) {
  return KxMethod(this, "SetProxyCredentials", [&]() -> HRESULT {
    ObjectLock lock(this);
    return Forward(
        settings_, link_.ServerApiForOneCall(),
        [&](IConnectionSettingsInternal* s) {
          const HRESULT hr = s->SetProxyCredentials(UserName, Password);
          return FAILED(hr) ? hr : s->SetProxy(URL, Port);
        },
        [&](KxRaising<IKxServerApi4> t) { t.SetProxyCredentials(URL, Port, UserName, Password); });
  });
}

HRESULT CKxConnection::ApplyClientCert(VARIANT CertContext) {
  return KxMethod(this, "ApplyClientCert", [&]() -> HRESULT {
    ObjectLock lock(this);
    return Forward(
        settings_, link_.ServerApiForOneCall(),
        [&](IConnectionSettingsInternal* s) { return s->put_ClientCert(CertContext); },
        [&](KxRaising<IKxServerApi4> t) {
          CComVariant copy(CertContext);
          t.ApplyClientCert(copy);
        });
  });
}

HRESULT CKxConnection::SetExecutionMode(KxAPI_EXECUTION_MODES Mode) {
  return KxMethod(this, "SetExecutionMode", [&]() -> HRESULT {
    ObjectLock lock(this);
    return Forward(
        settings_, link_.ServerApiForOneCall(), [&](IConnectionSettingsInternal* s) { return s->put_ExecutionMode(Mode); },
        [&](KxRaising<IKxServerApi4> t) { t.SetExecutionMode(Mode); });
  });
}

// S_FALSE when a piece of the text is dropped: the transport's answer, or, while there is none,
// the answer of the same check that the transport applies when the kept cookie reaches it.
HRESULT CKxConnection::ApplyCookie(BSTR Cookie) {
  return KxMethod(this, "ApplyCookie", [&]() -> HRESULT {
    ObjectLock lock(this);
    const std::u16string_view text(Cookie ? Cookie : u"", Cookie ? SysStringLen(Cookie) : 0);
    HRESULT kept = KxCookieTextDropsAPiece(text) ? S_FALSE : S_OK;
    const HRESULT hr = Forward(
        settings_, link_.ServerApiForOneCall(), [&](IConnectionSettingsInternal* s) { return s->SetCookie(Cookie); },
        [&](KxRaising<IKxServerApi4> t) {
          CComVariant copy = CookieVariant(Cookie);
          kept = t.ApplyCookie(copy);
        });
    return FAILED(hr) ? hr : kept;
  });
}

HRESULT CKxConnection::SetBasicAuthHeaderMode(KxAPI_BASIC_AUTH_HEADER_MODES Mode) {
  return KxMethod(this, "SetBasicAuthHeaderMode", [&]() -> HRESULT {
    ObjectLock lock(this);
    return Forward(
        settings_, link_.ServerApiForOneCall(),
        [&](IConnectionSettingsInternal* s) { return s->put_BasicAuthHeaderMode(Mode); },
        [&](KxRaising<IKxServerApi4> t) { t.SetBasicAuthHeaderModeKey(Mode); });
  });
}

HRESULT CKxConnection::UseInstanceCache() {
  return KxMethod(this, "UseInstanceCache", [&]() -> HRESULT {
    ObjectLock lock(this);
    return settings_->put_UseInstanceCache(VARIANT_TRUE);
  });
}

// The clone is made outside the connection lock (it takes the given object's own lock) and put
// in place under it, so a transport being configured meanwhile keeps the object it took.
HRESULT CKxConnection::ImportConnectionSettings(IConnectionSettings* Settings) {
  return KxMethod(this, "ImportConnectionSettings", [&]() -> HRESULT {
    if (!Settings) return E_POINTER;
    CComPtr<IConnectionSettings> clone;
    HRESULT hr = Settings->CloneTo(&clone);
    if (FAILED(hr)) return hr;
    if (!clone) return E_POINTER;
    CComPtr<IConnectionSettingsInternal> internal;
    hr = clone->QueryInterface(KxIidOf<IConnectionSettingsInternal>(), reinterpret_cast<void**>(&internal));
    if (FAILED(hr)) return hr;
    CComPtr<IConnectionSettingsInternal> previous;
    {
      ObjectLock lock(this);
      if (internal.get() == settings_.get()) return S_OK;
      previous = settings_;
      settings_ = internal;
    }
    return S_OK;  // the previous object is released outside the lock
  });
}

HRESULT CKxConnection::get_KeepConnection(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  return KxMethod(this, "get_KeepConnection", [&]() -> HRESULT {
    ObjectLock lock(this);
    *pVal = keepConnection_;
    return S_OK;
  });
}

// The transport only switches its keep-connection mode; nothing is sent to the server.
HRESULT CKxConnection::put_KeepConnection(VARIANT_BOOL newVal) {
  return KxMethod(this, "put_KeepConnection", [&]() -> HRESULT {
    ObjectLock lock(this);
    CheckState(false);
    HRESULT result = S_OK;
    if (IKxServerApi4* transport = link_.ServerApiForOneCall()) {
      CComBSTR request(newVal == VARIANT_TRUE ? u"Keep" : u"");
      CComBSTR response;
      if (!request || FAILED(transport->PingToServer(request, &response))) result = E_FAIL;
    }
    keepConnection_ = newVal;
    return result;
  });
}
