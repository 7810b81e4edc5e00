// TJWebRemApiLink: the project API (coclass JWebRemApiLink), IKxServerApi to IKxServerApi4 over
// the transport object. The members that send their own name as the server function come from
// the generated KxServerCalls and reach the one CallServerRow; the members the transport object
// answers (login, logout, the generic calls, ...) come from the generated KxForward, which calls
// the same-named operations of the base; the members with local logic, written here, change the
// object's connection settings.
//
// IKxServerApi4, IKxServerApi3 and IKxServerApi2 are answered through one method table and
// IKxServerApi through a second one with the same members in the same order.
#pragma once

#include "ferrant_api_forward.h"
#include "ferrant_api_server_calls.h"
#include "kx/com/class_factory.h"
#include "kx/com/coclass.h"
#include "kx/com/error_info.h"
#include "transport/quillon_com_object.h"

// The transport object and the two method tables, under the forwarding template: its members
// override the members of both tables and hide the transport object's same-named operations.
using TJWebRemApiLinkBases = KxBases<TQuillonComObject, KxServerCalls<IKxServerApi4, IKxServerApi4>,
                                     KxServerCalls<IKxServerApi, IKxServerApi>>;

class TJWebRemApiLink : public KxForward<IKxServerApi4, TJWebRemApiLink, TJWebRemApiLinkBases>,
                        public KxSupportErrorInfoOf<TJWebRemApiLink>,
                        public CComCoClass<TJWebRemApiLink, &CLSID_JWebRemApiLink> {
 public:
  using TLegacyTable = KxServerCalls<IKxServerApi, IKxServerApi>;

  KX_COCLASS_ON(TJWebRemApiLink, JWebRemApiLink, TQuillonComObject)
  // IKxServerApi through the legacy table, a part the coclass cannot name.
  typedef KxMapEntries<KxMapVia<IKxServerApi, TLegacyTable>> KxHandEntries;

  // --- The transport object's slots ---------------------------------------------------------
  const IID& GetCallbackIID() const override { return IID_IKxProgressNotify; }
  std::u16string_view GetLegacyDllPath() const override { return u"/wcomsrv.dll"; }
  std::u16string_view GetServletPath() const override { return u"/servlet/kxservlet"; }
  std::u16string_view ClassName() const override { return u"TJWebRemApiLink"; }

  // --- Every generated member ---------------------------------------------------------------
  HRESULT CallServerRow(const TServerFunctionRow& row, const TServerCall& call) override;
  // The part the forwarded members call.
  TQuillonComObject& KxImpl() { return *this; }

  // --- IKxServerApi members of this class ---------------------------------------------------
  // Only the login request goes to the secure port while forceSSL is set. A port outside 1 to
  // 65535 is refused when forceSSL is set.
  HRESULT SetLoginMode(VARIANT_BOOL forceSSL, INT port) override;
  // A new object with this one's settings and session, validated when this one is, with no ping
  // thread; *pQuillon receives its IKxServerApi4.
  HRESULT Clone(IKxServerApi** pQuillon) override;

  // --- IKxServerApi2 ------------------------------------------------------------------------
  HRESULT SetServerCredentials(BSTR UserName, BSTR Password) override;
  HRESULT SetProxyCredentials(BSTR URL, INT port, BSTR UserName, BSTR Password) override;

  // --- IKxServerApi3 ------------------------------------------------------------------------
  // A certificate handle that GetClientCert gave out, or certificate bytes (see
  // transport/client_cert_handles.h); VT_EMPTY or 0 applies none.
  HRESULT ApplyClientCert(VARIANT CertContext) override;
  HRESULT ApplyCookie(VARIANT Cookie) override;
  HRESULT SetExecutionMode(KxAPI_EXECUTION_MODES ExecutionMode) override;

  // --- IKxServerApi4 ------------------------------------------------------------------------
  HRESULT UseInstanceCache() override;
  HRESULT SetProxyCredentialsEx(BSTR UserName, BSTR Password) override;
  HRESULT SetProxy(BSTR URL, INT port) override;
  // The certificate in use as a VT_I4 handle (0 when none).
  HRESULT GetClientCert(VARIANT* CertContext) override;
  HRESULT SetClientCertKeys(VARIANT CertIDKey, VARIANT CertIssuerKey) override;
  HRESULT GetClientCertKeys(VARIANT* CertIDKey, VARIANT* CertIssuerKey) override;
  // 0 never, 1 on the first request only, 2 always; another value is refused.
  HRESULT SetBasicAuthHeaderModeKey(INT BasicAuthHeaderModeKey) override;
  HRESULT GetBasicAuthHeaderModeKey(INT* BasicAuthHeaderModeKey) override;

 protected:
  IID ErrorInterfaceId() const override { return IID_IKxServerApi4; }

  void InvokeOnProgress(IUnknown* sink, int current, std::u16string_view message, int total) override;
  void InvokeOnDataAvailable(IUnknown* sink, HRESULT code) override;
  void InvokeOnServerProgress(IUnknown* sink, int time, std::u16string_view message) override;
  void InvokeOnMessage(IUnknown* sink, std::u16string_view message) override;
};

// Instantiated once, in jweb_rem_api_link.cpp.
extern template class KxForward<IKxServerApi4, TJWebRemApiLink, TJWebRemApiLinkBases>;
