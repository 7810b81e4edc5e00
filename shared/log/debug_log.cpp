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

std::u16string Upper(std::u16string_view text) { return UpperCaseFileName(text); }

[[noreturn]] void RaiseInOut(const std::u16string& name, DWORD error) {
  throw EInOutError(LogFileErrorText(name, error), error);
}

}  // namespace

TKxLoger::TKxLoger() : moduleFolderName_(GetModuleFolderName()) { InitializeCriticalSection(&lock_); }

TKxLoger::~TKxLoger() {
  {
    KxSectionLock lock(lock_);
    if (enabled_) {
      try {
        WriteLocked(u"End of logfile.");
      } catch (const EInOutError&) {
        // Nothing is left to report it to.
      }
      file_.Close();
    }
  }
  DeleteCriticalSection(&lock_);
}

void TKxLoger::SetPath(std::u16string_view folder) {
  KxSectionLock lock(lock_);
  folder_ = folder;
}

void TKxLoger::SetMaxLines(int32_t count) {
  KxSectionLock lock(lock_);
  maxLines_ = count;
}

void TKxLoger::SetHtml(bool on) {
  KxSectionLock lock(lock_);
  html_ = on;
  lineEnd_ = on ? u"<br>" : u"";
}

void TKxLoger::SetMask(std::u16string_view mask) {
  KxSectionLock lock(lock_);
  enabled_ = Upper(mask) == u"ALL";
}

void TKxLoger::SetFormat(std::u16string_view format) { SetHtml(Upper(format) != u"TEXT"); }

bool TKxLoger::Enabled() const {
  KxSectionLock lock(lock_);
  return enabled_;
}

bool TKxLoger::Html() const {
  KxSectionLock lock(lock_);
  return html_;
}

int32_t TKxLoger::MaxLines() const {
  KxSectionLock lock(lock_);
  return maxLines_;
}

std::u16string TKxLoger::Path() const {
  KxSectionLock lock(lock_);
  return folder_;
}

std::u16string TKxLoger::CurrentFileName() const {
  KxSectionLock lock(lock_);
  return currentFileName_;
}

void TKxLoger::WriteLine(std::u16string_view message) {
  KxSectionLock lock(lock_);
  WriteLocked(message);
}

void TKxLoger::WriteLocked(std::u16string_view message) {
  if (!enabled_) return;
  const std::u16string tag = t_threadName.empty() ? KxFormat(u"%u", unsigned{GetCurrentThreadId()}) : t_threadName;
  SYSTEMTIME now{};
  GetLocalTime(&now);
  const std::u16string line = LogLineTime(now) + u">" + tag + u"> " + std::u16string(message) + lineEnd_ + u"\r\n";
  if (maxLines_ > 64 && lineCount_ >= maxLines_) NextFile();
  WriteBytes(KxToUtf8(line));
  ++lineCount_;
}

void TKxLoger::WriteBytes(const std::string& bytes) {
  DWORD error = 0;
  if (!file_.Write(bytes, &error)) RaiseInOut(currentFileName_, error);
}

std::u16string TKxLoger::BuildFileName() const {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  const std::u16string stem =
      folder_ + moduleFolderName_ + KxFormat(u"_%u_", unsigned{GetCurrentProcessId()}) + LogFileTime(now);
  const std::u16string extension = html_ ? u".html" : u".txt";
  // A file begun within the same second as the last one gets a number instead of replacing it.
  std::u16string name = stem + extension;
  for (unsigned n = 1; LogPathExists(name); ++n) name = stem + KxFormat(u"_%u", n) + extension;
  return name;
}

void TKxLoger::NextFile() {
  const std::u16string name = BuildFileName();
  if (fileOpen_) {
    const std::u16string link = html_ ? u"<a href=\"file:///" + name + u"\">" + name + u"</a>" : name;
    DWORD ignored = 0;
    file_.Write(KxToUtf8(u"continue in next file: " + link + u"\r\n"), &ignored);
    file_.Close();
    fileOpen_ = false;
  }
  OpenFile(name);
}

void TKxLoger::OpenFile(const std::u16string& name) {
  currentFileName_ = name;
  ForceDirectories(folder_);
  DWORD error = 0;
  if (!file_.Create(name, &error)) RaiseInOut(name, error);
  fileOpen_ = true;
  lineCount_ = 0;
  WriteLocked(u"Start of Logfile:");
}

void SetDebugLogThreadName(std::u16string name) { t_threadName = std::move(name); }

std::unique_ptr<TKxLoger> MakeDebugLogFromSettings() {
  LogSettings settings = ReadLogSettings(u"WEB_CLNT_DEBUG");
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
  if (g_debugLog.compare_exchange_strong(expected, logger.get())) logger.release();
}

TKxLoger* DebugLog() { return g_debugLog.load(); }
