// ApiCall::TKxLoger: the log of the flat API's exported calls (the library's one instance is
// ApiCallLog, api_call_log.h). Separate from the client units' debug logger (shared/log/), with
// its own stamp and file names; hence its own namespace.
//
// Off unless the mask is "ALL" (any case); when off every operation returns at once. When on,
// the markers write these lines, "stamped" meaning "DD.MM.YY-HH:MM:SS:<ms>>> " + text + line end
// (milliseconds unpadded; line end "<br>" in HTML mode, empty in text mode), every line ending in
// CR LF and flushed at once:
//   marker             HTML mode                                       text mode
//   LogStart(n)        <B> / stamped n+" Started:" / </B>              stamped n+" Started:"
//   LogFirstStart(n)   stamped "" / then as LogStart                   as LogStart
//   LogEnd(n)          <B> / stamped n+" Ended:" / </B><br><br><br>    stamped n+" Ended:" / separator
//   LogMessage(m)      </B> / stamped m / </B>                         stamped m
//   LogError(m)        <B><FONT COLOR="Red"> / stamped m /             stamped m
//                      </B><br><br><br><br><FONT COLOR="BLACK">
//   LogFailure(m)      as LogError                                     stamped m / separator
// The separator is a line of 107 "-" and a line holding four CR LF pairs.
//
// Files: <folder>[MP_]<module folder name>_<DDMM_HHMMSS>[_<n>].html (or .txt), "MP_" when the
// library's own file name starts with a capital "J"; _2, _3, ... only for a name this logger has
// used before (two roll-overs within one second), so no earlier file of the run is replaced. The
// first line a marker writes opens the first file, which starts with the stamped "Start of
// Logfile:"; when a stamped line would pass the line limit (only stamped lines count, "Start of
// Logfile:" as the first), the file ends with the unstamped "continue in next file: " and the new
// name (in HTML an anchor to it) and the marker goes on in a new file. A marker's lines therefore
// stay in one file. A limit of 64 or less never opens a file.
//
// Failures: a file that cannot be made or written raises EApiCallLogError once the lock is left;
// the line count stays, so the next line tries to open a file again.
//
// The settings, the lock and the rolling file are RollingLog's (shared/log/rolling_log.h).
// Thread safety: every operation holds the logger's lock for its whole block of lines, so the
// lines of one marker stay together whichever threads log.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "log/rolling_log.h"
#include "text/exceptions.h"

namespace ApiCall {

// A log file that could not be made or written; the flat API's export boundary catches it.
class EApiCallLogError : public EInOutError {
 public:
  using EInOutError::EInOutError;
};

class TKxLoger : public RollingLog {
 public:
  TKxLoger() = default;
  // "End of logfile." when on and a file is open, then the file is closed.
  ~TKxLoger() override;

  void LogFailure(std::u16string_view message);
  void LogError(std::u16string_view message);
  void LogMessage(std::u16string_view message);
  void LogStart(std::u16string_view name);
  void LogFirstStart(std::u16string_view name);
  void LogEnd(std::u16string_view name);

 private:
  // These run under the caller's hold of the lock.
  void OpenBlock(std::u16string_view text);
  void WritePlainLine(std::u16string_view text);
  void WriteSeparator();

  std::u16string Stamp(const SYSTEMTIME& now) const override;
  std::u16string BuildFileName() override;
  [[noreturn]] void RaiseWriteError(const std::u16string& name, DWORD error) const override;
  void FileOpened(const std::u16string& name) override;

  std::set<std::u16string> usedNames_;  // upper case
};

// The prefix of the files of a library of this file name: "MP_" when it starts with a capital
// "J", else empty.
std::u16string LogFilePrefix(std::u16string_view libraryFileName);

}  // namespace ApiCall
