// A connection object made in process, the transport module registered for the current user in
// the test's platform root (so the connection creates the real JWebRemApiLink by class id) and the
// loopback protocol server it talks to. Helpers advise dispatch sinks on the connection's event
// points, script the server's settings answer and read the init record the server received.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "connection/kx_connection.h"
#include "kx/com/comptr.h"
#include "kx/com/dispatch_sink.h"
#include "kx/com/module.h"
#include "support/com_text.h"
#include "support/link_answers.h"
#include "support/server/field_record.h"
#include "support/server/protocol_server.h"

namespace kxtest {

// An advised sink; unadvises when it goes.
class AdvisedSink {
 public:
  AdvisedSink() = default;
  AdvisedSink(IConnectionPoint* point, IDispatch* sink, DWORD cookie) : point_(point), sink_(sink), cookie_(cookie) {}
  AdvisedSink(AdvisedSink&& other) noexcept { *this = std::move(other); }
  AdvisedSink& operator=(AdvisedSink&& other) noexcept {
    Unadvise();
    point_ = std::move(other.point_);
    sink_ = std::move(other.sink_);
    cookie_ = other.cookie_;
    other.cookie_ = 0;
    return *this;
  }
  ~AdvisedSink() { Unadvise(); }
  void Unadvise() {
    if (point_ && cookie_) point_->Unadvise(cookie_);
    cookie_ = 0;
  }
  DWORD Cookie() const { return cookie_; }
  IConnectionPoint* Point() const { return point_.get(); }

 private:
  CComPtr<IConnectionPoint> point_;
  CComPtr<IDispatch> sink_;
  DWORD cookie_ = 0;
};

class ConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The connection's address on the loopback server: its base URL and "/znbin".
  std::u16string Address() const;
  // Scripts the answer of the next GetServerSettings.
  void ScriptSettings(const FieldItems& items);
  // The init record of the n-th GetServerSettings the server received.
  FieldItems InitRecordSent(size_t n = 0);
  // A new connection made in process (the one of the fixture is Connection()).
  static CComPtr<IKxConnection> MakeConnection();

  // Advises a sink for the event interface `iid` on `connection`; the handler sees every event.
  static AdvisedSink Advise(IKxConnection* connection, REFIID iid, KxSinkHandler handler);

  IKxConnection* Connection() const { return connection_.get(); }
  ProtocolServer& Server() { return server_; }
  HMODULE TransportModule() const { return module_; }

  ProtocolServer server_;
  HMODULE module_ = nullptr;
  CComPtr<IKxConnection> connection_;
};

// The text of the thread's error information ("" without one).
std::u16string ErrorText();

}  // namespace kxtest
