// CConnectionSettings: the creatable (and aggregatable) value object that says how a connection's
// transport reaches the server: proxy and its credentials, web-server credentials, a session
// cookie, a client certificate or the keys that select one, the execution mode, the mode of the
// basic-authentication header and the instance-cache flag. Every value but the flag has a set
// mark; only marked values are handed to a transport.
//
// Texts are copied byte for byte on every set and get (embedded zeros survive); a null text stays
// null. Every credential, client-certificate and certificate-key setter clears the cookie (mark
// off, the empty text). A mark once on stays on.
//
// Threads: every member takes the object's lock, since the connection reads the object while its
// client may change it on another thread. CloneTo copies under the source's lock, so a clone is a
// consistent snapshot.
#pragma once

#include "connection_settings_object.h"  // IConnectionSettings, IConnectionSettingsInternal
#include "kx/com/coclass.h"
#include "kx/com/combstr.h"
#include "kx/com/comvariant.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"

class CConnectionSettings : public IDispatchImpl<IConnectionSettingsInternal>,
                            public KxSupportErrorInfoOf<CConnectionSettings>,
                            public CComObjectRootEx<CComMultiThreadModel>,
                            public CComCoClass<CConnectionSettings> {
  KX_COCLASS(CConnectionSettings, ConnectionSettings)

  static constexpr LONG kDefaultProxyPort = 7777;

  // ---- IConnectionSettings ----
  // The setters answer S_OK, or E_OUTOFMEMORY when a copy cannot be made (nothing changes then).
  HRESULT SetProxy(BSTR Url, LONG Port) override;
  // E_POINTER when either pointer is null; S_FALSE, outputs untouched, while no proxy is set.
  HRESULT GetProxy(BSTR* pUrl, LONG* pPort) override;
  HRESULT SetProxyCredentials(BSTR Login, BSTR Pass) override;
  HRESULT SetWebServerCredentials(BSTR Login, BSTR Pass) override;
  HRESULT SetCookie(BSTR Cookie) override;
  HRESULT put_ClientCert(VARIANT Cert) override;
  // The getters of marked values: E_POINTER for a null pointer, S_FALSE (output untouched) while
  // the value is not set, else S_OK.
  HRESULT get_ClientCert(VARIANT* pCert) override;
  // The modes are stored as given, without a range check.
  HRESULT put_ExecutionMode(KxAPI_EXECUTION_MODES Mode) override;
  HRESULT get_ExecutionMode(KxAPI_EXECUTION_MODES* pMode) override;
  HRESULT put_BasicAuthHeaderMode(KxAPI_BASIC_AUTH_HEADER_MODES Mode) override;
  HRESULT get_BasicAuthHeaderMode(KxAPI_BASIC_AUTH_HEADER_MODES* pMode) override;
  HRESULT SetCurrentCertificateKeys(VARIANT certSN, VARIANT certIss) override;
  HRESULT GetCurrentCertificateKeys(VARIANT* pCertSN, VARIANT* pCertIss) override;
  HRESULT put_UseInstanceCache(VARIANT_BOOL Use) override;
  HRESULT get_UseInstanceCache(VARIANT_BOOL* pUse) override;
  // A new object holding copies of every value and mark, with one reference for the caller.
  HRESULT CloneTo(IConnectionSettings** pResObj) override;

  // ---- IConnectionSettingsInternal ----
  // S_FALSE while the value is not set, checked before the pointers (so also for null ones);
  // then E_POINTER for a null pointer; S_OK.
  HRESULT GetWebServerCredentials(BSTR* pLogin, BSTR* pPass) override;
  HRESULT GetProxyCredentials(BSTR* pLogin, BSTR* pPass) override;
  HRESULT GetCookie(BSTR* pCookie) override;

 private:
  // The set marks, in their stored order.
  enum Mark {
    kProxy,
    kProxyCredentials,
    kWebServerCredentials,
    kCookie,
    kClientCertificate,
    kCertificateKeys,
    kExecutionMode,
    kBasicAuthMode,
    kMarkCount
  };

  // Stores a login and password pair with its mark and clears the cookie; E_OUTOFMEMORY leaves
  // everything as it was.
  HRESULT SetCredentials(BSTR login, BSTR password, CComBSTR& storedLogin, CComBSTR& storedPassword, Mark mark);
  // Copies a pair out under the rules of the internal getters.
  HRESULT GetCredentials(BSTR* login, BSTR* password, const CComBSTR& storedLogin, const CComBSTR& storedPassword,
                         Mark mark);
  // With the lock held: cookie mark off, cookie the given empty text (allocated beforehand, so
  // that clearing cannot fail half-way).
  void ClearCookieLocked(CComBSTR& emptyText);
  // Copies every value and mark into `clone`, under this object's lock.
  HRESULT CopyInto(CConnectionSettings& clone);

  VARIANT_BOOL useInstanceCache_ = VARIANT_FALSE;
  CComBSTR proxyAddress_;
  LONG proxyPort_ = kDefaultProxyPort;
  CComBSTR proxyLogin_;
  CComBSTR proxyPassword_;
  CComBSTR webServerLogin_;
  CComBSTR webServerPassword_;
  CComBSTR cookie_;
  CComVariant clientCertificate_;
  CComVariant certificateSerialKey_;
  CComVariant certificateIssuerKey_;
  KxAPI_EXECUTION_MODES executionMode_ = EXECUTION_MODE_NOT_SPECIFIED;
  KxAPI_BASIC_AUTH_HEADER_MODES basicAuthHeaderMode_ = HEADER_MODE_DO_NOT_ADD;
  BYTE marks_[kMarkCount] = {};
};
