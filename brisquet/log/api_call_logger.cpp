/*
 * Turns call markers into blocks of log lines, as HTML or plain text. A marker method takes the
 * recursive lock, returns at once when logging is off, opens its block through OpenBlock in HTML
 * mode and then mixes stamped lines with unstamped ones. RollingLog does the writing and rolling,
 * and gets the stamp, the file names and the exception type from the overrides here. The set of
 * used names is the state that links one file of a run to the next.
 */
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

// The file name of the library that holds this code.
std::u16string LibraryFileName() {
  char16_t name[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameW(KxThisModule(), name, MAX_PATH);
  // GetModuleFileNameW returns 0 on failure, so the name is then empty and gets no prefix; for a
  // path that was cut it returns the buffer size, hence the cap.
  const std::u16string path(name, length < MAX_PATH ? length : MAX_PATH);
  // Without a backslash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole text.
  return path.substr(path.rfind(u'\\') + 1);
}

}  // namespace

std::u16string LogFilePrefix(std::u16string_view libraryFileName) {
  return !libraryFileName.empty() && libraryFileName.front() == u'J' ? u"MP_" : u"";
}

TKxLoger::~TKxLoger() {
  KxSectionLock lock(lock_);
  if (!enabled_ || !fileOpen_) return;
  try {
    // The end line has to be written here: after this destructor, virtual calls no longer reach
    // Stamp and the other overrides.
    WriteStampedLine(u"End of logfile.");
  } catch (const EApiCallLogError&) {
    // Nothing is left to report it to.
  }
  file_.Close();
}

void TKxLoger::LogFailure(std::u16string_view message) {
  KxSectionLock lock(lock_);
  if (!enabled_) return;
  if (!html_) {
    WriteStampedLine(message);
    WriteSeparator();
    return;
  }
  OpenBlock(u"<B><FONT COLOR=\"Red\">");
  WriteStampedLine(message);
  WritePlainLine(u"</B>" + lineEnd_ + lineEnd_ + lineEnd_ + lineEnd_ + u"<FONT COLOR=\"BLACK\">");
}

void TKxLoger::LogError(std::u16string_view message) {
  KxSectionLock lock(lock_);
  if (!enabled_) return;
  if (html_) {
    LogFailure(message);  // the section is recursive
    return;
  }
  WriteStampedLine(message);
}

void TKxLoger::LogMessage(std::u16string_view message) {
  KxSectionLock lock(lock_);
  if (!enabled_) return;
  if (!html_) {
    WriteStampedLine(message);
    return;
  }
  OpenBlock(u"</B>");
  WriteStampedLine(message);
  WritePlainLine(u"</B>");
}

void TKxLoger::LogStart(std::u16string_view name) {
  KxSectionLock lock(lock_);
  if (!enabled_) return;
  if (!html_) {
    WriteStampedLine(std::u16string(name) + u" Started:");
    return;
  }
  OpenBlock(u"<B>");
  WriteStampedLine(std::u16string(name) + u" Started:");
  WritePlainLine(u"</B>");
}

void TKxLoger::LogFirstStart(std::u16string_view name) {
  KxSectionLock lock(lock_);
  if (!enabled_) return;
  if (html_) WriteStampedLine(u"");
  LogStart(name);  // the section is recursive
}

void TKxLoger::LogEnd(std::u16string_view name) {
  KxSectionLock lock(lock_);
  if (!enabled_) return;
  if (!html_) {
    WriteStampedLine(std::u16string(name) + u" Ended:");
    WriteSeparator();
    return;
  }
  OpenBlock(u"<B>");
  WriteStampedLine(std::u16string(name) + u" Ended:");
  WritePlainLine(u"</B>" + lineEnd_ + lineEnd_ + lineEnd_);
}

void TKxLoger::OpenBlock(std::u16string_view text) {
  // A marker that starts with a plain line goes where its stamped line would: the plain line
  // opens the first file or rolls over, so that no marker is split between two files.
  RollOverWhenFull();
  WritePlainLine(text);
}

void TKxLoger::WritePlainLine(std::u16string_view text) { WriteText(std::u16string(text) + kCrLf); }

void TKxLoger::WriteSeparator() {
  WritePlainLine(std::u16string(107, u'-'));
  // WritePlainLine adds its own CR LF, so this call writes five line ends in a row.
  WritePlainLine(u"\r\n\r\n\r\n\r\n");
}

std::u16string TKxLoger::Stamp(const SYSTEMTIME& now) const {
  return LogLineTime(now) + KxFormat(u":%u>> ", unsigned{now.wMilliseconds});
}

void TKxLoger::RaiseWriteError(const std::u16string& name, DWORD error) const {
  throw EApiCallLogError(LogFileErrorText(name, error), error);
}

void TKxLoger::FileOpened(const std::u16string& name) { usedNames_.insert(Upper(name)); }

std::u16string TKxLoger::BuildFileName() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  const std::u16string stem = folder_ + LogFilePrefix(LibraryFileName()) + moduleFolderName_ + u"_" + LogFileTime(now);
  const std::u16string extension = html_ ? u".html" : u".txt";
  std::u16string name = stem + extension;
  // Names carry the time to the second, so a second file within it becomes stem_2 and a third
  // stem_3; upper case makes the comparison ignore case, as Windows file names do.
  for (unsigned n = 2; usedNames_.count(Upper(name)); ++n) name = stem + KxFormat(u"_%u", n) + extension;
  return name;
}

}  // namespace ApiCall
