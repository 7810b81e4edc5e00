// TKxLoger: the switchable diagnostic log of the client units. Off unless the mask is "ALL" (any
// case); when on, every WriteLine adds one line "DD.MM.YY-HH:MM:SS>" + thread tag + "> " + message
// + line end ("<br>" in HTML mode) + CR LF, flushed at once, to a file named
//   <folder><module folder name>_<pid>_<DDMM_HHMMSS>[_<n>].html (or .txt)
// (_<n> only when a file of that name exists). The first line opens the first file, which begins
// with the stamped "Start of Logfile:"; after the line limit the unstamped "continue in next file:
// <name>" (in HTML an anchor to it) ends the file and a new one is opened. A limit of 64 or less
// never opens a file. A file that cannot be made or written raises EInOutError from WriteLine and
// leaves the line count as it was, so the next line tries again.
//
// Thread safety: every member takes the logger's lock; WriteLine holds it for the whole line,
// opening and rolling over included, so lines of several threads never interleave.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "log/log_settings.h"
#include "log/rolling_log.h"

class TKxLoger : public RollingLog {
 public:
  TKxLoger() = default;
  // Writes "End of logfile." when on (opening a first file when none is open) and closes the file.
  ~TKxLoger() override;

  void WriteLine(std::u16string_view message);

 private:
  std::u16string Stamp(const SYSTEMTIME& now) const override;
  std::u16string BuildFileName() override;
  [[noreturn]] void RaiseWriteError(const std::u16string& name, DWORD error) const override;
};

// The calling thread's name in its lines; empty (the default) shows the thread's id instead.
void SetDebugLogThreadName(std::u16string name);

// The logger the settings of section WEB_CLNT_DEBUG give: "MASK" (default "None"), "PATH"
// (default "c:\tmp\", a backslash appended; a missing or read-only folder switches logging off)
// and "MAX LINES" (default 10000; not an integer gives 10000, below 100 gives 100); HTML mode.
std::unique_ptr<TKxLoger> MakeDebugLogFromSettings();
// Makes the module's DebugLog once (later calls do nothing); it lives until the process ends.
void InitDebugLog();
// The module's logger; null before InitDebugLog.
TKxLoger* DebugLog();
