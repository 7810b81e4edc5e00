// The sink a connection advises on its transport's notice point. The point keeps a counted
// reference to every sink; this forwarder, not the connection, is what it keeps, so the transport
// does not keep the connection alive. The forwarder relays every notice to the connection's own
// sinks while attached, and drops it (answering S_OK) once the connection has cut it off.
//
// Threads: progress notices arrive on the thread of a server call, request notices on the
// transport's worker thread, possibly after the point let go of the forwarder (it takes a
// referenced snapshot of its sinks). Detach waits until the notices being relayed on other
// threads are done, so the connection can go right after it; a notice relayed on the detaching
// thread itself (a sink releasing the connection from inside a notice) is not waited for.
#pragma once

#include <condition_variable>
#include <mutex>

#include "ferrant_api.h"
#include "kx/com/interface_map.h"
#include "kx/com/object.h"

class CConnectionNoticeForwarder : public IKxProgressNotify,
                                   public IRequestReporter,
                                   public CComObjectRootEx<CComMultiThreadModel> {
 public:
  BEGIN_COM_MAP(CConnectionNoticeForwarder)
    COM_INTERFACE_ENTRY(IKxProgressNotify)
    COM_INTERFACE_ENTRY(IRequestReporter)
  END_COM_MAP()

  // A new forwarder attached to the two sinks (not counted: their owner detaches before it
  // goes), with one reference for the caller; null when out of memory.
  static CConnectionNoticeForwarder* Create(IKxProgressNotify* progress, IRequestReporter* reporter);
  // Stops relaying and waits for the relays under way on other threads.
  void Detach();

  HRESULT OnProgress(LONG Current, LONG Total, BSTR Message) override;
  HRESULT OnDataAvailable(ULONG ErrorCode) override;
  HRESULT OnServerProgress(LONG Time, BSTR Message) override;
  HRESULT OnMessage(BSTR Message) override;
  HRESULT OnSendingRequestToServer(INT loginSessionId, INT projectSessionId, BSTR requestId,
                                   BSTR requestType) override;
  HRESULT OnReceivedResponseFromServer(INT loginSessionId, INT projectSessionId, BSTR requestId,
                                       BSTR requestType) override;
  HRESULT UpdateRequestPerformanceInfo(BSTR requestId, BSTR performanceInfo) override;

 private:
  // Runs relay(sink) while attached, counted as under way; always S_OK.
  template <class Sink, class F>
  HRESULT Relay(Sink* CConnectionNoticeForwarder::*sink, F&& relay);

  std::mutex lock_;
  std::condition_variable idle_;
  IKxProgressNotify* progress_ = nullptr;
  IRequestReporter* reporter_ = nullptr;
  long underWay_ = 0;  // relays running, on any thread
};
