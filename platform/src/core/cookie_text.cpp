#include "kx/cookie_text.h"

namespace {

bool IsBlank(char16_t c) { return c == u' ' || (c >= 9 && c <= 13); }

// A cookie name is an HTTP token: visible ASCII characters other than the separators. A name
// with a TAB, another control character or a separator would turn into a different cookie (or
// a broken Cookie header) on the way back to the server.
bool IsTokenCharacter(char16_t c) {
  if (c <= 0x20 || c >= 0x7F) return false;
  return std::u16string_view(u"()<>@,;:\\\"/[]?={}").find(c) == std::u16string_view::npos;
}

bool IsCookieName(std::u16string_view name) {
  if (name.empty()) return false;
  for (char16_t c : name)
    if (!IsTokenCharacter(c)) return false;
  return true;
}

}  // namespace

std::u16string_view KxTrimCookieBlanks(std::u16string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::vector<std::u16string_view> KxCookiePieces(std::u16string_view text) {
  std::vector<std::u16string_view> pieces;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(u';', start);
    if (end == std::u16string_view::npos) end = text.size();
    const std::u16string_view piece = KxTrimCookieBlanks(text.substr(start, end - start));
    if (!piece.empty()) pieces.push_back(piece);
    start = end + 1;
  }
  return pieces;
}

// Values are read leniently, as browsers do: anything but a control character, where a TAB
// inside a value is still allowed.
bool KxCookieTextHasControlCharacter(std::u16string_view text) {
  for (char16_t c : text) {
    if ((c < 0x20 && c != u'\t') || c == 0x7F) return true;
  }
  return false;
}

bool KxParseCookiePair(std::u16string_view piece, std::u16string& name, std::u16string& value) {
  const size_t equals = piece.find(u'=');
  if (equals == std::u16string_view::npos) return false;
  const std::u16string_view pairName = KxTrimCookieBlanks(piece.substr(0, equals));
  const std::u16string_view pairValue = KxTrimCookieBlanks(piece.substr(equals + 1));
  if (pairName.empty() || pairName.size() + pairValue.size() + 1 > kKxMaxCookiePairLength) return false;
  if (!IsCookieName(pairName) || KxCookieTextHasControlCharacter(pairValue)) return false;
  name.assign(pairName);
  value.assign(pairValue);
  return true;
}

bool KxCookieTextDropsAPiece(std::u16string_view text) {
  std::u16string name, value;
  for (std::u16string_view piece : KxCookiePieces(text)) {
    if (!KxParseCookiePair(piece, name, value)) return true;
  }
  return false;
}
