// The file-information record: one file or folder as it travels between the local disk and the
// server (the file walk fills it from the disk; the record bridges write it into field records and
// read it back).
//
// Size and time keep the 32-bit form of the wire: the size is its low 32 bits, and the time a
// count of seconds since 1970-01-01 UTC of which a record read from the disk keeps the low 32 bits
// (high half 0) and a record read from text the sign-extended 32-bit value.
#pragma once

#include <cstdint>
#include <string>

#include "kx/files.h"
#include "kx/types.h"

namespace NAuxiliary {

class IAbsoluteFilePath;

// Flag bits of a record. The file walk adds its own (file_explore.h).
constexpr DWORD FILE_INFO_FOLDER = 0x01;
constexpr DWORD FILE_INFO_READONLY = 0x02;  // a read-only file; never set on folders
constexpr DWORD FILE_INFO_MARK_N = 0x40;    // never kept on folders

struct CFileInfo {
  std::u16string name;  // the entry's name; for records made from a path, the path as given
  DWORD size = 0;       // low 32 bits of the file size
  LONG p2 = 0;          // carried for the server, never computed here
  int64_t time = 0;     // last write, seconds since 1970-01-01 UTC
  DWORD flags = 0;
  HRESULT error_code = 0;
  std::u16string error_text;
  LONG filter_index = 0;  // the position of the transfer filter that produced the entry

  bool IsFolder() const { return (flags & FILE_INFO_FOLDER) != 0; }
  bool HasError() const { return error_code != 0; }

  // Empty texts, every number 0.
  void Clear();
  // Stores the values with no error.
  void Set(const WCHAR* entry_name, LONG index, DWORD entry_flags, DWORD entry_size, int64_t entry_time, LONG entry_p2);
  // From a directory entry: its name, low size and last-write time; flags gains
  // FILE_INFO_FOLDER for a folder, else FILE_INFO_READONLY for a read-only file.
  void SetFromFindData(const WIN32_FIND_DATAW& data, LONG index, DWORD entry_flags);
  // The entry `path` names below root. When it is the root itself, a folder record named path;
  // otherwise the entry looked up on disk, named path, or the record unchanged when it does not
  // exist. False in that last case.
  bool SetFromPath(const IAbsoluteFilePath& root, LONG index, const WCHAR* path, DWORD entry_flags);
  // A code of 0 with a text becomes E_FAIL, so that a described failure is never read as success.
  void SetError(HRESULT code, const WCHAR* text);

 private:
  void ApplyFolderRule();
};

}  // namespace NAuxiliary
