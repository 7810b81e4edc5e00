// RollingLog: what the client units' loggers share (the debug log's TKxLoger and the flat API's
// log of exported calls): the settings, the lock, and one file that rolls over after a number of
// stamped lines. Each logger gives its own stamp, file name and error, and decides which lines it
// writes.
//
// Off unless the mask is "ALL" (any case). The line count starts at the largest integer, so the
// first stamped line opens the first file, which begins with the stamped "Start of Logfile:";
// once the count reaches the limit, the unstamped "continue in next file: <name>" (in HTML an
// anchor to it) ends the file and the next one is opened. A limit of 64 or less never opens a
// file. Every line ends in CR LF and reaches the file at once. A file that cannot be made or
// written raises the logger's error and leaves the count as it was, so the next line tries again.
//
// Thread safety: the public members take the lock; the protected ones run under the caller's hold
// of it (the lock is recursive).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kx/sync.h"
#include "log/log_file.h"

class RollingLog {
 public:
  RollingLog(const RollingLog&) = delete;
  RollingLog& operator=(const RollingLog&) = delete;

  void SetPath(std::u16string_view folder);  // ending in a backslash
  void SetMaxLines(int32_t count);
  // HTML mode on or off; the line end becomes "<br>" or empty.
  void SetHtml(bool on);
  void SetMask(std::u16string_view mask);
  // "TEXT" (any case) selects text mode; any other text HTML mode.
  void SetFormat(std::u16string_view format);

  bool Enabled() const;
  bool Html() const;
  int32_t MaxLines() const;
  std::u16string Path() const;
  // The file being written; empty before the first.
  std::u16string CurrentFileName() const;
  // The stamped lines of the current file ("Start of Logfile:" included).
  int32_t LineCount() const;

 protected:
  RollingLog();
  // Closes the file. A logger that ends its file with a line writes it in its own destructor.
  virtual ~RollingLog();

  // Nothing when off; else the stamp, the message and the line end as one line, after rolling
  // over when the file is full (the stamp is taken first).
  void WriteStampedLine(std::u16string_view message);
  // Opens the first file, or the next one when the current one is full.
  void RollOverWhenFull();
  // The text as it stands (a line brings its own CR LF).
  void WriteText(std::u16string_view text);

  // The stamp that begins a line written at `now`.
  virtual std::u16string Stamp(const SYSTEMTIME& now) const = 0;
  // The full name of the next file.
  virtual std::u16string BuildFileName() = 0;
  [[noreturn]] virtual void RaiseWriteError(const std::u16string& name, DWORD error) const = 0;
  // Told of every file opened.
  virtual void FileOpened(const std::u16string& name) {}

  mutable CRITICAL_SECTION lock_;
  LogFile file_;
  std::u16string lineEnd_ = u"<br>";
  std::u16string currentFileName_;
  bool enabled_ = false;
  bool html_ = true;
  int32_t maxLines_ = 10000;
  std::u16string folder_;
  bool fileOpen_ = false;
  int32_t lineCount_ = INT32_MAX;  // the first line opens the first file
  std::u16string moduleFolderName_;

 private:
  void NextFile();
  void OpenFile(const std::u16string& name);
};
