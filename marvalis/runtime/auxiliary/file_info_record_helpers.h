// Small file helpers of the upload and download code.
#pragma once

#include <string>
#include <vector>

#include "kx/types.h"

class _bstr_t;

namespace NAuxiliary {

class IAbsoluteFilePath;

// Makes every missing folder of an absolute path. True when the folder exists afterwards; false
// when the path names an existing file or an unreadable entry, when its root does not exist, or
// when a folder cannot be made.
bool CreatePath(const IAbsoluteFilePath& path);

// A copy of text without its trailing backslashes.
std::u16string TrimTrailingBackslashes(const std::u16string& text);

// One file handle opened for reading; closed when the holder goes.
class CFileHandleHolder {
 public:
  CFileHandleHolder() = default;
  ~CFileHandleHolder();
  CFileHandleHolder(const CFileHandleHolder&) = delete;
  CFileHandleHolder& operator=(const CFileHandleHolder&) = delete;

  HANDLE Handle() const { return handle_; }
  bool IsOpened() const { return opened_; }

 private:
  friend bool OpenFileForRead(CFileHandleHolder& holder, const IAbsoluteFilePath& root, const WCHAR* relative_path);
  friend void CloseFileHandle(CFileHandleHolder& holder);

  HANDLE handle_ = INVALID_HANDLE_VALUE;
  bool opened_ = false;
};

// Closes what the holder has, then opens root + relative path for reading (others may read and
// write it meanwhile). False when root is not an existing folder or the file cannot be opened.
bool OpenFileForRead(CFileHandleHolder& holder, const IAbsoluteFilePath& root, const WCHAR* relative_path);
void CloseFileHandle(CFileHandleHolder& holder);

// The most positions an index text may mark.
constexpr int kMaxIndexSetPositions = 1 << 20;

// A text of '0' and '1' with a '1' at every listed position, as long as the largest index + 1
// (0, 2 and 5 give "101001"); no indexes give an empty text. Throws CServerException
// (E_INVALIDARG) for a negative index or one of kMaxIndexSetPositions or more.
void IndexSetToText(const std::vector<int>& indexes, _bstr_t& out);

}  // namespace NAuxiliary
