// An answer that the protocol server holds back until the test lets it go: the server's thread
// for the call waits in the handler, so the client's call is pending for certain, however loaded
// the machine, and the test decides when it ends.
//
//   kxtest::HeldAnswer held(answer);
//   server.SetCallHandler("F", held.Handler());
//   ... start the call, server.WaitForCalls("F", 1, ...), look at the pending state ...
//   held.Release();
//
// Declare it after the server (or the fixture that owns it): it lets the answer go when it is
// destroyed, so no server thread stays parked when the server stops.
#pragma once

#include <future>
#include <memory>
#include <mutex>
#include <utility>

#include "support/server/protocol_server.h"

namespace kxtest {

class HeldAnswer {
 public:
  explicit HeldAnswer(WireAnswer answer) : state_(std::make_shared<State>(std::move(answer))) {}
  ~HeldAnswer() { Release(); }
  HeldAnswer(const HeldAnswer&) = delete;
  HeldAnswer& operator=(const HeldAnswer&) = delete;

  // Answers every call with the answer, each once it has been let go (at once after that).
  CallHandler Handler() const {
    return [state = state_](const ServerCall&) {
      state->released.wait();
      return state->answer;
    };
  }

  // Lets every held call and every later one have the answer; a second call does nothing.
  void Release() {
    std::call_once(state_->once, [this] { state_->go.set_value(); });
  }

 private:
  struct State {
    explicit State(WireAnswer held) : answer(std::move(held)), released(go.get_future().share()) {}
    const WireAnswer answer;
    std::promise<void> go;
    std::shared_future<void> released;
    std::once_flag once;
  };
  std::shared_ptr<State> state_;
};

}  // namespace kxtest
