#include "log/api_call_logger.h"

#include "files/file_methods.h"
#include "kx/clock.h"
#include "kx/codepage.h"
#include "kx/format.h"
#include "kx/module.h"
#include "kx/module_self.h"
#include "log/log_settings.h"
#include "text/string_methods.h"

namespace ApiCall {

namespace {

constexpr char16_t kCrLf[] = u"\r\n";

std::u16string Upper(std::u16string_view text) { return UpperCaseFileName(text); }

std::u16string Stamp(const SYSTEMTIME& t) {
  return LogLineTime(t) + KxFormat(u":%u>> ", unsigned{t.wMilliseconds});
}

[[noreturn]] void RaiseLogError(const std::u16string& name, DWORD error) {
  throw EApiCallLogError(LogFileErrorText(name, error), error);
}

// The file name of the library that holds this code.
std::u16string LibraryFileName() {
  char16_t name[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameW(KxThisModule(), name, MAX_PATH);
  const std::u16string path(name, length < MAX_PATH ? length : MAX_PATH);
  return path.substr(path.rfind(u'\\') + 1);
}

}  // namespace

std::u16string LogFilePrefix(std::u16string_view libraryFileName) {
  return !libraryFileName.empty() && libraryFileName.front() == u'J' ? u"MP_" : u"";
}

TKxLoger::TKxLoger() : moduleFolderName_(GetModuleFolderName()) { InitializeCriticalSection(&lock_); }

TKxLoger::~TKxLoger() {
  {
    KxSectionLock lock(lock_);
    if (enabled_ && fileOpen_) {
      try {
        WriteLine(u"End of logfile.");
      } catch (const EApiCallLogError&) {
        // Nothing is left to report it to.
      }
    }
    file_.Close();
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

void TKxLoger::LogFailure(std::u16string_view message) {
  KxSectionLock lock(lock_);
  if (!enabled_) return;
  if (!html_) {
    WriteLine(message);
    WriteSeparator();
    return;
  }
  OpenBlock(u"<B><FONT COLOR=\"Red\">");
  WriteLine(message);
  WritePlainLine(u"</B>" + lineEnd_ + lineEnd_ + lineEnd_ + lineEnd_ + u"<FONT COLOR=\"BLACK\">");
}

void TKxLoger::LogError(std::u16string_view message) {
  KxSectionLock lock(lock_);
  if (!enabled_) return;
  if (html_) {
    LogFailure(message);  // the section is recursive
    return;
  }
  WriteLine(message);
}

void TKxLoger::LogMessage(std::u16string_view message) {
  KxSectionLock lock(lock_);
  if (!enabled_) return;
  if (!html_) {
    WriteLine(message);
    return;
  }
  OpenBlock(u"</B>");
  WriteLine(message);
  WritePlainLine(u"</B>");
}

void TKxLoger::LogStart(std::u16string_view name) {
  KxSectionLock lock(lock_);
  if (!enabled_) return;
  if (!html_) {
    WriteLine(std::u16string(name) + u" Started:");
    return;
  }
  OpenBlock(u"<B>");
  WriteLine(std::u16string(name) + u" Started:");
  WritePlainLine(u"</B>");
}

void TKxLoger::LogFirstStart(std::u16string_view name) {
  KxSectionLock lock(lock_);
  if (!enabled_) return;
  if (html_) WriteLine(u"");
  LogStart(name);  // the section is recursive
}

void TKxLoger::LogEnd(std::u16string_view name) {
  KxSectionLock lock(lock_);
  if (!enabled_) return;
  if (!html_) {
    WriteLine(std::u16string(name) + u" Ended:");
    WriteSeparator();
    return;
  }
  OpenBlock(u"<B>");
  WriteLine(std::u16string(name) + u" Ended:");
  WritePlainLine(u"</B>" + lineEnd_ + lineEnd_ + lineEnd_);
}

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

int32_t TKxLoger::LineCount() const {
  KxSectionLock lock(lock_);
  return lineCount_;
}

void TKxLoger::WriteLine(std::u16string_view message) {
  if (!enabled_) return;
  SYSTEMTIME now{};
  GetLocalTime(&now);
  const std::u16string line = Stamp(now) + std::u16string(message) + lineEnd_ + kCrLf;
  RollOverWhenFull();
  Write(line);
  ++lineCount_;
}

void TKxLoger::OpenBlock(std::u16string_view text) {
  // A marker that starts with a plain line goes where its stamped line would: the plain line
  // opens the first file or rolls over, so that no marker is split between two files.
  RollOverWhenFull();
  WritePlainLine(text);
}

void TKxLoger::WritePlainLine(std::u16string_view text) { Write(std::u16string(text) + kCrLf); }

void TKxLoger::WriteSeparator() {
  WritePlainLine(std::u16string(107, u'-'));
  WritePlainLine(u"\r\n\r\n\r\n\r\n");
}

void TKxLoger::RollOverWhenFull() {
  if (maxLines_ > 64 && lineCount_ >= maxLines_) NextFile();
}

void TKxLoger::Write(std::u16string_view text) {
  DWORD error = 0;
  if (!file_.Write(KxToUtf8(text), &error)) RaiseLogError(currentFileName_, error);
}

std::u16string TKxLoger::BuildFileName() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  const std::u16string stem = folder_ + LogFilePrefix(LibraryFileName()) + moduleFolderName_ + u"_" + LogFileTime(now);
  const std::u16string extension = html_ ? u".html" : u".txt";
  std::u16string name = stem + extension;
  for (unsigned n = 2; usedNames_.count(Upper(name)); ++n) name = stem + KxFormat(u"_%u", n) + extension;
  return name;
}

void TKxLoger::NextFile() {
  const std::u16string name = BuildFileName();
  if (fileOpen_) {
    const std::u16string link = html_ ? u"<a href=\"file:///" + name + u"\">" + name + u"</a>" : name;
    DWORD ignored = 0;
    file_.Write(KxToUtf8(u"continue in next file: " + link + kCrLf), &ignored);
    file_.Close();
    fileOpen_ = false;
  }
  OpenFile(name);
}

void TKxLoger::OpenFile(const std::u16string& name) {
  currentFileName_ = name;
  ForceDirectories(folder_);
  DWORD error = 0;
  if (!file_.Create(name, &error)) RaiseLogError(name, error);
  usedNames_.insert(Upper(name));
  fileOpen_ = true;
  lineCount_ = 0;
  WriteLine(u"Start of Logfile:");
}

}  // namespace ApiCall
