#include "runtime/errors/error_log.h"

#include <string>

#include "kx/codepage.h"
#include "runtime/log/log_record.h"

void WriteErrorLogRecord(const CBstr& source, HRESULT hr, const CBstr& text) noexcept {
  if (!g_pLogMQ) return;  // tracing is off
  try {
    std::string name = KxToUtf8(std::u16string_view(source, static_cast<size_t>(source.GetLength())));
    CLogRecord record(name.c_str(), true, true, false, nullptr, g_pLogMQ);
    record.AddError(hr, text);
  } catch (...) {
    // A failing log write never breaks the operation being logged.
  }
}
