// The host's performance monitor: one process-wide object (kept in the runtime's process-helper
// slot) that every new connection picks up. The connection tells it the server name, registers
// itself on opening a transport and unregisters itself on release and on its own end, and hands
// it the server's client configuration and time. The transport's client performance data.
#include "connection/kx_connection.h"

#include "connection/server_link_calls.h"
#include "kx/com/comvariant.h"
#include "runtime/com/method_boundary.h"
#include "runtime/helpers/process_helper.h"
#include "runtime/ids/date_values.h"
#include "runtime/records/cfrec.h"

HRESULT CKxConnection::SetPerformanceMonitor(IUnknown* Monitor) {
  if (!Monitor) return E_POINTER;
  return KxMethod(this, "SetPerformanceMonitor", KxIidOf<_IPerformanceMonitorHelper>(), [&]() -> HRESULT {
    CComPtr<IKxPerformanceMonitor> monitor;
    const HRESULT hr =
        Monitor->QueryInterface(KxIidOf<IKxPerformanceMonitor>(), reinterpret_cast<void**>(&monitor));
    if (FAILED(hr)) return hr;
    // The slot holds the monitor interface itself, so every reader may query it alike.
    Global::SetProcessHelper(monitor);
    ObjectLock lock(this);
    monitor_ = monitor;
    return S_OK;
  });
}

HRESULT CKxConnection::UpdateClientPerformanceData(BSTR Data, BSTR* Response) {
  return KxMethod(this, "UpdateClientPerformanceData", [&]() -> HRESULT {
    IKxServerApi4* transport = link_.ServerApiForOneCall();
    if (!transport) return E_POINTER;
    CComBSTR copy(Data);
    KxRaising<IKxServerApi4>(transport).UpdateClientPerformanceData(copy, Response);
    return S_OK;
  });
}

void CKxConnection::MonitorServerName(BSTR serverName) {
  if (monitor_) monitor_->SetServerName(serverName);
}

// The connection goes to the monitor as VT_DISPATCH for identification only: the monitor keeps no
// counted reference to it.
void CKxConnection::MonitorRegister(bool registering) {
  if (!monitor_) return;
  VARIANT connection;
  connection.vt = VT_DISPATCH;
  connection.pdispVal = static_cast<IDispatchImpl<IKxConnection12>*>(this);
  if (registering)
    monitor_->RegisterConnection(connection);
  else
    monitor_->UnregisterConnection(connection);
}

void CKxConnection::ApplyMonitorConfiguration(const CFRec& record) {
  const WCHAR* configuration = record.GetValue(u"PERFORMANCE_MONITOR_CLIENT_CONFIGURATION");
  if (!monitor_ || !configuration || !configuration[0]) return;
  CComBSTR text(configuration);
  monitor_->ApplyClientConfiguration(text);
}

void CKxConnection::MonitorServerTime(const CFRec& record) {
  if (monitor_) monitor_->SetServerTime(TextToDate(record.GetValue(u"ServerCurrentTime")));
}
