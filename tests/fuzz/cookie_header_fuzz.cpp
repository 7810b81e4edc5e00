// Fuzz target: response header lines and cookie texts as servers and callers could send them.
// Whatever arrives, the parsers do not crash, the cookie text a request would carry has token
// names and no control character (a TAB only inside a value), and nothing set for one host is
// sent to an unrelated one.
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
  // "name=value; name=value": every name a token, no control character but a TAB in a value.
  const std::u16string sent = jar.CookieText(sender);
  bool inName = true;
  for (size_t i = 0; i < sent.size(); ++i) {
    const char16_t c = sent[i];
    if ((c < 0x20 && c != u'\t') || c == 0x7F) std::abort();
    if (c == u';') {
      inName = true;
      if (i + 1 < sent.size() && sent[i + 1] == u' ') ++i;
    } else if (inName && c == u'=') {
      inName = false;
    } else if (inName && (c <= 0x20 || c >= 0x7F || std::u16string_view(u"()<>@,:\\\"/[]?{}").find(c) != std::u16string_view::npos)) {
      std::abort();
    }
  }
  if (!jar.CookieText(ParseCookieUrl(u"https://unrelated.test/")).empty()) std::abort();
  return 0;
}
