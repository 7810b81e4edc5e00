/*
 * Supplies what the site-administration class adds to the shared transport code: server calls go
 * out with its own error interface id, caller settings pass through the common helpers, and
 * notifications reach the sink as IDomApiProgressNotify calls.
 */
#include "api/jweb_dom_api.h"

#include "api/caller_settings.h"
#include "api/progress_invokers.h"
#include "api/server_row_call.h"
#include "ferrant_api_forward.inl"

// Matches the header's extern template, which keeps other sources from instantiating the members
// themselves.
template class KxForward<IDomApi4, TJWebDomApi, TJWebDomApiBases>;

namespace {

using TDomApiInvokers = TProgressInvokers<IDomApiProgressNotify>;

}  // namespace

HRESULT TJWebDomApi::CallServerRow(const TServerFunctionRow& row, const TServerCall& call) {
  return CallServerRowOn(*this, ErrorInterfaceId(), row, call);
}

HRESULT TJWebDomApi::SetCookie(VARIANT Cookie) {
  return Boundary([&] {
    return ApplyCallerCookie(*this, Cookie, u"[TJWebDomApi.SetCookie] -> ");
  });
}

HRESULT TJWebDomApi::SetOwnerHWND(ULONG Handle) {
  // The unsigned handle is widened through uintptr_t, so a set top bit is not spread into the
  // upper half of a wider pointer.
  SetOwnerWindow(reinterpret_cast<HWND>(static_cast<uintptr_t>(Handle)));
  return S_OK;
}

HRESULT TJWebDomApi::SetExecutionMode(KxAPI_EXECUTION_MODES ExecutionMode) {
  return Boundary([&] {
    // A refused mode raises, so the S_OK below is reached only for 0 to 2.
    ApplyCallerExecutionMode(*this, ModeNumber(ExecutionMode), u"[TJWebDomApi.SetExecutionMode] -> ");
    return S_OK;
  });
}

void TJWebDomApi::InvokeOnProgress(IUnknown* sink, int current, std::u16string_view message, int total) {
  TDomApiInvokers::OnProgress(sink, current, message, total);
}

void TJWebDomApi::InvokeOnDataAvailable(IUnknown* sink, HRESULT code) { TDomApiInvokers::OnDataAvailable(sink, code); }

void TJWebDomApi::InvokeOnServerProgress(IUnknown* sink, int time, std::u16string_view message) {
  TDomApiInvokers::OnServerProgress(sink, time, message);
}

void TJWebDomApi::InvokeOnMessage(IUnknown* sink, std::u16string_view message) { TDomApiInvokers::OnMessage(sink, message); }
