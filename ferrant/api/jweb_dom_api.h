// TJWebDomApi: the site-administration API (coclass JWebDomApi), the dual interfaces IDomApi to
// IDomApi4 over the transport object, callable through their method table and late-bound by name
// or by their fixed dispatch ids. As in the project API, the members that send their own name are
// generated and reach the one CallServerRow; the others route to the base.
#pragma once

#include "ferrant_api_server_calls.h"
#include "kx/com/class_factory.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "transport/quillon_com_object.h"

class TJWebDomApi : public TQuillonComObject,
                    public KxServerCalls<IDomApi4, IDispatchImpl<IDomApi4>>,
                    public KxSupportErrorInfoFor<IDomApi, IDomApi2, IDomApi3, IDomApi4>,
                    public CComCoClass<TJWebDomApi, &CLSID_JWebDomApi> {
 public:
  DECLARE_KX_REGISTRY(u"Site administration API", u"FERRANT.JWebDomApi", nullptr, u"Apartment", false)

  BEGIN_COM_MAP(TJWebDomApi)
    COM_INTERFACE_ENTRY(IDomApi4)
    COM_INTERFACE_ENTRY(IDomApi3)
    COM_INTERFACE_ENTRY(IDomApi2)
    COM_INTERFACE_ENTRY(IDomApi)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY_CHAIN(TQuillonComObject)
  END_COM_MAP()

  // --- The transport object's slots ---------------------------------------------------------
  const IID& GetCallbackIID() const override { return IID_IDomApiProgressNotify; }
  std::u16string_view GetLegacyDllPath() const override { return u"/wdomsrv.dll"; }
  std::u16string_view GetServletPath() const override { return u"/servlet/kxsiteadminservlet"; }
  std::u16string_view ClassName() const override { return u"TJWebDomApi"; }

  HRESULT CallServerRow(const TServerFunctionRow& row, const TServerCall& call) override;

  // --- Members answered by the base ---------------------------------------------------------
  HRESULT KxapiInit(BSTR param) override { return TQuillonComObject::KxapiInit(param); }
  HRESULT KxapiRelease() override { return TQuillonComObject::KxapiRelease(); }
  HRESULT PingToServer(BSTR Request, BSTR* Response) override {
    return TQuillonComObject::PingToServer(Request, Response);
  }
  HRESULT Login(BSTR Request, BSTR* Response) override { return TQuillonComObject::Login(Request, Response); }
  HRESULT Logout() override { return TQuillonComObject::Logout(); }
  HRESULT GenericFRecCall(BSTR FunctionName, BSTR Request, BSTR* Response) override {
    return TQuillonComObject::GenericFRecCall(FunctionName, Request, Response);
  }
  HRESULT GenericStreamDownloadCall(BSTR FunctionName, BSTR Request, BSTR Filename, BSTR* Response) override {
    return TQuillonComObject::GenericStreamDownloadCall(FunctionName, Request, Filename, Response);
  }
  HRESULT GenericStreamUploadCall(BSTR FunctionName, BSTR Request, BSTR Filename, BSTR* Response) override {
    return TQuillonComObject::GenericStreamUploadCall(FunctionName, Request, Filename, Response);
  }
  HRESULT KxapiInitEx(BSTR param, BSTR* Response) override { return TQuillonComObject::KxapiInitEx(param, Response); }
  HRESULT GenericStreamDownloadCallWithAlternativeTimeout(BSTR FunctionName, BSTR Request, BSTR Filename,
                                                          BSTR AlternativeTimeoutName, BSTR* Response) override {
    return TQuillonComObject::GenericStreamDownloadCallWithAlternativeTimeout(FunctionName, Request, Filename,
                                                                              AlternativeTimeoutName, Response);
  }

  // --- Members of this class ----------------------------------------------------------------
  // The site login: works without the handshake; Response receives the login session id as text.
  HRESULT DSApi_Connect(BSTR Request, BSTR* Response) override;
  HRESULT SetCookie(VARIANT Cookie) override;
  // The parent window of the certificate selection dialog of later requests.
  HRESULT SetOwnerHWND(ULONG Handle) override;
  HRESULT SetExecutionMode(KxAPI_EXECUTION_MODES ExecutionMode) override;

 protected:
  IID ErrorInterfaceId() const override { return IID_IDomApi4; }

  void InvokeOnProgress(IUnknown* sink, int current, std::u16string_view message, int total) override;
  void InvokeOnDataAvailable(IUnknown* sink, HRESULT code) override;
  void InvokeOnServerProgress(IUnknown* sink, int time, std::u16string_view message) override;
  void InvokeOnMessage(IUnknown* sink, std::u16string_view message) override;
};
