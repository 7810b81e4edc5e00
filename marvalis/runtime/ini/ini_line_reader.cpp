#include "runtime/ini/ini_line_reader.h"

#include "kx/files.h"

bool CIniLineReader::Fill() {
  if (eof_) return false;
  DWORD read = 0;
  if (!ReadFile(file_, buffer_, sizeof(buffer_), &read, nullptr) || read == 0) {
    eof_ = true;
    return false;
  }
  pos_ = 0;
  end_ = read;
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
    if (pos_ == end_ && !Fill()) break;
    if (!started_) {
      started_ = true;
      static const char kBom[] = "\xEF\xBB\xBF";
      if (end_ - pos_ >= 3 && std::string_view(buffer_ + pos_, 3) == kBom) pos_ += 3;
    }
    any = true;
    size_t start = pos_;
    while (pos_ < end_ && buffer_[pos_] != '\n') ++pos_;
    if (!cut) {
      line->append(buffer_ + start, pos_ - start);
      if (line->size() > kMaxLineBytes) {
        line->resize(kMaxLineBytes);
        TrimPartialUtf8(line);
        cut = true;
      }
    }
    if (pos_ < end_) {  // found the end of the line
      ++pos_;
      break;
    }
  }
  if (!any) return false;
  if (!cut && !line->empty() && line->back() == '\r') line->pop_back();
  return true;
}
