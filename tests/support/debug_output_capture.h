// Collects what the debugger output receives while it lives, from any thread, and puts the sink it
// found back when it ends.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kx/debugout.h"

namespace kx::test {

class DebugOutputCapture {
 public:
  DebugOutputCapture() {
    previous_ = KxSetDebugOutputSink([this](std::u16string_view text) {
      std::lock_guard<std::mutex> guard(lock_);
      lines_.emplace_back(text);
    });
  }
  ~DebugOutputCapture() { KxSetDebugOutputSink(std::move(previous_)); }
  DebugOutputCapture(const DebugOutputCapture&) = delete;
  DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;

  // A copy: writers may still be adding lines.
  std::vector<std::u16string> Lines() const {
    std::lock_guard<std::mutex> guard(lock_);
    return lines_;
  }
  // Whether any line holds text.
  bool Saw(std::u16string_view text) const {
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto& line : lines_)
      if (line.find(text) != std::u16string::npos) return true;
    return false;
  }

 private:
  KxDebugOutputSink previous_;
  mutable std::mutex lock_;
  std::vector<std::u16string> lines_;
};

}  // namespace kx::test
