// The connection's three event sources and the transport's sink side that relays into them.
//
// The connection class T derives from CProxy_DIProgressEvents<T>, CProxy_DIZelEvents<T>,
// CProxy_DIRequestReporterEvents<T>, CConnectionNotifyRelay<T> and
// IConnectionPointContainerImpl<T>, and lists the three points in its connection-point map (in
// that order). T's COM map answers IKxProgressNotify and IRequestReporter, so the transport can
// call the relay.
//
// Locks:
// - _DIZelEvents: the connection's lock (re-entrant) guards the sink list and is taken only to
//   pick slot i with a reference; the sink runs outside it, so a sink may call back into the
//   connection from another thread, and a sink unadvised during a firing is not called later in
//   that firing.
// - _DIProgressEvents and _DIRequestReporterEvents: each list has a small lock of its own, never
//   the connection's. Progress notices arrive while the transport holds its call lock, and
//   request notices on the transport's worker thread while a caller may hold the connection's
//   lock waiting for that worker; waiting for the connection's lock there would deadlock. Their
//   firings call a referenced snapshot of the list. Progress firings also run under the relay's
//   own (re-entrant) lock, which serialises them per connection and is held while the sinks run.
//
// Failures: a sink's failure is never looked at. The only failure a Fire_ member raises is
// _com_error(E_OUTOFMEMORY) when the arguments cannot be copied; the relay swallows every
// failure and answers S_OK, so a failing sink never fails the server call in progress.
#pragma once

#include <atomic>
#include <functional>
#include <initializer_list>
#include <iterator>

#include "KxAPIOLELib_fwd.h"
#include "ferrant_api.h"
#include "kx/com/connection_point.h"
#include "kx/com/threading_model.h"
#include "kx/variant.h"

// The dispatch ids of the three event interfaces (as the interface descriptions give them).
namespace ZelEventId {
enum : DISPID {
  OnConnectingServer = 1,
  OnConnectServer = 2,
  OnConnectingProject = 3,
  OnConnectProject = 4,
  OnDisconnectingServer = 5,
  OnDisconnectServer = 6,
  OnDisconnectingProject = 7,
  OnDisconnectProject = 8,
  OnAddingItem = 9,
  OnAddItem = 10,
  OnDeletingItem = 11,
  OnDeleteItem = 12,
  OnSettingItemValue = 13,
  OnSetItemValue = 14,
  OnGettingItemValue = 15,
  OnGetItemValue = 16,
  OnUpdatingItem = 17,
  OnUpdateItem = 18,
  OnFetchingNewList = 19,
  OnFetchNewList = 20,
  OnServerErrRecieved = 21,
};
}  // namespace ZelEventId

namespace ProgressEventId {
enum : DISPID { OnProgress = 1, OnDataAvailable = 2, OnServerProgress = 3, OnMessage = 4 };
}  // namespace ProgressEventId

namespace RequestReporterEventId {
enum : DISPID { OnSendingRequestToServer = 1, OnReceivedResponseFromServer = 2, UpdateRequestPerformanceInfo = 3 };
}  // namespace RequestReporterEventId

// The firing work of the proxies, shared by every connection class (connection_events.cpp).
namespace KxConnectionEvents {

// An announcing event, slot by slot: VARIANT_FALSE refuses, a sink's answer with zero low 16 bits
// stops the round, no sink consents. args in declaration order, borrowed.
VARIANT_BOOL FireVerdict(KxConnectionPointCore& point, DISPID dispid, const VARIANT* args, UINT count);
// A plain event, slot by slot.
void FireSlotBySlot(KxConnectionPointCore& point, DISPID dispid, const VARIANT* args, UINT count);
// A plain event to a referenced snapshot of the list.
void FireSnapshot(KxConnectionPointCore& point, DISPID dispid, const VARIANT* args, UINT count);

// The percentage that OnProgress reports: Current * 100 / Total in 64 bits (truncated), Current
// itself when Total is 0; anything outside 0..100 is 100.
LONG ProgressPercent(LONG current, LONG total);

// The progress firings of one connection: their lock and the last percentage sent.
class ProgressFiring {
 public:
  ProgressFiring() = default;
  ProgressFiring(const ProgressFiring&) = delete;
  ProgressFiring& operator=(const ProgressFiring&) = delete;

  void Progress(KxConnectionPointCore& point, LONG current, LONG total, BSTR message);
  void DataAvailable(KxConnectionPointCore& point, LONG errorCode);
  void Message(KxConnectionPointCore& point, BSTR message);
  LONG LastPercent();

 private:
  CComAutoCriticalSection lock_;
  LONG lastPercent_ = 0;
};

// Replays a server-progress notice: a text that is no record goes out as one OnProgress(time,
// 100, text); a record whose SIZE is positive gives, for the n-th record of its DATA, a wait of
// 10 / SIZE seconds (integer division) on the platform clock, then OnProgress(n * 10, 100,
// its STRING). `progress(current, total, message)` is the connection's Fire_OnProgress. The
// waits block the calling thread (the caller of the server call).
void ReplayServerProgress(LONG time, BSTR message, const std::function<void(LONG, LONG, BSTR)>& progress);

// Whether the process-wide progress switch is on.
bool ProgressSwitchOn();

}  // namespace KxConnectionEvents

// _DIZelEvents: the server, project and item events. Fire_ members of announcing events answer
// the verdict (VARIANT_FALSE: refused). A by-reference FieldValue goes to the sinks as
// VT_BYREF|VT_VARIANT pointing at the caller's value (a null pointer as an empty VARIANT).
// The sink list has a small lock of its own, not the connection's: OnServerErrRecieved is fired
// from a progress notice while the transport holds its call lock, and a member of the connection
// may hold the connection's lock while it waits for that call lock.
template <class T>
class CProxy_DIZelEvents : public IConnectionPointImpl<T, &DIID__DIZelEvents, KxPointListLock> {
 public:
  VARIANT_BOOL Fire_OnConnectingServer(BSTR Domain, BSTR Server) {
    return Verdict(ZelEventId::OnConnectingServer, {Text(Domain), Text(Server)});
  }
  void Fire_OnConnectServer() { Plain(ZelEventId::OnConnectServer, {}); }
  VARIANT_BOOL Fire_OnConnectingProject(BSTR Project, BSTR User, BSTR Password) {
    return Verdict(ZelEventId::OnConnectingProject, {Text(Project), Text(User), Text(Password)});
  }
  void Fire_OnConnectProject() { Plain(ZelEventId::OnConnectProject, {}); }
  VARIANT_BOOL Fire_OnDisconnectingServer() { return Verdict(ZelEventId::OnDisconnectingServer, {}); }
  void Fire_OnDisconnectServer() { Plain(ZelEventId::OnDisconnectServer, {}); }
  VARIANT_BOOL Fire_OnDisconnectingProject() { return Verdict(ZelEventId::OnDisconnectingProject, {}); }
  void Fire_OnDisconnectProject() { Plain(ZelEventId::OnDisconnectProject, {}); }
  VARIANT_BOOL Fire_OnAddingItem(BSTR ObjType, const VARIANT& Object_) {
    return Verdict(ZelEventId::OnAddingItem, {Text(ObjType), Object_});
  }
  void Fire_OnAddItem(BSTR ObjType, const VARIANT& Object_) {
    Plain(ZelEventId::OnAddItem, {Text(ObjType), Object_});
  }
  VARIANT_BOOL Fire_OnDeletingItem(BSTR ObjType, const VARIANT& Object_) {
    return Verdict(ZelEventId::OnDeletingItem, {Text(ObjType), Object_});
  }
  void Fire_OnDeleteItem(BSTR ObjType) { Plain(ZelEventId::OnDeleteItem, {Text(ObjType)}); }
  VARIANT_BOOL Fire_OnSettingItemValue(BSTR ObjType, const VARIANT& Object_, BSTR FieldName, VARIANT* FieldValue) {
    LocalValue empty;
    return Verdict(ZelEventId::OnSettingItemValue,
                   {Text(ObjType), Object_, Text(FieldName), ByRef(FieldValue ? FieldValue : &empty.value)});
  }
  void Fire_OnSetItemValue(BSTR ObjType, const VARIANT& Object_, BSTR FieldName, const VARIANT& FieldValue) {
    Plain(ZelEventId::OnSetItemValue, {Text(ObjType), Object_, Text(FieldName), FieldValue});
  }
  VARIANT_BOOL Fire_OnGettingItemValue(BSTR ObjType, const VARIANT& Object_, BSTR FieldName) {
    return Verdict(ZelEventId::OnGettingItemValue, {Text(ObjType), Object_, Text(FieldName)});
  }
  void Fire_OnGetItemValue(BSTR ObjType, const VARIANT& Object_, BSTR FieldName, VARIANT* FieldValue) {
    LocalValue empty;
    Plain(ZelEventId::OnGetItemValue,
          {Text(ObjType), Object_, Text(FieldName), ByRef(FieldValue ? FieldValue : &empty.value)});
  }
  VARIANT_BOOL Fire_OnUpdatingItem(BSTR ObjType, const VARIANT& Object_) {
    return Verdict(ZelEventId::OnUpdatingItem, {Text(ObjType), Object_});
  }
  void Fire_OnUpdateItem(BSTR ObjType, const VARIANT& Object_) {
    Plain(ZelEventId::OnUpdateItem, {Text(ObjType), Object_});
  }
  void Fire_OnServerErrRecieved(LONG ErrorCode) { Plain(ZelEventId::OnServerErrRecieved, {Long(ErrorCode)}); }

 private:
  // Stands in for a missing caller value; whatever a sink stores there is freed.
  struct LocalValue {
    VARIANT value{};
    ~LocalValue() { VariantClear(&value); }
  };
  // Borrowed arguments: the firing copies them for each sink.
  static VARIANT Text(BSTR text) {
    VARIANT v{};
    v.vt = VT_BSTR;
    v.bstrVal = text;
    return v;
  }
  static VARIANT Long(LONG value) {
    VARIANT v{};
    v.vt = VT_I4;
    v.lVal = value;
    return v;
  }
  static VARIANT ByRef(VARIANT* value) {
    VARIANT v{};
    v.vt = VT_BYREF | VT_VARIANT;
    v.pvarVal = value;
    return v;
  }
  VARIANT_BOOL Verdict(DISPID dispid, std::initializer_list<VARIANT> args) {
    return KxConnectionEvents::FireVerdict(*this->GetConnectionPoint(), dispid, std::data(args),
                                           static_cast<UINT>(args.size()));
  }
  void Plain(DISPID dispid, std::initializer_list<VARIANT> args) {
    KxConnectionEvents::FireSlotBySlot(*this->GetConnectionPoint(), dispid, std::data(args),
                                       static_cast<UINT>(args.size()));
  }
};

// _DIProgressEvents: a list with its own lock; the firings run under the relay's lock over a
// snapshot of the list.
template <class T>
class CProxy_DIProgressEvents : public IConnectionPointImpl<T, &DIID__DIProgressEvents, KxPointListLock> {
 public:
  // OnProgress(percent, 100, Message) with the percentage of ProgressPercent.
  void Fire_OnProgress(LONG Current, LONG Total, BSTR Message) {
    firing_.Progress(*this->GetConnectionPoint(), Current, Total, Message);
  }
  void Fire_OnDataAvailable(LONG ErrorCode) { firing_.DataAvailable(*this->GetConnectionPoint(), ErrorCode); }
  void Fire_OnMessage(BSTR Message) { firing_.Message(*this->GetConnectionPoint(), Message); }
  // The last percentage Fire_OnProgress computed (0 before the first).
  LONG LastPercent() { return firing_.LastPercent(); }
  // The transfer word of the relay state, which the server link writes around downloads.
  void SetTransferWord(LONG value) { transferWord_.store(value); }
  LONG TransferWord() const { return transferWord_.load(); }

 private:
  KxConnectionEvents::ProgressFiring firing_;
  std::atomic<LONG> transferWord_{0};
};

// _DIRequestReporterEvents: a list with its own lock; no other lock is taken while firing, so the
// transport's worker thread never waits for the connection.
template <class T>
class CProxy_DIRequestReporterEvents
    : public IConnectionPointImpl<T, &DIID__DIRequestReporterEvents, KxPointListLock> {
 public:
  void Fire_OnSendingRequestToServer(const VARIANT& LoginSessionId, const VARIANT& ProjectSessionId, BSTR requestId,
                                     BSTR requestType) {
    Fire(RequestReporterEventId::OnSendingRequestToServer,
         {LoginSessionId, ProjectSessionId, Text(requestId), Text(requestType)});
  }
  void Fire_OnReceivedResponseFromServer(const VARIANT& LoginSessionId, const VARIANT& ProjectSessionId,
                                         BSTR requestId, BSTR requestType) {
    Fire(RequestReporterEventId::OnReceivedResponseFromServer,
         {LoginSessionId, ProjectSessionId, Text(requestId), Text(requestType)});
  }
  void Fire_UpdateRequestPerformanceInfo(BSTR requestId, BSTR performanceInfo) {
    Fire(RequestReporterEventId::UpdateRequestPerformanceInfo, {Text(requestId), Text(performanceInfo)});
  }

 private:
  static VARIANT Text(BSTR text) {
    VARIANT v{};
    v.vt = VT_BSTR;
    v.bstrVal = text;
    return v;
  }
  void Fire(DISPID dispid, std::initializer_list<VARIANT> args) {
    KxConnectionEvents::FireSnapshot(*this->GetConnectionPoint(), dispid, std::data(args),
                                     static_cast<UINT>(args.size()));
  }
};

// The transport's sink side: IKxProgressNotify and IRequestReporter of the connection, relayed
// to T's Fire_ members. Progress, data-available and server-progress notices go out only while
// the process-wide progress switch (Global::GetModuleValues().showProgress) is on; messages and
// request notices always. Every method answers S_OK and lets no failure out.
template <class T>
class CConnectionNotifyRelay : public IKxProgressNotify, public IRequestReporter {
 public:
  HRESULT OnProgress(LONG Current, LONG Total, BSTR Message) override {
    return Relay([&] {
      if (KxConnectionEvents::ProgressSwitchOn()) Self()->Fire_OnProgress(Current, Total, Message);
    });
  }
  HRESULT OnDataAvailable(ULONG ErrorCode) override {
    return Relay([&] {
      if (!KxConnectionEvents::ProgressSwitchOn()) return;
      if (ErrorCode != 0)
        Self()->Fire_OnServerErrRecieved(static_cast<LONG>(ErrorCode & 0xFFFF));
      else
        Self()->Fire_OnDataAvailable(0);
    });
  }
  HRESULT OnServerProgress(LONG Time, BSTR Message) override {
    return Relay([&] {
      if (!KxConnectionEvents::ProgressSwitchOn()) return;
      KxConnectionEvents::ReplayServerProgress(
          Time, Message, [this](LONG current, LONG total, BSTR text) { Self()->Fire_OnProgress(current, total, text); });
    });
  }
  HRESULT OnMessage(BSTR Message) override {
    return Relay([&] { Self()->Fire_OnMessage(Message); });
  }
  HRESULT OnSendingRequestToServer(INT loginSessionId, INT projectSessionId, BSTR requestId,
                                   BSTR requestType) override {
    return Relay([&] {
      Self()->Fire_OnSendingRequestToServer(SessionId(loginSessionId), SessionId(projectSessionId), requestId,
                                            requestType);
    });
  }
  HRESULT OnReceivedResponseFromServer(INT loginSessionId, INT projectSessionId, BSTR requestId,
                                       BSTR requestType) override {
    return Relay([&] {
      Self()->Fire_OnReceivedResponseFromServer(SessionId(loginSessionId), SessionId(projectSessionId), requestId,
                                                requestType);
    });
  }
  HRESULT UpdateRequestPerformanceInfo(BSTR requestId, BSTR performanceInfo) override {
    return Relay([&] { Self()->Fire_UpdateRequestPerformanceInfo(requestId, performanceInfo); });
  }

 private:
  T* Self() { return static_cast<T*>(this); }
  static VARIANT SessionId(INT id) {
    VARIANT v{};
    v.vt = VT_I4;
    v.lVal = id;
    return v;
  }
  template <class F>
  static HRESULT Relay(F&& relay) noexcept {
    try {
      relay();
    } catch (...) {
      // A failing firing never fails the transport's call.
    }
    return S_OK;
  }
};
