// Fuzz target: response header lines and cookie texts as servers and callers could send them.
// Whatever arrives, the parsers do not crash, the cookie text a request would carry holds no
// control character, and nothing set for one host is sent to an unrelated one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "http/cookie_jar.h"
#include "http/cookie_parse.h"
#include "kx/codepage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string text = KxFromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  std::vector<std::u16string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  TCookieJar jar;
  const TCookieUrl sender = ParseCookieUrl(u"https://alm.example.com/qcbin/rest");
  for (const std::u16string& value : ParseSetCookieHeaders(lines)) {
    TSetCookie cookie;
    if (ParseSetCookie(value, cookie)) jar.SetFromResponse(sender, cookie);
  }
  for (const TCookiePair& pair : CookiePairsOfText(text)) jar.SetPair(sender, pair);
  (void)ParseCookieDate(text);
  (void)CookieTextForLog(text);
  for (char16_t c : jar.CookieText(sender)) {
    if (c < 0x20 || c == 0x7F) std::abort();
  }
  if (!jar.CookieText(ParseCookieUrl(u"https://unrelated.test/")).empty()) std::abort();
  return 0;
}
