// Proxy lists as WinHTTP takes them: entries "[scheme=][http://]host[:port]" separated by ';' or
// blanks, and bypass lists of host patterns ('*' wildcards, "<local>" for names without a dot).
#pragma once

#include <string>
#include <string_view>

#include "kx/types.h"

namespace kxnet {

struct ProxySetting {
  DWORD access_type = 0;  // WINHTTP_ACCESS_TYPE_*
  std::u16string list;
  std::u16string bypass;
};

// The proxy URL for libcurl ("http://host:port") for a request to `host`, or empty for a direct
// connection (no proxy configured, none for the scheme, or the host is bypassed).
std::string ChooseProxy(const ProxySetting& setting, std::u16string_view host, bool secure);
bool IsProxyBypassed(std::u16string_view bypass_list, std::u16string_view host);

}  // namespace kxnet
