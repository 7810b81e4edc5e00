/*
 * Cuts an http or https URL into the parts that cookie matching needs, and tells IP address hosts
 * from names. ParseCookieUrl works from the outside in: scheme, authority, user part, port, then
 * path. `valid` is set last, so an early return gives an invalid result even where `secure` is
 * already true.
 */
#include "http/cookie_url.h"

#include "support/case_folding.h"

namespace {

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (LowerCaseUnit(text[i]) != prefix[i]) return false;
  }
  return true;
}

bool IsControl(char16_t c) { return c < 0x20 || c == 0x7F; }

}  // namespace

TCookieUrl ParseCookieUrl(std::u16string_view url) {
  TCookieUrl result;
  std::u16string_view rest;
  if (StartsWithNoCase(url, u"https://")) {
    result.secure = true;
    rest = url.substr(8);
  } else if (StartsWithNoCase(url, u"http://")) {
    rest = url.substr(7);
  } else {
    return result;
  }
  // The authority is cut off first, so an "@" or ":" in the path or query is not taken for a user
  // part or port.
  const size_t authorityEnd = rest.find_first_of(u"/?#");
  std::u16string_view authority = rest.substr(0, authorityEnd);
  std::u16string_view tail = authorityEnd == std::u16string_view::npos ? std::u16string_view() : rest.substr(authorityEnd);
  const size_t at = authority.rfind(u'@');
  if (at != std::u16string_view::npos) authority.remove_prefix(at + 1);
  std::u16string_view host;
  if (!authority.empty() && authority.front() == u'[') {
    const size_t close = authority.find(u']');
    if (close == std::u16string_view::npos) return result;
    host = authority.substr(0, close + 1);
  } else {
    host = authority.substr(0, authority.find(u':'));
  }
  while (!host.empty() && host.back() == u'.') host.remove_suffix(1);
  if (host.empty()) return result;
  for (char16_t c : host) {
    if (IsControl(c) || c == u' ' || c == u'\\') return result;
  }
  result.host.reserve(host.size());
  for (char16_t c : host) result.host.push_back(LowerCaseUnit(c));
  std::u16string_view path = tail.substr(0, tail.find_first_of(u"?#"));
  result.path = path.empty() || path.front() != u'/' ? std::u16string(u"/") : std::u16string(path);
  result.valid = true;
  return result;
}

bool IsIpAddressHost(std::u16string_view host) {
  if (!host.empty() && host.front() == u'[') return true;
  int parts = 0;
  size_t digits = 0;
  for (char16_t c : host) {
    if (c == u'.') {
      if (digits == 0) return false;
      ++parts;
      digits = 0;
    } else if (c >= u'0' && c <= u'9') {
      if (++digits > 3) return false;
    } else {
      return false;
    }
  }
  return digits > 0 && parts == 3;
}
