// TJWebRemApiLink: the project API (coclass JWebRemApiLink), IKxServerApi to IKxServerApi4 over
// the transport object. The members that send their own name as the server function come from
// the generated KxServerCalls and reach the one CallServerRow; the members with local logic
// route to the base's session operations or change the object's connection settings.
//
// IKxServerApi4, IKxServerApi3 and IKxServerApi2 are answered through one method table and
// IKxServerApi through a second one with the same members in the same order.
#pragma once

#include "ferrant_api_server_calls.h"
#include "kx/com/class_factory.h"
#include "kx/com/error_info.h"
#include "transport/quillon_com_object.h"

class TJWebRemApiLink : public TQuillonComObject,
                        public KxServerCalls<IKxServerApi4, IKxServerApi4>,
                        public KxServerCalls<IKxServerApi, IKxServerApi>,
                        public KxSupportErrorInfoFor<IKxServerApi, IKxServerApi2, IKxServerApi3, IKxServerApi4>,
                        public CComCoClass<TJWebRemApiLink, &CLSID_JWebRemApiLink> {
 public:
  using TLegacyTable = KxServerCalls<IKxServerApi, IKxServerApi>;

  DECLARE_KX_REGISTRY(u"Project server API", u"FERRANT.JWebRemApiLink", nullptr, u"Apartment", false)

  BEGIN_COM_MAP(TJWebRemApiLink)
    COM_INTERFACE_ENTRY(IKxServerApi4)
    COM_INTERFACE_ENTRY(IKxServerApi3)
    COM_INTERFACE_ENTRY(IKxServerApi2)
    COM_INTERFACE_ENTRY2(IKxServerApi, TLegacyTable)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY_CHAIN(TQuillonComObject)
  END_COM_MAP()

  // --- The transport object's slots ---------------------------------------------------------
  const IID& GetCallbackIID() const override { return IID_IKxProgressNotify; }
  std::u16string_view GetLegacyDllPath() const override { return u"/wcomsrv.dll"; }
  std::u16string_view GetServletPath() const override { return u"/servlet/kxservlet"; }
  std::u16string_view ClassName() const override { return u"TJWebRemApiLink"; }

  // --- Every generated member ---------------------------------------------------------------
  HRESULT CallServerRow(const TServerFunctionRow& row, const TServerCall& call) override;

  // --- IKxServerApi members answered by the base ---------------------------------------------
  HRESULT KxapiRelease() override { return TQuillonComObject::KxapiRelease(); }
  HRESULT KxapiInit(BSTR param) override { return TQuillonComObject::KxapiInit(param); }
  HRESULT KxapiInitEx(BSTR param, BSTR* Response) override { return TQuillonComObject::KxapiInitEx(param, Response); }
  HRESULT PingToServer(BSTR Request, BSTR* Response) override {
    return TQuillonComObject::PingToServer(Request, Response);
  }
  HRESULT Login(BSTR Request, BSTR* Response) override { return TQuillonComObject::Login(Request, Response); }
  HRESULT Logout() override { return TQuillonComObject::Logout(); }
  HRESULT CancelRequest() override { return TQuillonComObject::CancelRequest(); }
  HRESULT GenericFRecCall(BSTR FunctionName, BSTR Request, BSTR* Response) override {
    return TQuillonComObject::GenericFRecCall(FunctionName, Request, Response);
  }
  HRESULT GenericStreamDownloadCall(BSTR FunctionName, BSTR Request, BSTR Filename, BSTR* Response) override {
    return TQuillonComObject::GenericStreamDownloadCall(FunctionName, Request, Filename, Response);
  }
  HRESULT GenericStreamUploadCall(BSTR FunctionName, BSTR Request, BSTR Filename, BSTR* Response) override {
    return TQuillonComObject::GenericStreamUploadCall(FunctionName, Request, Filename, Response);
  }
  HRESULT GenericStreamDownloadCallWithAlternativeTimeout(BSTR FunctionName, BSTR Request, BSTR Filename,
                                                          BSTR AlternativeTimeoutName, BSTR* Response) override {
    return TQuillonComObject::GenericStreamDownloadCallWithAlternativeTimeout(FunctionName, Request, Filename,
                                                                              AlternativeTimeoutName, Response);
  }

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
