/*
 * Passes each transport notice to one of two uncounted sinks through a single template, Relay,
 * which picks the sink under the lock, calls it without the lock and counts the call while it
 * runs. Detach nulls both sinks under the same lock and then waits on that count, so a relay
 * either finds null and drops its notice or is already counted when Detach looks. A per-thread
 * list tells Detach which counted calls lie beneath it on its own stack.
 */
#include "connection/connection_notice_forwarder.h"

#include <algorithm>
#include <vector>

namespace {
// The forwarders relaying on this thread, innermost last, so that a Detach from inside a relay
// does not wait for that relay.
thread_local std::vector<const CConnectionNoticeForwarder*> relayingOnThisThread;
}  // namespace

CConnectionNoticeForwarder* CConnectionNoticeForwarder::Create(IKxProgressNotify* progress,
                                                               IRequestReporter* reporter) {
  CConnectionNoticeForwarder* object = nullptr;
  if (FAILED(KxCreate<CConnectionNoticeForwarder>(&object))) return nullptr;
  object->progress_ = progress;
  object->reporter_ = reporter;
  return object;
}

void CConnectionNoticeForwarder::Detach() {
  std::unique_lock<std::mutex> guard(lock_);
  progress_ = nullptr;
  reporter_ = nullptr;
  // A forwarder can be listed twice when a sink's handler sets off another notice on this thread.
  // With two such relays here and one elsewhere, underWay_ is 3 and own is 2, so the wait ends
  // when the other relay finishes. Waiting for 0 would hang, as the two cannot end before Detach
  // returns.
  const auto own = std::count(relayingOnThisThread.begin(), relayingOnThisThread.end(), this);
  idle_.wait(guard, [this, own] { return underWay_ == own; });
}

template <class Sink, class F>
HRESULT CConnectionNoticeForwarder::Relay(Sink* CConnectionNoticeForwarder::*sink, F&& relay) {
  Sink* target = nullptr;
  try {
    // Done before anything is counted, so a failed push leaves nothing to undo.
    relayingOnThisThread.push_back(this);
  } catch (...) {
    return S_OK;  // out of memory: the notice is dropped
  }
  {
    // Reading the sink and raising the count must share one lock hold; otherwise Detach could
    // return in between, and the call would reach a sink that is gone.
    std::lock_guard<std::mutex> guard(lock_);
    target = this->*sink;
    if (target) ++underWay_;
  }
  if (target) {
    try {
      // Runs unlocked because the sink may call Detach or cause another notice, and both take this
      // non-recursive mutex.
      relay(target);
    } catch (...) {
      // A notice never fails back into the transport.
    }
  }
  relayingOnThisThread.pop_back();
  if (target) {
    std::lock_guard<std::mutex> guard(lock_);
    --underWay_;
    // Signalled on every decrease, not just at zero, because a Detach inside a relay waits for a
    // count above zero.
    idle_.notify_all();
  }
  return S_OK;
}

HRESULT CConnectionNoticeForwarder::OnProgress(LONG Current, LONG Total, BSTR Message) {
  // The sink's own result is ignored here and in the other notices.
  return Relay(&CConnectionNoticeForwarder::progress_,
               [&](IKxProgressNotify* target) { target->OnProgress(Current, Total, Message); });
}

HRESULT CConnectionNoticeForwarder::OnDataAvailable(ULONG ErrorCode) {
  return Relay(&CConnectionNoticeForwarder::progress_,
               [&](IKxProgressNotify* target) { target->OnDataAvailable(ErrorCode); });
}

HRESULT CConnectionNoticeForwarder::OnServerProgress(LONG Time, BSTR Message) {
  return Relay(&CConnectionNoticeForwarder::progress_,
               [&](IKxProgressNotify* target) { target->OnServerProgress(Time, Message); });
}

HRESULT CConnectionNoticeForwarder::OnMessage(BSTR Message) {
  return Relay(&CConnectionNoticeForwarder::progress_,
               [&](IKxProgressNotify* target) { target->OnMessage(Message); });
}

HRESULT CConnectionNoticeForwarder::OnSendingRequestToServer(INT loginSessionId, INT projectSessionId,
                                                             BSTR requestId, BSTR requestType) {
  return Relay(&CConnectionNoticeForwarder::reporter_, [&](IRequestReporter* target) {
    target->OnSendingRequestToServer(loginSessionId, projectSessionId, requestId, requestType);
  });
}

HRESULT CConnectionNoticeForwarder::OnReceivedResponseFromServer(INT loginSessionId, INT projectSessionId,
                                                                 BSTR requestId, BSTR requestType) {
  return Relay(&CConnectionNoticeForwarder::reporter_, [&](IRequestReporter* target) {
    target->OnReceivedResponseFromServer(loginSessionId, projectSessionId, requestId, requestType);
  });
}

HRESULT CConnectionNoticeForwarder::UpdateRequestPerformanceInfo(BSTR requestId, BSTR performanceInfo) {
  return Relay(&CConnectionNoticeForwarder::reporter_,
               [&](IRequestReporter* target) { target->UpdateRequestPerformanceInfo(requestId, performanceInfo); });
}
