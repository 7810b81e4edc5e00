#include "support/settings_ini.h"

#include "kx/codepage.h"
#include "kx/files.h"
#include "support/kx_record.h"
#include "support/string_methods.h"

namespace {

constexpr DWORD kMaxIniBytes = 1u << 20;

}  // namespace

bool ReadIniFileText(const std::u16string& path, std::u16string& text) {
  text.clear();
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  std::string bytes;
  char buffer[4096];
  bool ok = true;
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &read, nullptr)) {
      ok = false;
      break;
    }
    if (read == 0) break;
    bytes.append(buffer, read);
    if (bytes.size() > kMaxIniBytes) {
      ok = false;
      break;
    }
  }
  CloseHandle(file);
  if (!ok) return false;
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
  text = KxFromUtf8(bytes);
  return true;
}

bool IniValue(std::u16string_view text, std::u16string_view section, std::u16string_view key, std::u16string& value) {
  value.clear();
  bool inSection = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(u'\n', pos);
    if (end == std::u16string_view::npos) end = text.size();
    const std::u16string_view line = TrimBlanks(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line.front() == u';') continue;
    if (line.front() == u'[') {
      const size_t close = line.find(u']');
      inSection = close != std::u16string_view::npos && SameNameIgnoringCase(TrimBlanks(line.substr(1, close - 1)), section);
      continue;
    }
    if (!inSection) continue;
    const size_t equals = line.find(u'=');
    if (equals == std::u16string_view::npos) continue;
    if (!SameNameIgnoringCase(TrimBlanks(line.substr(0, equals)), key)) continue;
    value.assign(TrimBlanks(line.substr(equals + 1)));
    return true;
  }
  return false;
}
