// The fixture of the exchange-worker tests: the protocol test server, a fake transport object, the
// instance's HTTP component, and helpers to build calls and to drive the test clock.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fake_quillon_object.h"
#include "http/adv_win_http.h"
#include "support/server/protocol_server.h"
#include "transport/http_thr.h"
#include "transport/request_metadata.h"

namespace kxtest {

// A worker that records the progress texts it signals.
class RecordingHttpThr : public THttpThr {
 public:
  using THttpThr::THttpThr;
  ~RecordingHttpThr() override { StopAndJoin(); }
  std::vector<std::u16string> ProgressTexts() const {
    std::lock_guard lock(textsLock_);
    return texts_;
  }

 protected:
  void SignalProgress() override {
    {
      std::lock_guard lock(textsLock_);
      texts_.push_back(Result());
    }
    THttpThr::SignalProgress();
  }

 private:
  mutable std::mutex textsLock_;
  std::vector<std::u16string> texts_;
};

class ExchangeTest : public ::testing::Test {
 protected:
  // A call's metadata; session -1 is a call before login.
  static TRequestMetadata Metadata(const std::u16string& function, int32_t session = 7,
                                   const std::u16string& timeoutName = u"CONNECTION_TIMEOUT");
  // The request record of a call with one wide-string argument and one wide-string out value.
  static std::u16string Request(const TRequestMetadata& metadata, const std::u16string& argument = u"arg");

  std::u16string EntryUrl() const;
  // Makes and starts a worker on the instance's component.
  std::unique_ptr<RecordingHttpThr> StartCall(const TRequestMetadata& metadata, TAdvHttp* component = nullptr,
                                              const std::u16string& url = {});
  // Waits (real time) for the worker to end.
  static bool WaitDone(const TGeneralHttpThr& worker, std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // Waits until a thread waits on the test clock, then moves the clock on.
  static void AdvanceWhenParked(uint64_t milliseconds, int waiters = 1);
  // Moves the test clock on in steps until the condition holds (real-time bound).
  static bool PumpClockUntil(const std::function<bool()>& done, uint64_t step = 500,
                             std::chrono::milliseconds timeout = std::chrono::seconds(60));

  ProtocolServer server_;
  FakeQuillonObject owner_;
  TAdvWinHttp component_;
};

std::string ToUtf8(const std::u16string& text);
std::u16string FromUtf8(const std::string& text);

}  // namespace kxtest
