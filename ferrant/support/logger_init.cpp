// The process's logger and the shorthands that reach it.
#include <atomic>
#include <mutex>
#include <vector>

#include "kx/environment.h"
#include "support/logger.h"
#include "support/logger_file.h"
#include "support/registry_settings.h"

namespace {

// Readers load this without a lock. The release store pairs with the acquire load in DebugLog, so
// a thread that sees the pointer also sees the finished logger.
std::atomic<TKxLoger*> instance{nullptr};
// Serialises making, replacing and deleting the logger; the logging shorthands do not take it.
std::mutex initLock;

constexpr int kDefaultMaxLines = 10000;
constexpr int kLeastMaxLines = 100;

std::u16string Variable(const char16_t* name) {
  WCHAR buffer[1024] = {};
  const DWORD length = GetEnvironmentVariableW(name, buffer, 1024);
  // On success the length leaves out the terminator; for a buffer too small it is the size needed.
  // So 1023 characters is the longest value taken, and a longer one counts as unset.
  if (length == 0 || length >= 1024) return {};
  return std::u16string(buffer, length);
}

std::u16string Expanded(const std::u16string& text) {
  WCHAR buffer[1024] = {};
  const DWORD length = ExpandEnvironmentStringsW(text.c_str(), buffer, 1024);
  // This call's length includes the terminator, so exactly 1024 still fits. On failure the text
  // stays unexpanded.
  if (length == 0 || length > 1024) return text;
  return std::u16string(buffer);
}

int ParseMaxLines(const std::u16string& text) {
  // Nine digits at most keep the sum within an int: 999999999 fits, while ten digits could
  // overflow.
  if (text.empty() || text.size() > 9) return kDefaultMaxLines;
  int value = 0;
  for (char16_t c : text) {
    // Signs and blanks are refused as well, so the result is never negative.
    if (c < u'0' || c > u'9') return kDefaultMaxLines;
    value = value * 10 + (c - u'0');
  }
  return value;
}

// The environment wins over the registry for mask and folder; the line limit comes from the
// registry alone. A logger is returned even when logging is off, so the pointer is set either way.
TKxLoger* MakeLogger() {
  std::u16string mask = Variable(u"QUILLON_LOG_MASK");
  if (mask.empty()) mask = ReadKxRegistryString(u"FERRANT_DEBUG", u"MASK", u"NONE");
  // The default folder is the user's own; a configured folder may name environment variables.
  std::u16string folder = Variable(u"QUILLON_LOG_PATH");
  if (folder.empty()) folder = ReadKxRegistryString(u"FERRANT_DEBUG", u"PATH", kDefaultLogFolder);
  // Compared before expansion, because afterwards the text no longer matches the constant. A
  // configured folder spelled exactly like the default counts as the default.
  const bool defaultFolder = folder == kDefaultLogFolder;
  folder = Expanded(folder);
  if (!folder.empty() && folder.back() != u'\\') folder.push_back(u'\\');
  // The per-user default folder is made when logging is asked for; a configured one must exist.
  if (defaultFolder && !LogFolderExists(folder) && mask.size() == 3 && (mask[0] | 0x20) == u'a' &&
      (mask[1] | 0x20) == u'l' && (mask[2] | 0x20) == u'l')
    LogFileCreateFolder(folder);
  // An unusable folder switches logging off whatever mask was asked for.
  if (!LogFolderExists(folder) || CannotWriteToLogFolder(folder)) mask = u"NONE";
  int maxLines = ParseMaxLines(ReadKxRegistryString(u"FERRANT_DEBUG", u"MAX LINES", u"10000"));
  // A setting of 0 or 50 becomes 100, which keeps files from rolling over every few lines.
  if (maxLines < kLeastMaxLines) maxLines = kLeastMaxLines;
  auto* logger = new TKxLoger();
  logger->SetMask(mask);
  logger->SetFormat(u"HTML");
  logger->SetMaxLines(maxLines);
  logger->SetLogPath(folder);
  return logger;
}

}  // namespace

TKxLoger* DebugLog() { return instance.load(std::memory_order_acquire); }

bool LogWanted() {
  const TKxLoger* logger = DebugLog();
  return logger != nullptr && logger->Enabled();
}

void InitDebugLog() {
  std::lock_guard<std::mutex> hold(initLock);
  if (instance.load()) return;
  // While MakeLogger runs the pointer is still null, so a shorthand called from within it does
  // nothing and does not wait on initLock.
  instance.store(MakeLogger(), std::memory_order_release);
}

void ReinitDebugLogForTesting() {
  std::lock_guard<std::mutex> hold(initLock);
  // The previous logger stays allocated: a thread may still be inside it. Its file is closed.
  if (TKxLoger* old = instance.load()) {
    old->SetMask(u"NONE");
    static auto* retired = new std::vector<TKxLoger*>;  // never destroyed, as the loggers are not
    retired->push_back(old);
  }
  instance.store(MakeLogger(), std::memory_order_release);
}

void ShutdownDebugLog() {
  std::lock_guard<std::mutex> hold(initLock);
  // The pointer is cleared before the delete, so later calls find no logger. A second call deletes
  // null, which does nothing.
  delete instance.exchange(nullptr, std::memory_order_acq_rel);
}

std::u16string GetModuleFolderName() {
  std::u16string folder = GetModuleDir();
  while (!folder.empty() && folder.back() == u'\\') folder.pop_back();
  const size_t slash = folder.find_last_of(u"\\/:");
  return slash == std::u16string::npos ? folder : folder.substr(slash + 1);
}

// A switched-off logger is passed by without taking its lock (the logger checks again under it).
#define KX_LOG_SHORTHAND(Name)                                      \
  void Name(std::u16string_view text) {                             \
    try {                                                           \
      TKxLoger* logger = DebugLog();                                \
      if (logger != nullptr && logger->Enabled()) logger->Name(text); \
    } catch (...) {                                                 \
    }                                                               \
  }
// Each shorthand swallows exceptions, so logging cannot break its caller.
KX_LOG_SHORTHAND(LogDebug)
KX_LOG_SHORTHAND(LogNotice)
KX_LOG_SHORTHAND(LogAlert)
KX_LOG_SHORTHAND(LogError)
KX_LOG_SHORTHAND(LogStarted)
KX_LOG_SHORTHAND(LogApiStarted)
KX_LOG_SHORTHAND(LogEnded)
KX_LOG_SHORTHAND(LogRawDebug)
KX_LOG_SHORTHAND(LogRawBold)
KX_LOG_SHORTHAND(LogRawSection)
#undef KX_LOG_SHORTHAND

void LogException(std::u16string_view text, const std::exception& error) {
  // Written out by hand because the macro's functions take the text alone.
  try {
    if (TKxLoger* logger = DebugLog()) logger->LogException(text, error);
  } catch (...) {
  }
}
