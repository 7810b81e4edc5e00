// Line-by-line reading of an 8-bit text file through the platform's file functions, with a
// fixed line limit: a longer line is cut at the limit and the rest of it is skipped.
#pragma once

#include <string>

#include "kx/types.h"

class CIniLineReader {
 public:
  // Longest line handed out, in bytes (the rest of a longer line is dropped).
  static constexpr size_t kMaxLineBytes = 2047;

  explicit CIniLineReader(HANDLE file) : file_(file) {}
  CIniLineReader(const CIniLineReader&) = delete;
  CIniLineReader& operator=(const CIniLineReader&) = delete;

  // The next line without its end ("\n", "\r\n" or a final line without one); false at the end
  // of the file or when reading fails. A UTF-8 byte-order mark at the start is skipped.
  [[nodiscard]] bool Next(std::string* line);

 private:
  [[nodiscard]] bool Fill();

  HANDLE file_;
  char buffer_[4096];
  size_t pos_ = 0;
  size_t end_ = 0;
  bool eof_ = false;
  bool started_ = false;
};
