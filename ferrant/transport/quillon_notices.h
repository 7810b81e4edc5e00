// TQuillonNotices: the notice half of IQuillonObject, kept apart from the transport object so
// that its rules hold for both API classes: the disconnected state with its codes, and the
// delivery of every notice to one given sink or to every sink of the event connection point.
//
// Notices never raise: each sink is called inside its own guard and a sink that fails is
// skipped. Sinks are called on the calling thread, outside every lock (a sink may call back).
// The state may be read and changed from any thread.
#pragma once

#include <mutex>
#include <string_view>

#include "kx/types.h"

struct IUnknown;
struct IConnectionPoint;

// The codes that mark the object disconnected: by the administrator or inactivity, and by a
// proxy that logged the session off.
bool IsDisconnectCode(HRESULT code);

// The four invokers of an API class: each calls one event of the sink when the sink supports the
// class's event interface. They may raise; the notices guard them.
class TQuillonEventInvoker {
 public:
  virtual ~TQuillonEventInvoker() = default;
  virtual void InvokeOnProgress(IUnknown* sink, int current, std::u16string_view message, int total) = 0;
  virtual void InvokeOnDataAvailable(IUnknown* sink, HRESULT code) = 0;
  virtual void InvokeOnServerProgress(IUnknown* sink, int time, std::u16string_view message) = 0;
  virtual void InvokeOnMessage(IUnknown* sink, std::u16string_view message) = 0;
};

class TQuillonNotices {
 public:
  explicit TQuillonNotices(TQuillonEventInvoker& invoker) : invoker_(invoker) {}
  TQuillonNotices(const TQuillonNotices&) = delete;
  TQuillonNotices& operator=(const TQuillonNotices&) = delete;

  // The point whose sinks get the notices. Not referenced: it belongs to the object that owns
  // these notices and lives as long as it.
  void SetEventConnectionPoint(IConnectionPoint* point) { point_ = point; }
  IConnectionPoint* EventConnectionPoint() const { return point_; }

  void DoOnProgress(std::u16string_view message, int current, IUnknown* sink, int total) noexcept;
  // Unless already disconnected: the code becomes the last result code, a disconnect code marks
  // the object disconnected, then the sink (or every sink) gets OnDataAvailable(code). Once
  // disconnected, nothing reaches the sinks.
  void DoFuncFinished(HRESULT code, IUnknown* sink) noexcept;
  void DoFuncSuccess(IUnknown* sink) noexcept { DoFuncFinished(0, sink); }
  void DoOnServerProgress(int time, std::u16string_view message, IUnknown* sink) noexcept;
  void DoOnMessage(std::u16string_view message) noexcept;
  // Marks the object disconnected; the last result code becomes its disconnect code.
  void DoOnDisconnected() noexcept;

  bool Disconnected() const;
  HRESULT DisconnectCode() const;
  HRESULT LastResultCode() const;
  void SetLastResultCode(HRESULT code);
  // A new session (after a login) starts connected.
  void ResetDisconnected();

 private:
  // Calls call(sink) for the given sink, or for each sink advised on the point.
  template <class Call>
  void Deliver(IUnknown* sink, const Call& call) noexcept;
  void MarkDisconnected();

  TQuillonEventInvoker& invoker_;
  IConnectionPoint* point_ = nullptr;
  mutable std::mutex lock_;
  bool disconnected_ = false;
  HRESULT disconnectCode_ = 0;
  HRESULT lastResultCode_ = 0;
};
