#include "runtime/ini/ini_file.h"

#include <string>
#include <string_view>

#include "kx/codepage.h"
#include "kx/files.h"
#include "runtime/ini/ini_line_reader.h"

CIniFile::~CIniFile() = default;

namespace {

// One line of the file as wide text: the 8-bit text is in the ANSI code page (UTF-8 here) and,
// as a C string, ends at a NUL byte.
CBstr WideLine(const std::string& bytes) {
  size_t end = bytes.find('\0');
  std::string_view text(bytes.data(), end == std::string::npos ? bytes.size() : end);
  std::u16string wide = KxFromUtf8(text);
  return CBstr(wide.c_str(), static_cast<int>(wide.size()));
}

class FileCloser {
 public:
  explicit FileCloser(HANDLE file) : file_(file) {}
  ~FileCloser() { CloseHandle(file_); }
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;

 private:
  HANDLE file_;
};

}  // namespace

bool CIniFile::Load(const WCHAR* path) {
  if (path == nullptr) return false;
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  FileCloser closer(file);

  path_ = path;
  currentSection_.Empty();
  KeyMap pending;
  // Keys read so far go under the current name; keys before the first header have none and
  // are dropped. A header met twice keeps only its last block.
  auto storePending = [&] {
    if (!currentSection_.IsEmpty()) sections_[currentSection_] = pending;
    pending.clear();
  };

  CIniLineReader reader(file);
  std::string bytes;
  while (reader.Next(&bytes)) {
    CBstr line = WideLine(bytes);
    int comment = line.Find(u';');
    if (comment >= 0) line = line.Left(comment);

    int open = line.Find(u'[');
    int close = line.ReverseFind(u']');
    if (open >= 0 && close > open) {
      storePending();
      currentSection_ = line.Mid(open + 1, close - open - 1);
    }

    int equals = line.Find(u'=');
    if (equals >= 0) {
      CBstr key = line.Left(equals);
      CBstr value = line.Mid(equals + 1);
      key.Trim();
      value.Trim();
      pending[key] = value;
    }
  }
  storePending();
  return true;
}

CBstr CIniFile::GetValue(const WCHAR* section, const WCHAR* key) const {
  auto s = sections_.find(CBstr(section));
  if (s == sections_.end()) return CBstr();
  auto k = s->second.find(CBstr(key));
  return k == s->second.end() ? CBstr() : k->second;
}

CBstr CIniFile::GetValue(const WCHAR* key) const { return GetValue(currentSection_, key); }

bool CIniFile::HasSection(const WCHAR* name) const { return sections_.count(CBstr(name)) != 0; }

CIniFile::KeyMap& CIniFile::Section(const WCHAR* name) { return sections_[CBstr(name)]; }
