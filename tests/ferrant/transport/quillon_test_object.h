// A concrete transport object for tests (the API classes come later): the project API's event
// interface and paths, invokers that call IKxProgressNotify, and a recording sink of the progress
// and request-reporter notices.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "ferrant_api.h"
#include "kx/com/comptr.h"
#include "kx/com/object.h"
#include "transport/quillon_com_object.h"

namespace kxtest {

class TTestQuillonObject : public TQuillonComObject {
 public:
  BEGIN_COM_MAP(TTestQuillonObject)
    COM_INTERFACE_ENTRY_CHAIN(TQuillonComObject)
  END_COM_MAP()

  const IID& GetCallbackIID() const override { return IID_IKxProgressNotify; }
  std::u16string_view GetLegacyDllPath() const override { return u"/wcomsrv.dll"; }
  std::u16string_view GetServletPath() const override { return u"/servlet/kxservlet"; }
  std::u16string_view ClassName() const override { return u"TTestQuillonObject"; }

  // A new object with one reference. With private stores (the default) the object's cookies stay
  // its own, so that one test's cookies (a proxy's log-off marker) never reach another's.
  static CComPtr<TTestQuillonObject> Make(bool privateStores = true);

 protected:
  void InvokeOnProgress(IUnknown* sink, int current, std::u16string_view message, int total) override;
  void InvokeOnDataAvailable(IUnknown* sink, HRESULT code) override;
  void InvokeOnServerProgress(IUnknown* sink, int time, std::u16string_view message) override;
  void InvokeOnMessage(IUnknown* sink, std::u16string_view message) override;
};

// Records every notice as a line: "progress 1/100 Login", "data 0", "server 5 text", "message m",
// "sending Login", "received Login", "performance <id> <text>". A failing sink answers E_FAIL
// from every notice (after recording it).
class TRecordingSink : public IKxProgressNotify, public IRequestReporter, public CComObjectRootEx<CComMultiThreadModel> {
 public:
  BEGIN_COM_MAP(TRecordingSink)
    COM_INTERFACE_ENTRY(IKxProgressNotify)
    COM_INTERFACE_ENTRY(IRequestReporter)
  END_COM_MAP()

  static CComPtr<TRecordingSink> Make(bool failing = false);

  HRESULT OnProgress(LONG Current, LONG Total, BSTR Message) override;
  HRESULT OnDataAvailable(ULONG ErrorCode) override;
  HRESULT OnServerProgress(LONG Time, BSTR Message) override;
  HRESULT OnMessage(BSTR Message) override;
  HRESULT OnSendingRequestToServer(INT loginSessionId, INT projectSessionId, BSTR requestId, BSTR requestType) override;
  HRESULT OnReceivedResponseFromServer(INT loginSessionId, INT projectSessionId, BSTR requestId,
                                       BSTR requestType) override;
  HRESULT UpdateRequestPerformanceInfo(BSTR requestId, BSTR performanceInfo) override;

  std::vector<std::string> Lines() const;
  // The lines that start with the prefix.
  std::vector<std::string> LinesStarting(const std::string& prefix) const;
  void Clear();

 private:
  HRESULT Record(std::string line);

  bool failing_ = false;
  mutable std::mutex lock_;
  std::vector<std::string> lines_;
};

// Advises the sink on the object's event point; returns the cookie.
DWORD Advise(TQuillonComObject* object, IUnknown* sink);

}  // namespace kxtest
