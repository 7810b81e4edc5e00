// A performance monitor that notes the calls it gets, by method, with the connection it was handed
// (kept uncounted, as a monitor must) or the text. Thread-safe.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "connection_object.h"
#include "connection_object_doubles.h"
#include "support/com_text.h"
#include "support/fake_object.h"

namespace kxtest {

// Records each monitor call in arrival order under one mutex, so a test can compare the order and
// arguments after other threads have used the monitor. Every method answers S_OK, and the server
// time is also kept as a value of its own. Connections are stored as bare addresses without a
// reference, so they are good for comparing but not for calling.
class PerformanceMonitorDouble : public FakeRoot, public KxNotImplemented<IKxPerformanceMonitor> {
 public:
  BEGIN_COM_MAP(PerformanceMonitorDouble)
    COM_INTERFACE_ENTRY(IKxPerformanceMonitor)
  END_COM_MAP()

  struct Call {
    std::u16string method;
    std::u16string text;              // the server name or configuration
    const IDispatch* connection = nullptr;  // registered or unregistered, not referenced
  };

  HRESULT SetServerName(BSTR ServerName) override { return Note({u"SetServerName", Text(ServerName)}); }
  HRESULT RegisterConnection(VARIANT Connection) override {
    // A variant of another type is still noted, with a null connection, and not refused.
    return Note({u"RegisterConnection", {}, Connection.vt == VT_DISPATCH ? Connection.pdispVal : nullptr});
  }
  HRESULT UnregisterConnection(VARIANT Connection) override {
    return Note({u"UnregisterConnection", {}, Connection.vt == VT_DISPATCH ? Connection.pdispVal : nullptr});
  }
  HRESULT ApplyClientConfiguration(BSTR Configuration) override {
    return Note({u"ApplyClientConfiguration", Text(Configuration)});
  }
  // Sets the time and the call under one lock, so no reader sees one without the other. Note
  // cannot be called here, as it takes the same mutex, which is not recursive.
  HRESULT SetServerTime(DATE ServerTime) override {
    std::lock_guard<std::mutex> guard(lock_);
    serverTime_ = ServerTime;
    calls_.push_back({u"SetServerTime", u""});
    return S_OK;
  }

  // Returns a copy, so the caller can go through it while further calls arrive.
  std::vector<Call> Calls() const {
    std::lock_guard<std::mutex> guard(lock_);
    return calls_;
  }
  std::vector<std::u16string> Methods() const {
    std::vector<std::u16string> methods;
    for (const Call& call : Calls()) methods.push_back(call.method);
    return methods;
  }
  DATE ServerTime() const {
    std::lock_guard<std::mutex> guard(lock_);
    return serverTime_;
  }

 private:
  HRESULT Note(Call call) {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.push_back(std::move(call));
    return S_OK;
  }

  mutable std::mutex lock_;
  std::vector<Call> calls_;
  DATE serverTime_ = 0;
};

}  // namespace kxtest
