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

CCSVResource::CCSVResource(size_t maxRowBytes) : m_maxRowBytes(maxRowBytes) {}

CCSVResource::~CCSVResource() {
  if (m_file) std::fclose(m_file);
}

std::string CCSVResource::StartOver(const WCHAR* path) {
  if (m_file) {
    std::fclose(m_file);
    m_file = nullptr;
  }
  m_path = path ? path : u"";
  m_version.clear();
  return KxHostPath(m_path.c_str());
}

bool CCSVResource::Open(const WCHAR* path) {
  const std::string host = StartOver(path);
  if (host.empty()) return false;
  m_file = std::fopen(host.c_str(), "rb");
  if (!m_file) return false;
  m_writing = false;

  // The first line as it stands, up to the first line end outside double quotes.
  std::string line;
  bool quoted = false;
  for (int c = ReadChar(); c != EOF; c = ReadChar()) {
    if (c == '\n' && !quoted) break;
    if (c == '"') quoted = !quoted;
    if (line.size() >= m_maxRowBytes) ThrowRowTooLong();
    line += static_cast<char>(c);
  }
  if (line.compare(0, kVersionPrefixLength, kVersionPrefix) == 0) {
    m_version = line;
  } else {
    m_version = kNoVersion;
    std::rewind(m_file);
  }
  return true;
}

void CCSVResource::Create(const WCHAR* path) {
  const std::string host = StartOver(path);
  if (!host.empty()) m_file = std::fopen(host.c_str(), "wb");
  if (!m_file) ThrowFileError(m_path);
  m_writing = true;
  WriteText(std::string(kVersionLine) + "\n");
}

void CCSVResource::Close() {
  if (!m_file) return;
  FILE* file = m_file;
  m_file = nullptr;
  const bool flushed = std::fclose(file) == 0;
  if (m_writing && !flushed) ThrowFileError(m_path);
}

bool CCSVResource::ReadDataRow(Row& fields) {
  CLogRecord record("CCSVResource::ReadDataRow", true, true, false, this, g_pLogMQ);
  record.AddMsg(u"Entered \n");
  if (!m_file || m_writing) return false;
  const size_t before = fields.size();
  const bool read = ReadAndParseLineFromFile(fields);
  if (!read) fields.resize(before);
  return read;
}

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
      if (++rowBytes > m_maxRowBytes) ThrowRowTooLong();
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
  if (!m_file || !m_writing || fields.empty()) return;
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) line += ',';
    line += EncodeToCsv(fields[i]);
  }
  line += '\n';
  WriteText(line);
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
  const int c = std::getc(m_file);
  if (c != '\r') return c;
  const int next = std::getc(m_file);
  if (next == '\n') return '\n';
  if (next != EOF) std::ungetc(next, m_file);
  return c;
}

void CCSVResource::WriteText(const std::string& text) {
  std::string disk;
  disk.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '\n') disk += '\r';
    disk += c;
  }
  if (std::fwrite(disk.data(), 1, disk.size(), m_file) != disk.size()) ThrowFileError(m_path);
}

void CCSVResource::ThrowRowTooLong() const {
  const std::u16string message =
      KxFormat(u"The CSV file %s holds a row longer than %u bytes.", m_path.c_str(), static_cast<unsigned>(m_maxRowBytes));
  throw CGenException(KxOLE_GENERROR, message.c_str());
}
