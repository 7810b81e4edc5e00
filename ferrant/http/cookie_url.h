// The parts of a URL that decide which cookies go with a request: scheme security, host and path.
#pragma once

#include <string>
#include <string_view>

struct TCookieUrl {
  bool valid = false;
  bool secure = false;   // https
  std::u16string host;   // lower case, without port, brackets kept for IPv6 literals
  std::u16string path;   // "/" when the URL names none; without query and fragment
};

// Accepts "http://" and "https://" URLs (scheme in any case) with an optional user part and port;
// anything else gives an invalid result.
TCookieUrl ParseCookieUrl(std::u16string_view url);

// True for an IPv4 dotted quad or a bracketed IPv6 literal: such hosts only ever match exactly.
bool IsIpAddressHost(std::u16string_view host);
