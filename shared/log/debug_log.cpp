/*
 * Supplies the debug log's own stamp, file names and error type to RollingLog, and holds the
 * module's single logger. InitDebugLog builds that logger from the settings and publishes it
 * through an atomic pointer, which DebugLog reads without a lock. Each WriteLine then runs under
 * the logger's lock through WriteStampedLine, which calls back into Stamp, BuildFileName and
 * RaiseWriteError.
 */
#include "log/debug_log.h"

#include <atomic>

#include "files/file_methods.h"
#include "kx/clock.h"
#include "kx/codepage.h"
#include "kx/format.h"
#include "kx/text.h"
#include "kx/thread.h"
#include "text/exceptions.h"
#include "text/string_methods.h"

namespace {

thread_local std::u16string t_threadName;

std::atomic<TKxLoger*> g_debugLog{nullptr};

}  // namespace

// The last line has to be written here: once the base destructor runs, the overrides it needs are
// out of reach. An exception leaving a destructor would end the process, so a write error is
// swallowed.
TKxLoger::~TKxLoger() {
  KxSectionLock lock(lock_);
  if (!enabled_) return;
  try {
    WriteStampedLine(u"End of logfile.");
  } catch (const EInOutError&) {
    // Nothing is left to report it to.
  }
  file_.Close();
}

void TKxLoger::WriteLine(std::u16string_view message) {
  KxSectionLock lock(lock_);
  WriteStampedLine(message);
}

std::u16string TKxLoger::Stamp(const SYSTEMTIME& now) const {
  const std::u16string tag = t_threadName.empty() ? KxFormat(u"%u", unsigned{GetCurrentThreadId()}) : t_threadName;
  return LogLineTime(now) + u">" + tag + u"> ";
}

std::u16string TKxLoger::BuildFileName() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  const std::u16string stem =
      folder_ + moduleFolderName_ + KxFormat(u"_%u_", unsigned{GetCurrentProcessId()}) + LogFileTime(now);
  const std::u16string extension = html_ ? u".html" : u".txt";
  // A file begun within the same second as the last one gets a number instead of replacing it.
  std::u16string name = stem + extension;
  // Tries "_1", "_2" and so on until a name is free, since creating a file under an existing name
  // would empty it.
  for (unsigned n = 1; LogPathExists(name); ++n) name = stem + KxFormat(u"_%u", n) + extension;
  return name;
}

void TKxLoger::RaiseWriteError(const std::u16string& name, DWORD error) const {
  throw EInOutError(LogFileErrorText(name, error), error);
}

void SetDebugLogThreadName(std::u16string name) { t_threadName = std::move(name); }

std::unique_ptr<TKxLoger> MakeDebugLogFromSettings() {
  LogSettings settings = ReadLogSettings(u"WEB_CLNT_DEBUG");
  // The existence test must come first, because IsFolderReadOnly would create a missing folder.
  if (!DirectoryExists(settings.folder) || IsFolderReadOnly(settings.folder)) settings.mask = u"NONE";
  auto logger = std::make_unique<TKxLoger>();
  logger->SetMask(settings.mask);
  logger->SetFormat(u"HTML");
  logger->SetMaxLines(settings.maxLines);
  logger->SetPath(settings.folder);
  return logger;
}

void InitDebugLog() {
  if (g_debugLog.load()) return;
  std::unique_ptr<TKxLoger> logger = MakeDebugLogFromSettings();
  TKxLoger* expected = nullptr;
  // If two threads get here together, only one exchange succeeds; the other thread keeps ownership
  // of its logger and destroys it on return.
  if (g_debugLog.compare_exchange_strong(expected, logger.get())) logger.release();
}

TKxLoger* DebugLog() { return g_debugLog.load(); }
