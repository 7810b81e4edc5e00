/*
 * Writes stamped lines to a file and moves on to a new one when the line limit is reached.
 * WriteStampedLine builds the line, lets RollOverWhenFull replace a full file through NextFile and
 * OpenFile, then writes and counts it. The settings, file and count share one lock, which the
 * public members take and the protected ones expect to be held.
 */
#include "log/rolling_log.h"

#include "files/file_methods.h"
#include "kx/clock.h"
#include "kx/codepage.h"
#include "log/log_settings.h"
#include "text/string_methods.h"

RollingLog::RollingLog() : moduleFolderName_(GetModuleFolderName()) { InitializeCriticalSection(&lock_); }

RollingLog::~RollingLog() {
  file_.Close();
  DeleteCriticalSection(&lock_);
}

void RollingLog::SetPath(std::u16string_view folder) {
  KxSectionLock lock(lock_);
  folder_ = folder;
}

void RollingLog::SetMaxLines(int32_t count) {
  KxSectionLock lock(lock_);
  maxLines_ = count;
}

void RollingLog::SetHtml(bool on) {
  KxSectionLock lock(lock_);
  html_ = on;
  lineEnd_ = on ? u"<br>" : u"";
}

void RollingLog::SetMask(std::u16string_view mask) {
  KxSectionLock lock(lock_);
  enabled_ = UpperCaseFileName(mask) == u"ALL";
}

void RollingLog::SetFormat(std::u16string_view format) { SetHtml(UpperCaseFileName(format) != u"TEXT"); }

bool RollingLog::Enabled() const {
  KxSectionLock lock(lock_);
  return enabled_;
}

bool RollingLog::Html() const {
  KxSectionLock lock(lock_);
  return html_;
}

int32_t RollingLog::MaxLines() const {
  KxSectionLock lock(lock_);
  return maxLines_;
}

std::u16string RollingLog::Path() const {
  KxSectionLock lock(lock_);
  return folder_;
}

std::u16string RollingLog::CurrentFileName() const {
  KxSectionLock lock(lock_);
  return currentFileName_;
}

int32_t RollingLog::LineCount() const {
  KxSectionLock lock(lock_);
  return lineCount_;
}

void RollingLog::WriteStampedLine(std::u16string_view message) {
  if (!enabled_) return;
  SYSTEMTIME now{};
  GetLocalTime(&now);
  // Built before the rollover, so this line's time is never later than that of the "Start of
  // Logfile:" line it may trigger.
  const std::u16string line = Stamp(now) + std::u16string(message) + lineEnd_ + u"\r\n";
  RollOverWhenFull();
  WriteText(line);
  // Counted only after a successful write. With a limit of 100, a file holds its start line and 99
  // messages before the next message opens another.
  ++lineCount_;
}

void RollingLog::RollOverWhenFull() {
  if (maxLines_ > 64 && lineCount_ >= maxLines_) NextFile();
}

void RollingLog::WriteText(std::u16string_view text) {
  DWORD error = 0;
  if (!file_.Write(KxToUtf8(text), &error)) RaiseWriteError(currentFileName_, error);
}

void RollingLog::NextFile() {
  // The name is settled while the old file is still open, because that file's last line has to
  // quote it.
  const std::u16string name = BuildFileName();
  if (fileOpen_) {
    const std::u16string link = html_ ? u"<a href=\"file:///" + name + u"\">" + name + u"</a>" : name;
    // Losing the link to the next file must not keep that file from being opened.
    DWORD ignored = 0;
    file_.Write(KxToUtf8(u"continue in next file: " + link + u"\r\n"), &ignored);
    file_.Close();
    // Cleared before OpenFile, so that if opening fails, the retry does not try to write a second
    // link into the closed file.
    fileOpen_ = false;
  }
  OpenFile(name);
}

void RollingLog::OpenFile(const std::u16string& name) {
  currentFileName_ = name;
  ForceDirectories(folder_);
  DWORD error = 0;
  if (!file_.Create(name, &error)) RaiseWriteError(name, error);
  FileOpened(name);
  fileOpen_ = true;
  // Must be reset before the start line is written: that call checks the limit again, and the old
  // count would open yet another file without end.
  lineCount_ = 0;
  WriteStampedLine(u"Start of Logfile:");
}
