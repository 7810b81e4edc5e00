// TJWebRemApiLink: the generated members' call, the event invokers and Clone.
#include "api/jweb_rem_api_link.h"

#include "ferrant_api_forward.inl"

#include "api/progress_invokers.h"
#include "api/server_row_call.h"
#include "kx/com/comptr.h"
#include "kx/com/object.h"
#include "kx/format.h"
#include "support/logger.h"

template class KxForward<IKxServerApi4, TJWebRemApiLink, TJWebRemApiLinkBases>;

namespace {

using TRemApiInvokers = TProgressInvokers<IKxProgressNotify>;

}  // namespace

// Needs no Boundary of its own: CallServerRowOn is noexcept and runs the call inside its own error
// boundary, reporting failures under the interface id passed here.
HRESULT TJWebRemApiLink::CallServerRow(const TServerFunctionRow& row, const TServerCall& call) {
  return CallServerRowOn(*this, ErrorInterfaceId(), row, call);
}

// The out is nulled before any work and written only as the last step. If creation, the interface
// query or the session copy fails, the two smart pointers release the new object and the caller is
// left with null.
HRESULT TJWebRemApiLink::Clone(IKxServerApi** pQuillon) {
  if (!pQuillon) return E_POINTER;
  *pQuillon = nullptr;
  return Boundary([&] {
    CComPtr<TJWebRemApiLink> made;
    HRESULT hr = KxCreate<TJWebRemApiLink>(&made);
    if (FAILED(hr)) return hr;
    CComPtr<IKxServerApi4> clone;
    hr = made->QueryInterface(IID_IKxServerApi4, reinterpret_cast<void**>(&clone));
    if (FAILED(hr)) return hr;
    CopySessionTo(*made);
    // The out is declared as the first interface; it receives the newest one, which derives
    // from it.
    *pQuillon = clone.Detach();
    return S_OK;
  });
}

// The total comes last here but second at the sink, whose OnProgress takes current, total,
// message; the invoker does the reordering.
void TJWebRemApiLink::InvokeOnProgress(IUnknown* sink, int current, std::u16string_view message, int total) {
  TRemApiInvokers::OnProgress(sink, current, message, total);
}

// Unlike the other three, this queries the sink itself first, so that the log shows whether the
// notice was delivered or passed over. The invoker then queries again on the interface already
// found, and raises if the sink's member fails.
void TJWebRemApiLink::InvokeOnDataAvailable(IUnknown* sink, HRESULT code) {
  CComPtr<IKxProgressNotify> notify;
  const bool answers =
      sink && SUCCEEDED(sink->QueryInterface(IID_IKxProgressNotify, reinterpret_cast<void**>(&notify))) && notify;
  if (!answers) {
    if (LogWanted())
      LogDebug(KxFormat(u"[TJWebRemApiLink.InvokeOnDataAvailable] Not supported. Bypass. ErrorCode = %x)",
                        static_cast<unsigned>(code)));
    return;
  }
  if (LogWanted())
    LogDebug(KxFormat(u"[TJWebRemApiLink.InvokeOnDataAvailable] InternalCallbackInterface.OnDataAvailable(%x)",
                      static_cast<unsigned>(code)));
  TRemApiInvokers::OnDataAvailable(notify.get(), code);
}

void TJWebRemApiLink::InvokeOnServerProgress(IUnknown* sink, int time, std::u16string_view message) {
  TRemApiInvokers::OnServerProgress(sink, time, message);
}

void TJWebRemApiLink::InvokeOnMessage(IUnknown* sink, std::u16string_view message) {
  TRemApiInvokers::OnMessage(sink, message);
}
