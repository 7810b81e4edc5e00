// A worker thread that a test awaits for a bounded time. Unlike a std::async future, whose
// destructor waits for its thread without bound, a worker still running when the test lets go of
// it is given a grace period and is then reported with every thread's stack, and the program ends
// with a failure: a stuck worker fails its test in bounded time instead of hanging it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "support/thread_stacks.h"

namespace kx::test {

class BoundedWorker {
 public:
  // Runs work on a thread of its own. name says what it does, for the report of a stuck worker.
  BoundedWorker(std::string name, std::function<void()> work,
                std::chrono::milliseconds grace = std::chrono::seconds(20))
      : name_(std::move(name)), grace_(grace), state_(std::make_shared<State>()) {
    thread_ = std::thread([state = state_, work = std::move(work)] {
      work();
      std::lock_guard<std::mutex> lock(state->mutex);
      state->done = true;
      state->finished.notify_all();
    });
  }

  BoundedWorker(const BoundedWorker&) = delete;
  BoundedWorker& operator=(const BoundedWorker&) = delete;

  // Whether the work finished within the limit.
  bool WaitFor(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(state_->mutex);
    return state_->finished.wait_for(lock, limit, [this] { return state_->done; });
  }

  ~BoundedWorker() {
    if (!WaitFor(grace_)) FailStuck("the worker \"" + name_ + "\" is stuck");
    thread_.join();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
  };
  std::string name_;
  std::chrono::milliseconds grace_;
  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace kx::test
