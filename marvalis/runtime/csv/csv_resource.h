// CCSVResource: a comma-separated resource file with a version line, read and written one row at a
// time (the import object names the fields of a row "Col0", "Col1", ...).
//
// The file is 8-bit text in text mode: a line end is "\n" in the program and "\r\n" on disk; a
// bare "\n" on disk is a line end too. The writer puts "Version 1.0" first and every field in
// double quotes with inner double quotes doubled. The reader takes quoted and unquoted fields;
// inside quotes commas and line ends belong to the field. An empty line or the end of the file
// ends the data.
//
// Every growable text has a hard maximum (the row limit given at construction): a longer row is
// an error, never an unbounded allocation.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "kx/windows.h"

class CCSVResource {
 public:
  using Row = std::vector<std::string>;

  // The largest row (all its fields together, in bytes) that Open and ReadDataRow accept.
  static constexpr size_t kDefaultMaxRowBytes = size_t{16} << 20;

  explicit CCSVResource(size_t maxRowBytes = kDefaultMaxRowBytes);
  virtual ~CCSVResource();  // closes the file (a failure to flush is not reported here)
  CCSVResource(const CCSVResource&) = delete;
  CCSVResource& operator=(const CCSVResource&) = delete;

  // Opens the file for reading; false when it cannot be opened. A first line that begins with
  // "Version" (case-sensitive) is the version; otherwise the version is "No version specified" and
  // that line is the first data row. A file already open is closed first. Throws CGenException
  // (KxOLE_GENERROR) when the first line is longer than the row limit.
  [[nodiscard]] virtual bool Open(const WCHAR* path);
  // Creates or empties the file and writes the version line "Version 1.0". Throws CGenException
  // (KxOLE_ERROR_FILESYSTEM, "Cannot open file <path>") when it cannot be opened or written.
  virtual void Create(const WCHAR* path);
  // Closes the file. Throws CGenException (KxOLE_ERROR_FILESYSTEM) when written data could not be
  // flushed; the file is closed all the same.
  virtual void Close();
  // Reads one row and appends its fields to `fields`. False, with `fields` left as it was, when no
  // file is open or the row is empty (an empty line or the end of the file). Throws CGenException
  // (KxOLE_GENERROR) for a row longer than the row limit.
  [[nodiscard]] virtual bool ReadDataRow(Row& fields);
  // Writes one row: every field through EncodeToCsv, joined by ",", and a line end. An empty row
  // or no open file writes nothing. Throws CGenException (KxOLE_ERROR_FILESYSTEM) when the write fails.
  virtual void WriteDataRow(const Row& fields);
  // Writes a line end alone: the line of a row without fields, which WriteDataRow leaves out. No
  // open file writes nothing. Throws CGenException (KxOLE_ERROR_FILESYSTEM) when the write fails.
  virtual void WriteEmptyLine();

  // The text with every double quote doubled, enclosed in double quotes.
  static std::string EncodeToCsv(const std::string& text);

  const std::u16string& Path() const { return path_; }
  const std::string& Version() const { return version_; }
  bool IsOpen() const { return file_ != nullptr; }

 private:
  // Drops the file open now (unflushed data unchecked), takes `path` and gives its host path
  // (empty when it has none).
  std::string StartOver(const WCHAR* path);
  // Reads one row's fields into `fields`; false at an empty row.
  [[nodiscard]] bool ReadAndParseLineFromFile(Row& fields);
  // The next character in text mode ("\r\n" read as "\n"), or EOF.
  int ReadChar();
  void WriteText(const std::string& text);
  [[noreturn]] void ThrowRowTooLong() const;

  FILE* file_ = nullptr;
  std::u16string path_;
  std::string version_;
  size_t maxRowBytes_;
  bool writing_ = false;
};
