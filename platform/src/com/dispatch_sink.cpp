// The client-side dispatch sink (see kx/com/dispatch_sink.h).
#include "kx/com/dispatch_sink.h"

#include "kx/com/object.h"

namespace {

// Wraps a callable as an IDispatch object, so plain code can receive dispatch events. A query for
// IDispatch is answered by the interface map, and a query for the event interface falls through to
// AskEventIid, which hands out the same pointer. Invoke then passes the call to the handler stored
// by Init; the type information methods report that there is none.
class CDispatchSink : public IDispatch, public CComObjectRootEx<CComMultiThreadModel> {
 public:
  BEGIN_COM_MAP(CDispatchSink)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY_FUNC_BLIND(0, AskEventIid)
  END_COM_MAP()

  void Init(REFIID event_iid, KxSinkHandler handler) {
    event_iid_ = event_iid;
    handler_ = std::move(handler);
  }

  HRESULT GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids) override {
    if (ids)
      for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*, UINT*) override {
    if (!handler_) return DISP_E_MEMBERNOTFOUND;
    // An exception must not cross the COM call into the event source, so it becomes a failure code
    // here.
    try {
      return handler_(dispid, params, result);
    } catch (...) {
      return DISP_E_EXCEPTION;
    }
  }

  static HRESULT AskEventIid(void* self, REFIID iid, void** out, DWORD_PTR) {
    CDispatchSink* sink = static_cast<CDispatchSink*>(self);
    // S_FALSE tells the map walk that this entry does not apply. The GUID_NULL test keeps a sink
    // without an event interface from answering a query for GUID_NULL.
    if (sink->event_iid_ == GUID_NULL || iid != sink->event_iid_) return S_FALSE;
    IDispatch* p = sink;
    p->AddRef();
    *out = p;
    return S_OK;
  }

 private:
  IID event_iid_ = GUID_NULL;
  KxSinkHandler handler_;
};

}  // namespace

HRESULT KxCreateDispatchSink(REFIID event_iid, KxSinkHandler handler, IDispatch** out) {
  return KxCreate<CDispatchSink>(out, event_iid, std::move(handler));
}
