// WinHttpCrackUrl and WinHttpCreateUrl for http and https URLs.
#include <cstring>
#include <string>
#include <string_view>

#include "kx/codepage.h"
#include "kx/lasterror.h"
#include "kx/winhttp.h"

namespace {

struct UrlParts {
  INTERNET_SCHEME scheme = 0;
  std::u16string_view scheme_text, host, user, password, path, extra;
  bool has_user = false, has_password = false;
  INTERNET_PORT port = 0;
};

// Folds ASCII letters alone, by adding 32 ('H' 72 becomes 'h' 104); other characters must match
// exactly.
bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i] >= u'A' && a[i] <= u'Z' ? a[i] + 32 : a[i];
    char16_t y = b[i] >= u'A' && b[i] <= u'Z' ? b[i] + 32 : b[i];
    if (x != y) return false;
  }
  return true;
}

INTERNET_SCHEME SchemeOf(std::u16string_view text) {
  if (EqualsNoCase(text, u"http")) return INTERNET_SCHEME_HTTP;
  if (EqualsNoCase(text, u"https")) return INTERNET_SCHEME_HTTPS;
  return 0;
}

// Every scheme but https gets the http port, so callers reject unknown schemes first.
INTERNET_PORT DefaultPort(INTERNET_SCHEME scheme) {
  return scheme == INTERNET_SCHEME_HTTPS ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
}

DWORD Split(std::u16string_view url, UrlParts& parts) {
  size_t separator = url.find(u"://");
  if (separator == std::u16string_view::npos) {
    // Without "://" the text before the colon picks the error: "http:x" is an invalid URL, while
    // "ftp:x" and ":x" have an unrecognized scheme.
    size_t colon = url.find(u':');
    if (colon == std::u16string_view::npos || colon == 0) return ERROR_WINHTTP_UNRECOGNIZED_SCHEME;
    return SchemeOf(url.substr(0, colon)) ? ERROR_WINHTTP_INVALID_URL : ERROR_WINHTTP_UNRECOGNIZED_SCHEME;
  }
  parts.scheme_text = url.substr(0, separator);
  parts.scheme = SchemeOf(parts.scheme_text);
  if (!parts.scheme) return ERROR_WINHTTP_UNRECOGNIZED_SCHEME;
  std::u16string_view rest = url.substr(separator + 3);
  // The authority is cut off first, so an '@' or ':' in the path or query is not taken for user
  // info or a port.
  size_t authority_end = rest.find_first_of(u"/?#");
  std::u16string_view authority = rest.substr(0, authority_end);
  std::u16string_view tail = authority_end == std::u16string_view::npos ? std::u16string_view() : rest.substr(authority_end);
  // The last '@' ends the user info, so "a@b@host" has the host "host".
  size_t at = authority.rfind(u'@');
  if (at != std::u16string_view::npos) {
    std::u16string_view userinfo = authority.substr(0, at);
    authority = authority.substr(at + 1);
    // The first colon splits the user info: "u:p:q" gives the password "p:q". With no colon,
    // substr up to npos takes it all as the user name.
    size_t colon = userinfo.find(u':');
    parts.has_user = true;
    parts.user = userinfo.substr(0, colon);
    if (colon != std::u16string_view::npos) {
      parts.has_password = true;
      parts.password = userinfo.substr(colon + 1);
    }
  }
  std::u16string_view port_text;
  if (!authority.empty() && authority.front() == u'[') {
    // Colons inside the brackets belong to the address, so the port is looked for after ']'. The
    // host keeps its brackets: "[::1]:80" gives "[::1]" and 80.
    size_t close = authority.find(u']');
    if (close == std::u16string_view::npos) return ERROR_WINHTTP_INVALID_URL;
    parts.host = authority.substr(0, close + 1);
    std::u16string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != u':') return ERROR_WINHTTP_INVALID_URL;
      port_text = after.substr(1);
      if (port_text.empty()) return ERROR_WINHTTP_INVALID_URL;
    }
  } else {
    size_t colon = authority.rfind(u':');
    parts.host = authority.substr(0, colon);
    if (colon != std::u16string_view::npos) {
      port_text = authority.substr(colon + 1);
      if (port_text.empty()) return ERROR_WINHTTP_INVALID_URL;
    }
  }
  if (parts.host.empty()) return ERROR_WINHTTP_INVALID_URL;
  for (char16_t c : parts.host)
    if (c <= 0x20 || c == u'\\') return ERROR_WINHTTP_INVALID_URL;
  parts.port = DefaultPort(parts.scheme);
  if (!port_text.empty()) {
    unsigned long value = 0;
    // Five digits at most keep the value at or below 99999, so it cannot overflow; 65536 and 0 are
    // turned down after the loop.
    if (port_text.size() > 5) return ERROR_WINHTTP_INVALID_URL;
    for (char16_t c : port_text) {
      if (c < u'0' || c > u'9') return ERROR_WINHTTP_INVALID_URL;
      value = value * 10 + (c - u'0');
    }
    if (value == 0 || value > 65535) return ERROR_WINHTTP_INVALID_URL;
    parts.port = static_cast<INTERNET_PORT>(value);
  }
  size_t extra = tail.find_first_of(u"?#");
  parts.path = tail.substr(0, extra);
  parts.extra = extra == std::u16string_view::npos ? tail.substr(tail.size()) : tail.substr(extra);
  return 0;
}

// Gathers bytes first and converts them from UTF-8 at the end, since one character may span
// several escapes: "%C3%A9" is the bytes C3 A9, one "é". A '%' without two hex digits after it, as
// in "%4" or "%zz", stays as it is.
std::u16string Decode(std::u16string_view text) {
  std::string bytes;
  bool changed = false;
  for (size_t i = 0; i < text.size(); ++i) {
    auto hex = [](char16_t c) -> int {
      if (c >= u'0' && c <= u'9') return c - u'0';
      if (c >= u'a' && c <= u'f') return c - u'a' + 10;
      if (c >= u'A' && c <= u'F') return c - u'A' + 10;
      return -1;
    };
    if (text[i] == u'%' && i + 2 < text.size() + 0 && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
      i += 2;
      changed = true;
    } else {
      bytes += KxToUtf8(text.substr(i, 1));
    }
  }
  return changed ? KxFromUtf8(bytes) : std::u16string(text);
}

// One part into the caller's structure; false when its buffer is too small (the size needed,
// terminator included, is then left in the length).
bool Deliver(std::u16string_view part, bool present, bool decode, LPWSTR& pointer, DWORD& length) {
  // A length of 0 on entry means the caller does not want this part; its pointer is left alone.
  if (length == 0) return true;
  // With no buffer but a non-zero length the caller gets a pointer into its own URL. That text is
  // not null-terminated at the part's end, so the length must be used.
  if (!pointer) {
    pointer = present ? const_cast<LPWSTR>(part.data()) : nullptr;
    length = static_cast<DWORD>(part.size());
    return true;
  }
  std::u16string text = decode ? Decode(part) : std::u16string(part);
  // The length counts the terminator on the way in but not on success: "/path" needs 6 and reports
  // 5.
  if (text.size() + 1 > length) {
    length = static_cast<DWORD>(text.size() + 1);
    return false;
  }
  std::memcpy(pointer, text.c_str(), (text.size() + 1) * sizeof(char16_t));
  length = static_cast<DWORD>(text.size());
  return true;
}

// A length of 0 with a pointer means null-terminated text; any other length is taken as the exact
// count of characters.
std::u16string PartOf(LPWSTR text, DWORD length) {
  if (!text) return {};
  if (length == 0) return text;
  return std::u16string(text, length);
}

// Escapes the UTF-8 bytes up to 0x20 and from 0x7F on: a space becomes "%20" and "é" becomes
// "%C3%A9". '%' passes through, so text that is already escaped is not escaped twice.
std::u16string Escape(std::u16string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::u16string escaped;
  for (char byte : KxToUtf8(text)) {
    unsigned char u = static_cast<unsigned char>(byte);
    if (u <= 0x20 || u >= 0x7F) {
      escaped += u'%';
      escaped += static_cast<char16_t>(kHex[u >> 4]);
      escaped += static_cast<char16_t>(kHex[u & 15]);
    } else {
      escaped += static_cast<char16_t>(u);
    }
  }
  return escaped;
}

}  // namespace

// Splits the URL, checks the flags against what was found, and then fills the structure; an error
// before the first Deliver leaves the caller's structure untouched. A url_length of 0 means the
// URL is null-terminated.
BOOL WinHttpCrackUrl(LPCWSTR url, DWORD url_length, DWORD flags, LPURL_COMPONENTS components) {
  if (!url || !components || components->dwStructSize != sizeof(URL_COMPONENTS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string_view text = url_length ? std::u16string_view(url, url_length) : std::u16string_view(url);
  UrlParts parts;
  if (DWORD error = Split(text, parts)) {
    SetLastError(error);
    return FALSE;
  }
  // Either flag turns decoding on here; scheme and host are delivered undecoded in any case.
  bool decode = (flags & (ICU_ESCAPE | ICU_DECODE)) != 0;
  if ((flags & ICU_REJECT_USERPWD) && parts.has_user) {
    SetLastError(ERROR_WINHTTP_INVALID_URL);
    return FALSE;
  }
  URL_COMPONENTS& c = *components;
  // Decoding needs the caller's buffers: a part handed back as a pointer into the URL cannot be.
  if (decode && ((!c.lpszUrlPath && c.dwUrlPathLength) || (!c.lpszExtraInfo && c.dwExtraInfoLength) ||
                 (!c.lpszUserName && c.dwUserNameLength) || (!c.lpszPassword && c.dwPasswordLength))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  bool fits = true;
  // &= is used instead of && so that every part is delivered even after one did not fit: a single
  // call then reports the size needed for each short buffer.
  fits &= Deliver(parts.scheme_text, true, false, c.lpszScheme, c.dwSchemeLength);
  fits &= Deliver(parts.host, true, false, c.lpszHostName, c.dwHostNameLength);
  fits &= Deliver(parts.user, parts.has_user, decode, c.lpszUserName, c.dwUserNameLength);
  fits &= Deliver(parts.password, parts.has_password, decode, c.lpszPassword, c.dwPasswordLength);
  fits &= Deliver(parts.path, true, decode, c.lpszUrlPath, c.dwUrlPathLength);
  fits &= Deliver(parts.extra, true, decode, c.lpszExtraInfo, c.dwExtraInfoLength);
  c.nScheme = parts.scheme;
  c.nPort = parts.port;
  SetLastError(fits ? ERROR_SUCCESS : ERROR_INSUFFICIENT_BUFFER);
  return fits ? TRUE : FALSE;
}

// Joins the parts into one string first and copies it out when the whole of it fits, so a short
// buffer is never partly written.
BOOL WinHttpCreateUrl(LPURL_COMPONENTS components, DWORD flags, LPWSTR url, LPDWORD url_length) {
  if (!components || !url_length || components->dwStructSize != sizeof(URL_COMPONENTS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const URL_COMPONENTS& c = *components;
  std::u16string scheme_text = PartOf(c.lpszScheme, c.dwSchemeLength);
  // Scheme text wins over nScheme, which counts when there is no text.
  INTERNET_SCHEME scheme = scheme_text.empty() ? c.nScheme : SchemeOf(scheme_text);
  if (scheme != INTERNET_SCHEME_HTTP && scheme != INTERNET_SCHEME_HTTPS) {
    SetLastError(ERROR_WINHTTP_UNRECOGNIZED_SCHEME);
    return FALSE;
  }
  std::u16string host = PartOf(c.lpszHostName, c.dwHostNameLength);
  if (host.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string result = scheme == INTERNET_SCHEME_HTTPS ? u"https://" : u"http://";
  std::u16string user = PartOf(c.lpszUserName, c.dwUserNameLength);
  std::u16string password = PartOf(c.lpszPassword, c.dwPasswordLength);
  if (!user.empty()) {
    result += user;
    if (!password.empty()) result += u":" + password;
    result += u"@";
  }
  result += host;
  // The port is left out when it is the default marker or the scheme's own: 443 disappears from an
  // https URL, 8443 is written as ":8443".
  if (c.nPort != INTERNET_DEFAULT_PORT && c.nPort != DefaultPort(scheme)) {
    result += u':';
    result += KxFromUtf8(std::to_string(c.nPort));
  }
  std::u16string path = PartOf(c.lpszUrlPath, c.dwUrlPathLength);
  std::u16string extra = PartOf(c.lpszExtraInfo, c.dwExtraInfoLength);
  // Just these two parts are escaped; the host and user info go in as given.
  if (flags & ICU_ESCAPE) {
    path = Escape(path);
    extra = Escape(extra);
  }
  result += path + extra;
  DWORD needed = static_cast<DWORD>(result.size() + 1);
  if (!url || *url_length < needed) {
    *url_length = needed;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(url, result.c_str(), needed * sizeof(char16_t));
  *url_length = needed - 1;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
