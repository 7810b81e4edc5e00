// TKxLoger: the transport's diagnostic log. One instance per process, made by InitDebugLog at
// module start-up and never destroyed. Off unless the mask is "ALL" and the folder is writable;
// when on, HTML files of timestamped, thread-tagged lines that roll over after MaxLines lines.
//
// Every message passes one redaction step (kx/log_redaction.h) before it is written, and is
// HTML-escaped in HTML format; markup the logger writes itself stays raw. Logging never throws:
// a failing write drops the line and the next line starts a new file.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>

#include "kx/sync.h"

class TKxLoger {
 public:
  TKxLoger();
  ~TKxLoger();
  TKxLoger(const TKxLoger&) = delete;
  TKxLoger& operator=(const TKxLoger&) = delete;

  // Configuration.
  void SetMask(std::u16string_view mask);      // "ALL" (any case) enables, anything else disables
  void SetFormat(std::u16string_view format);  // "TEXT" (any case) selects text, anything else HTML
  void SetHtmlFormat(bool html);
  void SetMaxLines(int maxLines);
  void SetLogPath(std::u16string_view folder);  // with trailing backslash
  // Lock-free: callers ask it before building a line's text.
  bool Enabled() const;
  // The name of the file lines currently go to; empty before the first line.
  std::u16string FileName() const;

  void LogDebug(std::u16string_view text);
  void LogNotice(std::u16string_view text);
  void LogAlert(std::u16string_view text);
  void LogError(std::u16string_view text);
  void LogException(std::u16string_view text, const std::exception& error);
  void LogStarted(std::u16string_view text);
  void LogApiStarted(std::u16string_view text);
  void LogEnded(std::u16string_view text);
  void LogRawDebug(std::u16string_view text);
  void LogRawBold(std::u16string_view text);
  void LogRawSection(std::u16string_view text);

 private:
  void Markup(std::string_view markup);     // written unchanged, not counted
  void Line(std::u16string_view message);   // time stamp, tag, message, suffix; counted
  void RawLine(std::u16string_view message);  // message and suffix; counted
  void RedLines(std::initializer_list<std::u16string_view> lines);  // the HTML form of alerts and errors
  void Counted(const std::string& utf8Line);
  void Write(std::string_view bytes);
  void RollOverLog();
  void OpenLogFile(const std::u16string& name);
  void CloseLogFile();
  std::u16string MakeLogFileName() const;
  std::string Prepare(std::u16string_view message) const;  // redacted, escaped, UTF-8
  std::string Suffix() const { return html_ ? "<br>" : ""; }

  mutable CRITICAL_SECTION lock_;
  void* file_ = nullptr;  // platform file handle while a file is open
  std::u16string fileName_;
  std::atomic<bool> enabled_{false};
  bool html_ = true;
  int maxLines_ = 10000;
  int32_t lineCount_ = INT32_MAX;  // the first line opens the first file
  std::u16string logPath_;
  std::u16string moduleFolderName_;
};

// The log folder when none is configured: the user's own, made when logging is switched on.
inline constexpr char16_t kDefaultLogFolder[] = u"%LOCALAPPDATA%\\Ferrant\\Log\\";

// The process's logger; null before InitDebugLog.
TKxLoger* DebugLog();
// Reads the log settings (QUILLON_LOG_MASK / QUILLON_LOG_PATH, else section "FERRANT_DEBUG")
// and makes the process's logger. Later calls do nothing.
void InitDebugLog();
// For tests: makes a fresh logger from the current settings in place of the process's one (the
// old one is kept alive, as the logger is never destroyed while threads may hold it).
void ReinitDebugLogForTesting();
// Closes and frees the process's logger when the module that made it is unloaded: by then no
// thread of the module runs, so nothing can still be inside it.
void ShutdownDebugLog();

// Whether a line logged now would be written (there is a logger and it is on). A caller whose
// line costs something to compose (concatenation, KxFormat) asks this first.
bool LogWanted();

// Shorthands on the process's logger; nothing when there is none or it is off.
void LogDebug(std::u16string_view text);
void LogNotice(std::u16string_view text);
void LogAlert(std::u16string_view text);
void LogError(std::u16string_view text);
void LogException(std::u16string_view text, const std::exception& error);
void LogStarted(std::u16string_view text);
void LogApiStarted(std::u16string_view text);
void LogEnded(std::u16string_view text);
void LogRawDebug(std::u16string_view text);
void LogRawBold(std::u16string_view text);
void LogRawSection(std::u16string_view text);

// The calling thread's tag: the class name without a trailing "thread", "thr" or "thrd" and a
// leading "T" before a capital, then "[pid: P, tid: T]". Nothing when the thread has a tag.
void SetThreadLogTag(std::u16string_view threadClassName);
void ClearThreadLogTag();
// The tag a class name gives (without the ids); exposed for tests.
std::u16string ThreadTagBaseName(std::u16string_view threadClassName);
// "DD.MM.YY-HH:MM:SS.zzz" of a local time.
std::u16string FormatLogTime(const SYSTEMTIME& time);
// The last component of the folder that holds the transport module.
std::u16string GetModuleFolderName();
