/*
 * Stores connection settings and hands them out as copies. The setters of texts and variants make
 * every copy that can fail in local variables, then take the object lock, move the copies into the
 * fields and set the mark, so a failure leaves the old state whole. Getters of marked values test
 * the mark under the lock and copy while still holding it. Setters that change an identity also
 * replace the cookie with an empty text, so a cookie has to be set after them. CloneTo copies
 * fields and marks directly instead of going through the setters.
 */
#include "connection/connection_settings.h"

#include <utility>

#include "kx/bstr.h"
#include "kx/com/comptr.h"
#include "kx/variant.h"
#include "runtime/com/method_boundary.h"

namespace {

// A byte-for-byte copy of a text: its embedded zeros and an odd byte length too. Null copies as
// null; E_OUTOFMEMORY leaves `copy` empty.
HRESULT CopyText(BSTR text, CComBSTR& copy) {
  copy.Empty();
  if (!text) return S_OK;
  // Counting bytes keeps a 5-byte text at 5 bytes; a copy by characters would cut it to 4.
  BSTR made = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(text), SysStringByteLen(text));
  if (!made) return E_OUTOFMEMORY;
  copy.Attach(made);
  return S_OK;
}

// The same into an out-parameter (null for a null text).
HRESULT CopyTextOut(const CComBSTR& text, BSTR* out) {
  // The copy is made in a local, so on failure the caller's pointer is not written.
  CComBSTR copy;
  const HRESULT hr = CopyText(text, copy);
  if (FAILED(hr)) return hr;
  *out = copy.Detach();
  return S_OK;
}

// The empty text that a cleared cookie holds.
HRESULT EmptyText(CComBSTR& text) {
  // Even a zero length yields a non-null BSTR, so null here means only that memory ran out.
  text.Attach(SysAllocStringLen(u"", 0));
  return text ? S_OK : E_OUTOFMEMORY;
}

// VariantCopy duplicates strings and arrays but only adds a reference to an interface pointer, so
// an object passed in is shared with the caller and with clones.
HRESULT CopyValue(const VARIANT& value, CComVariant& copy) {
  copy.Clear();
  return VariantCopy(&copy, &value);
}

HRESULT CopyValueOut(const CComVariant& value, VARIANT* out) {
  // The output may be uninitialised, and VariantCopy would first free whatever it seemed to hold.
  // A value the caller left in it is therefore overwritten, not released.
  VariantInit(out);
  return VariantCopy(out, &value);
}

}  // namespace

// Takes over the text and leaves the caller's variable null. GetCookie goes by the mark, so it
// answers S_FALSE although a text is stored.
void CConnectionSettings::ClearCookieLocked(CComBSTR& emptyText) {
  marks_[kCookie] = 0;
  cookie_.Attach(emptyText.Detach());
}

HRESULT CConnectionSettings::SetProxy(BSTR Url, LONG Port) {
  return KxMethod(this, "SetProxy", [&]() -> HRESULT {
    CComBSTR url;
    const HRESULT hr = CopyText(Url, url);
    if (FAILED(hr)) return hr;
    // Address, port and mark change under one lock hold, so GetProxy cannot pair a new address
    // with an old port.
    ObjectLock lock(this);
    proxyAddress_.Attach(url.Detach());
    proxyPort_ = Port;
    marks_[kProxy] = 1;
    return S_OK;
  });
}

HRESULT CConnectionSettings::GetProxy(BSTR* pUrl, LONG* pPort) {
  return KxMethod(this, "GetProxy", [&]() -> HRESULT {
    if (!pUrl || !pPort) return E_POINTER;
    ObjectLock lock(this);
    if (!marks_[kProxy]) return S_FALSE;
    // The text comes first because only it can fail; the port is written after that, so a failure
    // leaves both outputs untouched.
    const HRESULT hr = CopyTextOut(proxyAddress_, pUrl);
    if (FAILED(hr)) return hr;
    *pPort = proxyPort_;
    return S_OK;
  });
}

// Serves both credential setters, which pass in the fields and the mark to fill. The references
// are bound without the lock, but the fields are touched only once it is held.
HRESULT CConnectionSettings::SetCredentials(BSTR login, BSTR password, CComBSTR& storedLogin,
                                            CComBSTR& storedPassword, Mark mark) {
  CComBSTR loginCopy;
  CComBSTR passwordCopy;
  CComBSTR empty;
  HRESULT hr = CopyText(login, loginCopy);
  if (SUCCEEDED(hr)) hr = CopyText(password, passwordCopy);
  // The last step that can fail; from the lock onwards there are only moves and assignments.
  if (SUCCEEDED(hr)) hr = EmptyText(empty);
  if (FAILED(hr)) return hr;
  ObjectLock lock(this);
  storedLogin.Attach(loginCopy.Detach());
  storedPassword.Attach(passwordCopy.Detach());
  marks_[mark] = 1;
  ClearCookieLocked(empty);
  return S_OK;
}

HRESULT CConnectionSettings::SetProxyCredentials(BSTR Login, BSTR Pass) {
  return KxMethod(this, "SetProxyCredentials", [&]() -> HRESULT {
    return SetCredentials(Login, Pass, proxyLogin_, proxyPassword_, kProxyCredentials);
  });
}

HRESULT CConnectionSettings::SetWebServerCredentials(BSTR Login, BSTR Pass) {
  return KxMethod(this, "SetWebServerCredentials", [&]() -> HRESULT {
    return SetCredentials(Login, Pass, webServerLogin_, webServerPassword_, kWebServerCredentials);
  });
}

HRESULT CConnectionSettings::SetCookie(BSTR Cookie) {
  return KxMethod(this, "SetCookie", [&]() -> HRESULT {
    CComBSTR cookie;
    const HRESULT hr = CopyText(Cookie, cookie);
    if (FAILED(hr)) return hr;
    ObjectLock lock(this);
    cookie_.Attach(cookie.Detach());
    // A null text counts as set too: GetCookie then answers S_OK with a null text, not S_FALSE.
    marks_[kCookie] = 1;
    return S_OK;
  });
}

HRESULT CConnectionSettings::put_ClientCert(VARIANT Cert) {
  return KxMethod(this, "put_ClientCert", [&]() -> HRESULT {
    CComVariant certificate;
    CComBSTR empty;
    HRESULT hr = CopyValue(Cert, certificate);
    if (SUCCEEDED(hr)) hr = EmptyText(empty);
    if (FAILED(hr)) return hr;
    ObjectLock lock(this);
    // Swapping the plain VARIANT structures cannot fail, unlike a copying assignment. The old
    // value ends up in the local, which is destroyed after the lock is released, so releasing an
    // old object does not run its code under the lock.
    std::swap(static_cast<VARIANT&>(clientCertificate_), static_cast<VARIANT&>(certificate));
    marks_[kClientCertificate] = 1;
    ClearCookieLocked(empty);
    return S_OK;
  });
}

HRESULT CConnectionSettings::get_ClientCert(VARIANT* pCert) {
  return KxMethod(this, "get_ClientCert", [&]() -> HRESULT {
    if (!pCert) return E_POINTER;
    ObjectLock lock(this);
    if (!marks_[kClientCertificate]) return S_FALSE;
    return CopyValueOut(clientCertificate_, pCert);
  });
}

// A mode outside its enumeration is refused here: kept, it would fail the next InitConnectionEx,
// when the transport refuses it.
HRESULT CConnectionSettings::put_ExecutionMode(KxAPI_EXECUTION_MODES Mode) {
  return KxMethod(this, "put_ExecutionMode", [&]() -> HRESULT {
    // Compared as a number because a caller can pass any integer through the enumeration type.
    // Both end values are accepted, and a refused mode changes neither the stored mode nor its
    // mark.
    const int mode = static_cast<int>(Mode);
    if (mode < EXECUTION_MODE_NOT_SPECIFIED || mode > EXECUTION_MODE_NON_INTERACTIVE)
      return KxMethodError(E_INVALIDARG, u"The execution mode is not known.");
    ObjectLock lock(this);
    executionMode_ = Mode;
    marks_[kExecutionMode] = 1;
    return S_OK;
  });
}

HRESULT CConnectionSettings::get_ExecutionMode(KxAPI_EXECUTION_MODES* pMode) {
  return KxMethod(this, "get_ExecutionMode", [&]() -> HRESULT {
    if (!pMode) return E_POINTER;
    ObjectLock lock(this);
    // Setting EXECUTION_MODE_NOT_SPECIFIED explicitly still sets the mark, so the answer is then
    // S_OK with that mode rather than S_FALSE.
    if (!marks_[kExecutionMode]) return S_FALSE;
    *pMode = executionMode_;
    return S_OK;
  });
}

HRESULT CConnectionSettings::put_BasicAuthHeaderMode(KxAPI_BASIC_AUTH_HEADER_MODES Mode) {
  return KxMethod(this, "put_BasicAuthHeaderMode", [&]() -> HRESULT {
    const int mode = static_cast<int>(Mode);
    if (mode < HEADER_MODE_DO_NOT_ADD || mode > HEADER_MODE_ALWAYS)
      return KxMethodError(E_INVALIDARG, u"The basic authentication header mode is not known.");
    ObjectLock lock(this);
    basicAuthHeaderMode_ = Mode;
    // The mark tells an explicit HEADER_MODE_DO_NOT_ADD from the same value as the untouched
    // default.
    marks_[kBasicAuthMode] = 1;
    return S_OK;
  });
}

HRESULT CConnectionSettings::get_BasicAuthHeaderMode(KxAPI_BASIC_AUTH_HEADER_MODES* pMode) {
  return KxMethod(this, "get_BasicAuthHeaderMode", [&]() -> HRESULT {
    if (!pMode) return E_POINTER;
    ObjectLock lock(this);
    if (!marks_[kBasicAuthMode]) return S_FALSE;
    *pMode = basicAuthHeaderMode_;
    return S_OK;
  });
}

HRESULT CConnectionSettings::SetCurrentCertificateKeys(VARIANT certSN, VARIANT certIss) {
  return KxMethod(this, "SetCurrentCertificateKeys", [&]() -> HRESULT {
    CComVariant serial;
    CComVariant issuer;
    CComBSTR empty;
    HRESULT hr = CopyValue(certSN, serial);
    if (SUCCEEDED(hr)) hr = CopyValue(certIss, issuer);
    if (SUCCEEDED(hr)) hr = EmptyText(empty);
    if (FAILED(hr)) return hr;
    ObjectLock lock(this);
    // Both keys are swapped under one lock hold, so a reader gets a matching serial and issuer.
    std::swap(static_cast<VARIANT&>(certificateSerialKey_), static_cast<VARIANT&>(serial));
    std::swap(static_cast<VARIANT&>(certificateIssuerKey_), static_cast<VARIANT&>(issuer));
    marks_[kCertificateKeys] = 1;
    ClearCookieLocked(empty);
    return S_OK;
  });
}

HRESULT CConnectionSettings::GetCurrentCertificateKeys(VARIANT* pCertSN, VARIANT* pCertIss) {
  return KxMethod(this, "GetCurrentCertificateKeys", [&]() -> HRESULT {
    if (!pCertSN || !pCertIss) return E_POINTER;
    ObjectLock lock(this);
    if (!marks_[kCertificateKeys]) return S_FALSE;
    HRESULT hr = CopyValueOut(certificateSerialKey_, pCertSN);
    if (FAILED(hr)) return hr;
    hr = CopyValueOut(certificateIssuerKey_, pCertIss);
    // A caller does not free outputs of a failed call, so the serial already copied out is cleared
    // here.
    if (FAILED(hr)) VariantClear(pCertSN);
    return hr;
  });
}

HRESULT CConnectionSettings::put_UseInstanceCache(VARIANT_BOOL Use) {
  return KxMethod(this, "put_UseInstanceCache", [&]() -> HRESULT {
    ObjectLock lock(this);
    // This flag has no mark: its getter answers S_OK from the start, with VARIANT_FALSE until a
    // value is set.
    useInstanceCache_ = Use;
    return S_OK;
  });
}

HRESULT CConnectionSettings::get_UseInstanceCache(VARIANT_BOOL* pUse) {
  return KxMethod(this, "get_UseInstanceCache", [&]() -> HRESULT {
    if (!pUse) return E_POINTER;
    ObjectLock lock(this);
    *pUse = useInstanceCache_;
    return S_OK;
  });
}

HRESULT CConnectionSettings::CopyInto(CConnectionSettings& clone) {
  ObjectLock lock(this);
  HRESULT hr = S_OK;
  // A new text field must be added to this list, and a new variant field to the one below, or
  // clones will silently lack it.
  static constexpr CComBSTR CConnectionSettings::* kTexts[] = {
      &CConnectionSettings::proxyAddress_,  &CConnectionSettings::proxyLogin_,
      &CConnectionSettings::proxyPassword_, &CConnectionSettings::webServerLogin_,
      &CConnectionSettings::webServerPassword_, &CConnectionSettings::cookie_};
  for (CComBSTR CConnectionSettings::* text : kTexts) {
    if (FAILED(hr = CopyText(this->*text, clone.*text))) return hr;
  }
  static constexpr CComVariant CConnectionSettings::* kValues[] = {&CConnectionSettings::clientCertificate_,
                                                                    &CConnectionSettings::certificateSerialKey_,
                                                                    &CConnectionSettings::certificateIssuerKey_};
  for (CComVariant CConnectionSettings::* value : kValues) {
    if (FAILED(hr = CopyValue(this->*value, clone.*value))) return hr;
  }
  clone.useInstanceCache_ = useInstanceCache_;
  clone.proxyPort_ = proxyPort_;
  clone.executionMode_ = executionMode_;
  clone.basicAuthHeaderMode_ = basicAuthHeaderMode_;
  // Copied last, so a clone whose copying failed has no marks set. The cookie's mark is carried
  // over as it stands, so a cleared cookie stays cleared in the clone.
  for (int mark = 0; mark < kMarkCount; ++mark) clone.marks_[mark] = marks_[mark];
  return S_OK;
}

HRESULT CConnectionSettings::CloneTo(IConnectionSettings** pResObj) {
  return KxMethod(this, "CloneTo", [&]() -> HRESULT {
    if (!pResObj) return E_POINTER;
    *pResObj = nullptr;
    // Owns the new object until Detach passes its reference on; if copying fails it is released
    // and the caller keeps null.
    CComPtr<CConnectionSettings> clone;
    HRESULT hr = KxCreate<CConnectionSettings>(&clone);
    if (FAILED(hr)) return hr;
    // The clone is not shared yet: only the source needs its lock.
    hr = CopyInto(*clone);
    if (FAILED(hr)) return hr;
    *pResObj = static_cast<IConnectionSettings*>(clone.Detach());
    return S_OK;
  });
}

HRESULT CConnectionSettings::GetCredentials(BSTR* login, BSTR* password, const CComBSTR& storedLogin,
                                            const CComBSTR& storedPassword, Mark mark) {
  ObjectLock lock(this);
  // Tested before the pointers, so a call with null pointers answers S_FALSE while the pair is
  // unset and E_POINTER once it is set.
  if (!marks_[mark]) return S_FALSE;
  if (!login || !password) return E_POINTER;
  HRESULT hr = CopyTextOut(storedLogin, login);
  if (FAILED(hr)) return hr;
  hr = CopyTextOut(storedPassword, password);
  if (FAILED(hr)) {
    // Both texts or neither: the login already handed out is freed when the password cannot be
    // copied.
    SysFreeString(*login);
    *login = nullptr;
  }
  return hr;
}

HRESULT CConnectionSettings::GetWebServerCredentials(BSTR* pLogin, BSTR* pPass) {
  return KxMethod(this, "GetWebServerCredentials", IID_IConnectionSettingsInternal, [&]() -> HRESULT {
    return GetCredentials(pLogin, pPass, webServerLogin_, webServerPassword_, kWebServerCredentials);
  });
}

HRESULT CConnectionSettings::GetProxyCredentials(BSTR* pLogin, BSTR* pPass) {
  return KxMethod(this, "GetProxyCredentials", IID_IConnectionSettingsInternal, [&]() -> HRESULT {
    return GetCredentials(pLogin, pPass, proxyLogin_, proxyPassword_, kProxyCredentials);
  });
}

HRESULT CConnectionSettings::GetCookie(BSTR* pCookie) {
  return KxMethod(this, "GetCookie", IID_IConnectionSettingsInternal, [&]() -> HRESULT {
    ObjectLock lock(this);
    if (!marks_[kCookie]) return S_FALSE;
    if (!pCookie) return E_POINTER;
    return CopyTextOut(cookie_, pCookie);
  });
}
