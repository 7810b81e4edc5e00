// One log file open for writing: made with every missing folder above it. Nothing is buffered
// here: each write reaches the file at once (a reader sees every line written), without waiting
// for the disk. Shared by the loggers of the client units; what each writes is its own.
#pragma once

#include <string>
#include <string_view>

#include "kx/types.h"

class LogFile {
 public:
  LogFile() = default;
  ~LogFile() { Close(); }
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Creates (or empties) the file; false with the Win32 error when it cannot be made.
  bool Create(const std::u16string& name, DWORD* error);
  // Writes the bytes; false with the Win32 error when not all reached the file.
  bool Write(std::string_view bytes, DWORD* error);
  void Close();
  bool IsOpen() const { return file_ != nullptr; }

 private:
  void* file_ = nullptr;  // the platform's file handle while open
};

// The message of a log file that could not be made or written: "I/O error <error> writing "<name>"".
std::u16string LogFileErrorText(const std::u16string& name, DWORD error);

// Whether a file or folder of that name exists.
bool LogPathExists(const std::u16string& path);
