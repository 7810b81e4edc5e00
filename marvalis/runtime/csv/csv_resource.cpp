/*
 * Reads and writes comma-separated rows through one FILE handle, which is open either for reading
 * or for writing. Open or Create has to succeed first: each goes through StartOver, which drops
 * the previous file, and then sets the direction that the row methods check. The file is opened in
 * binary mode both ways, so ReadChar and WriteText translate between "\n" and "\r\n" themselves.
 * Callers see bare field texts, as the parser strips the quotes that EncodeToCsv adds.
 */
#include "runtime/csv/csv_resource.h"

#include <cerrno>

#include "kx/files.h"
#include "kx/format.h"
#include "KxAPIOLELib_fwd.h"
#include "runtime/errors/gen_exception.h"
#include "runtime/errors/module_strings.h"
#include "runtime/log/log_record.h"

namespace {

constexpr char kVersionLine[] = "Version 1.0";
constexpr char kVersionPrefix[] = "Version";
constexpr size_t kVersionPrefixLength = sizeof(kVersionPrefix) - 1;
constexpr char kNoVersion[] = "No version specified";
constexpr UINT kCannotOpenFileString = 130;

[[noreturn]] void ThrowFileError(const std::u16string& path) {
  const CBstrFromResourceId format(kCannotOpenFileString);
  const std::u16string message = KxFormat(format.GetString(), path.c_str());
  throw CGenException(KxOLE_ERROR_FILESYSTEM, message.c_str());
}

}  // namespace

CCSVResource::CCSVResource(size_t maxRowBytes) : maxRowBytes_(maxRowBytes) {}

CCSVResource::~CCSVResource() {
  if (file_) std::fclose(file_);
}

// writing_ keeps its old value here. The row methods test file_ first, and Open and Create set the
// flag as soon as they hold a new file.
std::string CCSVResource::StartOver(const WCHAR* path) {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  // Stored before the open is tried, so that the error Create throws can name the path.
  path_ = path ? path : u"";
  version_.clear();
  return KxHostPath(path_.c_str());
}

bool CCSVResource::Open(const WCHAR* path) {
  const std::string host = StartOver(path);
  if (host.empty()) return false;
  file_ = std::fopen(host.c_str(), "rb");
  if (!file_) return false;
  writing_ = false;

  // The first line as it stands, up to the first line end outside double quotes.
  std::string line;
  bool quoted = false;
  for (int c = ReadChar(); c != EOF; c = ReadChar()) {
    if (c == '\n' && !quoted) break;
    if (c == '"') quoted = !quoted;
    // Tested before the append, so a line of exactly maxRowBytes_ bytes still passes.
    if (line.size() >= maxRowBytes_) ThrowRowTooLong();
    line += static_cast<char>(c);
  }
  // A row from WriteDataRow starts with a double quote, so a first field such as "Version 2" is
  // not taken for the version line.
  if (line.compare(0, kVersionPrefixLength, kVersionPrefix) == 0) {
    version_ = line;
  } else {
    version_ = kNoVersion;
    // Back to the first byte, so that ReadDataRow delivers this line as data. rewind also clears
    // the end-of-file state that a file of one unended line leaves behind.
    std::rewind(file_);
  }
  return true;
}

void CCSVResource::Create(const WCHAR* path) {
  const std::string host = StartOver(path);
  if (!host.empty()) file_ = std::fopen(host.c_str(), "wb");
  if (!file_) ThrowFileError(path_);
  writing_ = true;
  WriteText(std::string(kVersionLine) + "\n");
}

void CCSVResource::Close() {
  if (!file_) return;
  FILE* file = file_;
  // Cleared before fclose, because the handle is gone even when fclose fails: after the throw
  // below, neither the destructor nor a second Close touches it again.
  file_ = nullptr;
  const bool flushed = std::fclose(file) == 0;
  if (writing_ && !flushed) ThrowFileError(path_);
}

bool CCSVResource::ReadDataRow(Row& fields) {
  CLogRecord record("CCSVResource::ReadDataRow", true, true, false, this, g_pLogMQ);
  record.AddMsg(u"Entered \n");
  if (!file_ || writing_) return false;
  const size_t before = fields.size();
  const bool read = ReadAndParseLineFromFile(fields);
  if (!read) fields.resize(before);
  return read;
}

// Each pass of the outer loop gathers one field and stops at a comma, a line end or EOF. For
// "a""b" on disk, the first quote is dropped, the second is kept, the third counts as an opening
// one and is dropped, and the last is kept and then popped, which gives a"b.
bool CCSVResource::ReadAndParseLineFromFile(Row& fields) {
  CLogRecord record("CCSVResource::ReadAndParseLineFromFile", true, true, false, this, g_pLogMQ);
  record.AddMsg(u"Entered \n");
  size_t rowBytes = 0;
  bool quoted = false;
  bool rowEnded = false;
  std::string field;
  while (!rowEnded) {
    field.clear();
    bool lastWasQuote = false;
    for (;;) {
      const int c = ReadChar();
      if (c == EOF) {
        rowEnded = true;
        break;
      }
      if (c == '\n' && !quoted) {
        rowEnded = true;
        break;
      }
      if (c == ',' && !quoted) break;
      lastWasQuote = c == '"';
      if (c == '"') {
        // An opening quote is dropped; a closing one is kept until we know whether a second quote
        // follows (a doubled quote) or the field ends (then it is removed below).
        const bool opening = !quoted;
        quoted = !quoted;
        if (opening) continue;
      }
      // The count runs over the whole row, not per field, so many short fields reach the limit
      // too. Commas and opening quotes are not counted.
      if (++rowBytes > maxRowBytes_) ThrowRowTooLong();
      field += static_cast<char>(c);
    }
    if (lastWasQuote && !field.empty()) field.pop_back();
    fields.push_back(field);
  }
  if (fields.size() == 1 && field.empty()) return false;
  record.AddMsg(u"Exit \n");
  return true;
}

void CCSVResource::WriteDataRow(const Row& fields) {
  if (!file_ || !writing_ || fields.empty()) return;
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) line += ',';
    line += EncodeToCsv(fields[i]);
  }
  line += '\n';
  WriteText(line);
}

void CCSVResource::WriteEmptyLine() {
  if (!file_ || !writing_) return;
  // ReadDataRow returns false at such a line, just as at the end of the file.
  WriteText("\n");
}

std::string CCSVResource::EncodeToCsv(const std::string& text) {
  CLogRecord record("CCSVResource::EncodeToCsv", true, true, false, nullptr, g_pLogMQ);
  record.AddMsg(u"Entered \n");
  std::string encoded;
  encoded.reserve(text.size() + 2);
  encoded += '"';
  for (char c : text) {
    if (c == '"') encoded += '"';
    encoded += c;
  }
  encoded += '"';
  record.AddMsg(u"Exit \n");
  return encoded;
}

int CCSVResource::ReadChar() {
  const int c = std::getc(file_);
  if (c != '\r') return c;
  const int next = std::getc(file_);
  if (next == '\n') return '\n';
  // A lone "\r" is data. The character after it goes back to the stream, so in "\r\r\n" the second
  // "\r" can still pair with the "\n".
  if (next != EOF) std::ungetc(next, file_);
  return c;
}

void CCSVResource::WriteText(const std::string& text) {
  std::string disk;
  disk.reserve(text.size() + 8);
  for (char c : text) {
    // This also applies to line ends inside quoted fields; ReadChar turns them back into "\n".
    if (c == '\n') disk += '\r';
    disk += c;
  }
  if (std::fwrite(disk.data(), 1, disk.size(), file_) != disk.size()) ThrowFileError(path_);
}

void CCSVResource::ThrowRowTooLong() const {
  const std::u16string message =
      KxFormat(u"The CSV file %s holds a row longer than %u bytes.", path_.c_str(), static_cast<unsigned>(maxRowBytes_));
  throw CGenException(KxOLE_GENERROR, message.c_str());
}
