#include "runtime/ini/ini_line_reader.h"

#include "kx/files.h"

bool CIniLineReader::Fill() {
  if (m_eof) return false;
  DWORD read = 0;
  if (!ReadFile(m_file, m_buffer, sizeof(m_buffer), &read, nullptr) || read == 0) {
    m_eof = true;
    return false;
  }
  m_pos = 0;
  m_end = read;
  return true;
}

namespace {

// Drops a trailing part of a cut line that is an incomplete UTF-8 sequence, so that a cut never
// leaves half a character behind.
void TrimPartialUtf8(std::string* line) {
  size_t n = line->size();
  size_t lead = n;
  while (lead > 0 && n - lead < 4 && ((*line)[lead - 1] & 0xC0) == 0x80) --lead;
  if (lead == 0) return;
  unsigned char first = static_cast<unsigned char>((*line)[lead - 1]);
  size_t need = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
  if (need > 1 && n - (lead - 1) < need) line->resize(lead - 1);
}

}  // namespace

bool CIniLineReader::Next(std::string* line) {
  line->clear();
  bool any = false;
  bool cut = false;
  for (;;) {
    if (m_pos == m_end && !Fill()) break;
    if (!m_started) {
      m_started = true;
      static const char kBom[] = "\xEF\xBB\xBF";
      if (m_end - m_pos >= 3 && std::string_view(m_buffer + m_pos, 3) == kBom) m_pos += 3;
    }
    any = true;
    size_t start = m_pos;
    while (m_pos < m_end && m_buffer[m_pos] != '\n') ++m_pos;
    if (!cut) {
      line->append(m_buffer + start, m_pos - start);
      if (line->size() > kMaxLineBytes) {
        line->resize(kMaxLineBytes);
        TrimPartialUtf8(line);
        cut = true;
      }
    }
    if (m_pos < m_end) {  // found the end of the line
      ++m_pos;
      break;
    }
  }
  if (!any) return false;
  if (!cut && !line->empty() && line->back() == '\r') line->pop_back();
  return true;
}
