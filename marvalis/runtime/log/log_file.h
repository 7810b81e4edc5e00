// CLogFile: the XML log file. It is created new (never an existing file, never through a link)
// in a folder only the current user can write to, and kept open by the writer, so the records
// can only ever land in the file that this process created.
#pragma once

#include <memory>
#include <string>

#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

class CLogFile {
 public:
  // The empty document the file starts with, and the closing tag each batch is written before.
  static constexpr char kEmptyDocument[] = "<XML>\r\n</XML>\r\n";
  static constexpr char kClosingTag[] = "</XML>\r\n";
  static constexpr int kMaxNameTries = 64;

  // Creates "%s\Zel_%ld.xml" from the private log folder and the tick count; a name that exists
  // already is skipped for the next number. Null with the Windows error in *error on failure.
  static std::unique_ptr<CLogFile> Create(DWORD* error);
  // The same in a given folder (Windows form, with or without its trailing backslash).
  static std::unique_ptr<CLogFile> CreateIn(const CBstr& folder, DWORD* error);

  ~CLogFile();
  CLogFile(const CLogFile&) = delete;
  CLogFile& operator=(const CLogFile&) = delete;

  // Inserts the bytes in front of the closing tag. 0, or the Windows error of the failing call.
  [[nodiscard]] DWORD Append(const std::string& bytes);
  const CBstr& Path() const { return path_; }

 private:
  CLogFile(HANDLE file, const CBstr& path) : file_(file), path_(path) {}
  HANDLE file_;
  CBstr path_;
};

// The folder that holds the log file: the temporary folder when it belongs to the current user
// and no one else may write to it, else a private subfolder of it made for this user. Windows
// form, ending in "\". 0 or the Windows error.
[[nodiscard]] DWORD GetPrivateLogFolder(CBstr& folder);
