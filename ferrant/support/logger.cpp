/*
 * Writes log lines as HTML or plain text into files that are replaced by new ones when full. The
 * logging methods take the lock, leave at once when logging is off, and pass message text to Line
 * or RawLine, which prepare it and hand it to Counted; fixed decoration goes through Markup. Both
 * end in Write. The file is opened by the first output that needs it. The private helpers take no
 * lock themselves and rely on the caller holding it, while the thread tags are per-thread and need
 * none.
 */
#include "support/logger.h"

#include <atomic>
#include <cstdio>

#include "kx/clock.h"
#include "kx/codepage.h"
#include "kx/format.h"
#include "kx/sync.h"
#include "kx/thread.h"
#include "support/logger_file.h"
#include "kx/log_redaction.h"
#include "support/wide_string_buffers.h"

namespace {

// A line limit of 64 or less means no limit. A very small one would also be reached by the opening
// lines of a new file, and opening would then call itself again and again.
constexpr int kMinRollOverLines = 64;
constexpr char kHeadLine[] = "<head><meta http-equiv=\"content-type\" content=\"text/html; charset=UTF-8\"><head>";
const std::string kDashes(107, '-');

thread_local std::u16string threadTag;

// Works on UTF-8 bytes: the four characters replaced are ASCII and cannot occur inside a
// multi-byte sequence.
std::string HtmlEscaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::u16string UpperAscii(std::u16string_view text) {
  std::u16string upper(text);
  for (char16_t& c : upper)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return upper;
}

}  // namespace

TKxLoger::TKxLoger() : moduleFolderName_(GetModuleFolderName()) { InitializeCriticalSection(&lock_); }

// Takes no lock, so no other thread may still be logging at this point.
TKxLoger::~TKxLoger() {
  CloseLogFile();
  DeleteCriticalSection(&lock_);
}

void TKxLoger::SetMask(std::u16string_view mask) {
  KxSectionLock g(lock_);
  // There are no levels: "all" in either case turns logging on, and any other mask turns it off.
  enabled_ = UpperAscii(mask) == u"ALL";
}

void TKxLoger::SetFormat(std::u16string_view format) {
  KxSectionLock g(lock_);
  // Any format but "text", an empty one included, selects HTML.
  html_ = UpperAscii(format) != u"TEXT";
}

void TKxLoger::SetHtmlFormat(bool html) {
  KxSectionLock g(lock_);
  html_ = html;
}

void TKxLoger::SetMaxLines(int maxLines) {
  KxSectionLock g(lock_);
  maxLines_ = maxLines;
}

void TKxLoger::SetLogPath(std::u16string_view folder) {
  KxSectionLock g(lock_);
  logPath_.assign(folder);
}

// Read without the lock as a cheap early test; the logging methods test again once they hold it.
bool TKxLoger::Enabled() const { return enabled_.load(std::memory_order_relaxed); }

std::u16string TKxLoger::FileName() const {
  KxSectionLock g(lock_);
  return fileName_;
}

// ---- operations ----

void TKxLoger::LogDebug(std::u16string_view text) {
  KxSectionLock g(lock_);
  if (!enabled_) return;
  Line(text);
}

void TKxLoger::LogNotice(std::u16string_view text) {
  KxSectionLock g(lock_);
  if (!enabled_) return;
  if (html_) Markup("</B>");
  Line(text);
  if (html_) Markup("</B>");
}

// Needs the lock held and HTML mode, since the markup is written without a test of html_.
void TKxLoger::RedLines(std::initializer_list<std::u16string_view> lines) {
  Markup("<B><FONT COLOR=\"Red\">");
  for (std::u16string_view line : lines) Line(line);
  Markup("</B>" + Suffix() + Suffix() + Suffix() + Suffix() + "<FONT COLOR=\"BLACK\">");
}

void TKxLoger::LogAlert(std::u16string_view text) {
  KxSectionLock g(lock_);
  if (!enabled_) return;
  if (!html_) return Line(text);
  RedLines({text});
}

void TKxLoger::LogError(std::u16string_view text) {
  KxSectionLock g(lock_);
  if (!enabled_) return;
  if (html_) return RedLines({text});
  Line(text);
  Markup(kDashes);
  Markup("\r\n\r\n\r\n\r\n");
}

void TKxLoger::LogException(std::u16string_view text, const std::exception& error) {
  KxSectionLock g(lock_);
  if (!enabled_) return;
  const std::u16string message = KxFromUtf8(error.what());
  if (html_) return RedLines({text, message});
  Line(text);
  Line(message);
  Markup(kDashes);
  Markup("");
}

void TKxLoger::LogStarted(std::u16string_view text) {
  KxSectionLock g(lock_);
  if (!enabled_) return;
  if (html_) Markup("<B>");
  Line(std::u16string(text) + u" Started:");
  if (html_) Markup("</B>");
}

void TKxLoger::LogApiStarted(std::u16string_view text) {
  KxSectionLock g(lock_);
  if (!enabled_) return;
  if (html_) Line(u"");
  // LogStarted enters the same critical section again, which Windows allows for the owning thread.
  // Holding it across both calls keeps other threads' lines from falling between the empty line
  // and the heading.
  LogStarted(text);
}

void TKxLoger::LogEnded(std::u16string_view text) {
  KxSectionLock g(lock_);
  if (!enabled_) return;
  if (html_) {
    Markup("<B>");
    Line(std::u16string(text) + u" Ended:");
    Markup("</B>" + Suffix() + Suffix() + Suffix());
    return;
  }
  Line(std::u16string(text) + u" Ended:");
  Markup(kDashes);
  Markup("\r\n\r\n\r\n\r\n");
}

void TKxLoger::LogRawDebug(std::u16string_view text) {
  KxSectionLock g(lock_);
  if (!enabled_) return;
  RawLine(text);
}

void TKxLoger::LogRawBold(std::u16string_view text) {
  KxSectionLock g(lock_);
  if (!enabled_) return;
  if (html_) Markup("<B>");
  RawLine(text);
  if (html_) Markup("</B>");
}

void TKxLoger::LogRawSection(std::u16string_view text) {
  KxSectionLock g(lock_);
  if (!enabled_) return;
  if (html_) Markup("<B>");
  RawLine(text);
  Markup(html_ ? "</B>" + Suffix() + Suffix() : std::string("\r\n\r\n"));
}

// ---- lines and files ----

std::string TKxLoger::Prepare(std::u16string_view message) const {
  // Redaction sees the text as logged, before escaping alters its quotes and ampersands. Markup
  // skips this step, so message text must go through Line or RawLine.
  const std::string utf8 = WideToUTF8(KxRedactLogSecrets(message));
  return html_ ? HtmlEscaped(utf8) : utf8;
}

void TKxLoger::Line(std::u16string_view message) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  std::u16string tag = threadTag;
  // A thread without a tag of its own is identified by its process and thread ids.
  if (tag.empty())
    tag = KxFormat(u"[pid: %u, tid: %u]", static_cast<unsigned>(GetCurrentProcessId()),
                   static_cast<unsigned>(GetCurrentThreadId()));
  Counted(WideToUTF8(FormatLogTime(now)) + ">" + WideToUTF8(tag) + "> " + Prepare(message) + Suffix());
}

void TKxLoger::RawLine(std::u16string_view message) { Counted(Prepare(message) + Suffix()); }

void TKxLoger::Counted(const std::string& utf8Line) {
  // The head and start lines count too: with a limit of 100, a file takes 98 further lines and the
  // next one opens a new file. If that fails, the line is dropped and the next one tries again.
  if (!file_ || (maxLines_ > kMinRollOverLines && lineCount_ >= maxLines_)) RollOverLog();
  if (!file_) return;
  Write(utf8Line + "\r\n");
  // Write may have dropped the file, in which case there is nothing to count.
  if (file_) ++lineCount_;
}

void TKxLoger::Markup(std::string_view markup) {
  // Markup is neither counted nor held to the line limit, so a closing tag follows its line into
  // the same file even when that line was the last one allowed.
  if (!file_) RollOverLog();
  if (!file_) return;
  Write(std::string(markup) + "\r\n");
}

void TKxLoger::Write(std::string_view bytes) {
  // A failed write loses this line only: the file is dropped and the next line starts a new one,
  // and the operation being logged carries on.
  if (!LogFileWrite(file_, bytes)) CloseLogFile();
}

void TKxLoger::CloseLogFile() {
  if (file_) LogFileClose(file_);
  file_ = nullptr;
}

void TKxLoger::RollOverLog() {
  // The new name is made before the old file is closed, because the old file's last line points to
  // it.
  const std::u16string name = MakeLogFileName();
  if (file_) {
    const std::string utf8 = WideToUTF8(name);
    if (html_)
      Write("continue in next file: <a href=\"file:///" + utf8 + "\">" + utf8 + "</a>\r\n");
    else
      Write("continue in next file: " + utf8 + "\r\n");
    CloseLogFile();
  }
  OpenLogFile(name);
}

void TKxLoger::OpenLogFile(const std::u16string& name) {
  file_ = LogFileCreate(logPath_, name);
  if (!file_) return;
  // Set only after a successful creation, so FileName keeps giving the last file opened, even once
  // it is closed.
  fileName_ = name;
  lineCount_ = 0;
  Write(kHeadLine + Suffix() + "\r\n");
  // If the head could not be written the file is gone, and calling Line here would start another
  // roll-over from inside this one.
  if (!file_) return;
  ++lineCount_;
  Line(u"Start of Logfile:");
}

std::u16string TKxLoger::MakeLogFileName() const {
  SYSTEMTIME now;
  GetLocalTime(&now);
  // Process 1234 on 5 March at 14:07:09 gives a base ending in "_1234_0503_140709"; if that file
  // exists, the next names tried end in "_2", "_3" and so on. No separator is put after logPath_.
  const std::u16string base =
      logPath_ + moduleFolderName_ + KxFormat(u"_%u_%02u%02u_%02u%02u%02u", static_cast<unsigned>(GetCurrentProcessId()),
                                              now.wDay, now.wMonth, now.wHour, now.wMinute, now.wSecond);
  const std::u16string extension = html_ ? u".html" : u".txt";
  // Several roll-overs within one second must not replace each other's files.
  std::u16string name = base + extension;
  for (int sequence = 2; (name == fileName_ || LogFileExists(name)) && sequence < 10000; ++sequence)
    name = base + KxFormat(u"_%d", sequence) + extension;
  return name;
}

// ---- thread tags and times ----

std::u16string ThreadTagBaseName(std::u16string_view className) {
  std::u16string name(className);
  for (std::u16string_view suffix : {u"thread", u"thr", u"thrd"}) {
    if (name.size() >= suffix.size() && UpperAscii(name.substr(name.size() - suffix.size())) == UpperAscii(suffix)) {
      name.resize(name.size() - suffix.size());
      // At most one suffix is removed.
      break;
    }
  }
  // The T goes only before another capital: "TSendThread" becomes "Send", while "Test" stays
  // whole.
  if (name.size() >= 2 && name[0] == u'T' && name[1] >= u'A' && name[1] <= u'Z') name.erase(0, 1);
  // A class named just "Thread" would leave nothing, so its full name is used.
  if (name.empty()) name.assign(className);
  return name;
}

void SetThreadLogTag(std::u16string_view threadClassName) {
  // The first tag stays until ClearThreadLogTag, so a nested call does not rename the thread.
  if (!threadTag.empty()) return;
  // A kept thread runs the same class's job again and again: its last tag is taken as it was.
  thread_local std::u16string lastClassName;
  thread_local std::u16string lastTag;
  thread_local DWORD lastProcessId = 0;
  const DWORD processId = GetCurrentProcessId();
  // The tag contains the process id, so it is rebuilt when that changes, as in a forked child.
  if (lastTag.empty() || processId != lastProcessId || threadClassName != lastClassName) {
    lastTag = ThreadTagBaseName(threadClassName) + KxFormat(u"[pid: %u, tid: %u]", static_cast<unsigned>(processId),
                                                           static_cast<unsigned>(GetCurrentThreadId()));
    lastClassName.assign(threadClassName);
    lastProcessId = processId;
  }
  threadTag = lastTag;
}

void ClearThreadLogTag() { threadTag.clear(); }

std::u16string FormatLogTime(const SYSTEMTIME& t) {
  return KxFormat(u"%02u.%02u.%02u-%02u:%02u:%02u.%03u", t.wDay, t.wMonth, t.wYear % 100u, t.wHour, t.wMinute,
                  t.wSecond, t.wMilliseconds);
}
