// The zip reader: unpacks a whole archive (the format zipper.h describes, or any ordinary zip
// archive) into a target folder.
//
// The archive comes from outside, so its names are checked before anything is written: a first
// pass over the central directory refuses the archive (CZipPathError) when a name is empty,
// absolute, has a drive, holds a "." or ".." component or a character below U+0020. While
// unpacking, an entry whose path below the target passes through a symbolic link is refused the
// same way, and files are created anew, never through a link. There is no limit on sizes or counts:
// a disk that fills up fails the write like any other.
//
// Failures are thrown as zip_errors.h says. Files written before a failure stay; the folders'
// times are set also when the entries end with an error. One object per extraction at a time.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "kx/types.h"

class CUnzipper {
 public:
  static constexpr DWORD kBufferSize = 0x20000;  // one copy buffer: memory does not grow with file size

  explicit CUnzipper(std::u16string target_folder);
  virtual ~CUnzipper();
  CUnzipper(const CUnzipper&) = delete;
  CUnzipper& operator=(const CUnzipper&) = delete;

  // Unpacks every entry of the archive at `archive_path` (a Windows-form path) into the target
  // folder: "/" becomes "\", a name ending in "/" is a folder, missing folders are made, a file
  // in the way (read-only or not) is replaced, and every file and folder takes the entry's DOS time
  // as UTC (access times are kept). An archive that cannot be opened, or whose directory cannot
  // be walked to its end, throws the minizip positioning result as it is (-102, -103, ...) once
  // the entries before the damage are written. An archive without entries (its end record alone)
  // writes nothing and succeeds.
  void Extract(const std::u16string& archive_path);

  // A minizip reader result as an error number: -1 the C runtime's errno, -102 22, -103 11,
  // -105 (a CRC error) 23, any other failure 1; 0 stays 0.
  static int UnzipErrorToErrno(int result);

 private:
  using FolderTimes = std::map<std::u16string, unsigned long>;  // folder with one "\" -> DOS time

  void ExtractEntry(void* archive, const std::u16string& target, FolderTimes& folders);
  void ExtractFile(void* archive, const std::u16string& destination, unsigned long dos_time,
                   const std::u16string& entry_name);

  std::u16string target_folder_;
  std::vector<BYTE> buffer_;
};
