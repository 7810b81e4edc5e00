// TJWebDomApi: the site-administration API (coclass JWebDomApi), the dual interfaces IDomApi to
// IDomApi4 over the transport object, callable through their method table and late-bound by name
// or by their fixed dispatch ids. As in the project API, the members that send their own name are
// generated and reach the one CallServerRow, the generated KxForward serves the members the
// transport object answers, and the rest are written here.
#pragma once

#include "ferrant_api_forward.h"
#include "ferrant_api_server_calls.h"
#include "kx/com/class_factory.h"
#include "kx/com/coclass.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "transport/quillon_com_object.h"

// The transport object and the method table, under the forwarding template, whose members hide
// the transport object's same-named operations.
using TJWebDomApiBases = KxBases<TQuillonComObject, KxServerCalls<IDomApi4, IDispatchImpl<IDomApi4>>>;

class TJWebDomApi : public KxForward<IDomApi4, TJWebDomApi, TJWebDomApiBases>,
                    public KxSupportErrorInfoOf<TJWebDomApi>,
                    public CComCoClass<TJWebDomApi, &CLSID_JWebDomApi> {
 public:
  KX_COCLASS_ON(TJWebDomApi, JWebDomApi, TQuillonComObject)

  // --- The transport object's slots ---------------------------------------------------------
  const IID& GetCallbackIID() const override { return IID_IDomApiProgressNotify; }
  std::u16string_view GetLegacyDllPath() const override { return u"/wdomsrv.dll"; }
  std::u16string_view GetServletPath() const override { return u"/servlet/kxsiteadminservlet"; }
  std::u16string_view ClassName() const override { return u"TJWebDomApi"; }

  HRESULT CallServerRow(const TServerFunctionRow& row, const TServerCall& call) override;
  // The part the forwarded members call.
  TQuillonComObject& KxImpl() { return *this; }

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

// Instantiated once, in jweb_dom_api.cpp.
extern template class KxForward<IDomApi4, TJWebDomApi, TJWebDomApiBases>;
