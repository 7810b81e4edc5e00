// Feeds arbitrary bytes, taken as UTF-8 text, to the lookup of the transport's ini settings. A
// lookup must never crash or hang, and what it finds must be a value the text holds: one line's
// text, without blanks at either end, found alike whatever the case of the names asked for.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "kx/codepage.h"
#include "support/settings_ini.h"
#include "support/string_methods.h"

namespace {

constexpr size_t kMaxNamesFromText = 8;

std::u16string_view Trimmed(std::u16string_view text) {
  while (!text.empty() && IsBlankChar(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlankChar(text.back())) text.remove_suffix(1);
  return text;
}

// Swaps the case of ASCII letters, which name lookups must not notice.
std::u16string SwapAsciiCase(std::u16string_view text) {
  std::u16string swapped(text);
  for (char16_t& c : swapped) {
    if (c >= u'a' && c <= u'z')
      c = static_cast<char16_t>(c - u'a' + u'A');
    else if (c >= u'A' && c <= u'Z')
      c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return swapped;
}

void Probe(std::u16string_view text, std::u16string_view section, std::u16string_view key) {
  std::u16string value;
  const bool found = IniValue(text, section, key, value);
  if (!found) {
    if (!value.empty()) std::abort();
  } else {
    if (value.find(u'\n') != std::u16string::npos) std::abort();
    if (!value.empty() && (IsBlankChar(value.front()) || IsBlankChar(value.back()))) std::abort();
    if (text.find(value) == std::u16string_view::npos) std::abort();
  }
  std::u16string again;
  if (IniValue(text, SwapAsciiCase(section), SwapAsciiCase(key), again) != found || again != value) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string text = KxFromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  std::vector<std::u16string> sections = {u"WEB", u""};
  std::vector<std::u16string> keys = {u"KxServletURL", u""};
  // Names that occur in the text reach the interesting paths far more often than fixed ones.
  size_t pos = 0;
  while (pos < text.size() && (sections.size() < kMaxNamesFromText || keys.size() < kMaxNamesFromText)) {
    size_t end = text.find(u'\n', pos);
    if (end == std::u16string::npos) end = text.size();
    const std::u16string_view line = Trimmed(std::u16string_view(text).substr(pos, end - pos));
    pos = end + 1;
    if (!line.empty() && line.front() == u'[') {
      const size_t close = line.find(u']');
      if (close != std::u16string_view::npos && sections.size() < kMaxNamesFromText)
        sections.emplace_back(Trimmed(line.substr(1, close - 1)));
    } else if (const size_t equals = line.find(u'='); equals != std::u16string_view::npos) {
      if (keys.size() < kMaxNamesFromText) keys.emplace_back(Trimmed(line.substr(0, equals)));
    }
  }
  for (const std::u16string& section : sections) {
    for (const std::u16string& key : keys) Probe(text, section, key);
  }
  return 0;
}
