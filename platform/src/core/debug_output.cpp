// OutputDebugString into the process-wide sink.
#include "kx/debugout.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "kx/codepage.h"

namespace {

std::mutex g_sink_lock;
KxDebugOutputSink& Sink() {
  static KxDebugOutputSink* sink = new KxDebugOutputSink();  // outlives static destruction
  return *sink;
}

void DefaultSink(std::u16string_view text) {
  const char* setting = std::getenv("KX_DEBUG_OUTPUT");
  if (!setting || std::strcmp(setting, "1") != 0) return;
  std::string utf8 = KxToUtf8(text);
  std::fwrite(utf8.data(), 1, utf8.size(), stderr);
}

void Deliver(std::u16string_view text) {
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

KxDebugOutputSink KxSetDebugOutputSink(KxDebugOutputSink sink) {
  std::lock_guard<std::mutex> lock(g_sink_lock);
  KxDebugOutputSink previous = std::move(Sink());
  Sink() = std::move(sink);
  return previous;
}
