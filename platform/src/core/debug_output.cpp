// OutputDebugString into the process-wide sink.
#include "kx/debugout.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "kx/codepage.h"

namespace {

std::mutex g_sink_lock;
// Mirrors whether a sink is set, so KxDebugOutputWanted can ask without taking the lock.
std::atomic<bool> g_sink_installed{false};
KxDebugOutputSink& Sink() {
  static KxDebugOutputSink* sink = new KxDebugOutputSink();  // outlives static destruction
  return *sink;
}

// The variable is read on every call, and only the exact value "1" turns the output on.
bool DefaultSinkWrites() {
  const char* setting = std::getenv("KX_DEBUG_OUTPUT");
  return setting && std::strcmp(setting, "1") == 0;
}

void DefaultSink(std::u16string_view text) {
  if (!DefaultSinkWrites()) return;
  std::string utf8 = KxToUtf8(text);
  std::fwrite(utf8.data(), 1, utf8.size(), stderr);
}

void Deliver(std::u16string_view text) {
  // The sink is copied under the lock but called outside it, so a sink may itself write debug
  // output or replace the sink without deadlock. A sink just replaced can still receive a text
  // already on its way.
  KxDebugOutputSink sink;
  {
    std::lock_guard<std::mutex> lock(g_sink_lock);
    sink = Sink();
  }
  if (sink)
    sink(text);
  else
    DefaultSink(text);
}

}  // namespace

void OutputDebugStringW(LPCWSTR text) {
  if (!text) return;
  Deliver(std::u16string_view(text));
}

void OutputDebugStringA(LPCSTR text) {
  if (!text) return;
  Deliver(KxFromUtf8(text));
}

// Returns the old sink so that the caller can restore it. An empty sink brings back the default
// one.
KxDebugOutputSink KxSetDebugOutputSink(KxDebugOutputSink sink) {
  std::lock_guard<std::mutex> lock(g_sink_lock);
  KxDebugOutputSink previous = std::move(Sink());
  Sink() = std::move(sink);
  g_sink_installed.store(static_cast<bool>(Sink()));
  return previous;
}

bool KxDebugOutputWanted() { return g_sink_installed.load() || DefaultSinkWrites(); }
