#include "support/settings_browser_proxy.h"

#include <vector>

#include "kx/environment.h"
#include "support/string_methods.h"

namespace {

std::u16string Variable(const char16_t* name) {
  WCHAR buffer[2048] = {};
  const DWORD length = GetEnvironmentVariableW(name, buffer, 2048);
  if (length == 0 || length >= 2048) return {};
  return std::u16string(buffer, length);
}

// "scheme://user:password@host:port/path" -> host and port (defaultPort when none).
void ParseProxy(std::u16string_view value, std::u16string_view defaultPort, std::u16string& host,
                std::u16string& port) {
  value = TrimBlanks(value);
  host.clear();
  port.clear();
  if (value.empty()) return;
  const size_t scheme = value.find(u"://");
  if (scheme != std::u16string_view::npos) value.remove_prefix(scheme + 3);
  const size_t slash = value.find(u'/');
  if (slash != std::u16string_view::npos) value = value.substr(0, slash);
  const size_t at = value.rfind(u'@');
  if (at != std::u16string_view::npos) value.remove_prefix(at + 1);
  size_t colon = std::u16string_view::npos;
  if (!value.empty() && value.front() == u'[') {
    const size_t close = value.find(u']');
    if (close != std::u16string_view::npos && close + 1 < value.size() && value[close + 1] == u':') colon = close + 1;
  } else {
    colon = value.rfind(u':');
  }
  if (colon == std::u16string_view::npos) {
    host.assign(value);
  } else {
    host.assign(value.substr(0, colon));
    port.assign(value.substr(colon + 1));
  }
  if (port.empty()) port.assign(defaultPort);
}

}  // namespace

void GetBrowserProxy(std::u16string_view serverUrl, bool& enabled, std::u16string& host, std::u16string& sslPort,
                     std::u16string& sslHost, std::u16string& port) {
  enabled = false;
  host.clear();
  port.clear();
  sslHost.clear();
  sslPort.clear();
  try {
    ParseProxy(Variable(u"http_proxy"), u"80", host, port);
    ParseProxy(Variable(u"https_proxy"), u"443", sslHost, sslPort);
    if (host.empty() && !sslHost.empty()) {
      host = sslHost;
      port = sslPort;
    }
    if (sslHost.empty() && !host.empty()) {
      sslHost = host;
      sslPort = port;
    }
    enabled = !host.empty();
    const std::u16string exceptions = Variable(u"no_proxy");
    size_t pos = 0;
    while (enabled && pos <= exceptions.size()) {
      size_t comma = exceptions.find(u',', pos);
      if (comma == std::u16string::npos) comma = exceptions.size();
      const std::u16string_view entry = TrimBlanks(std::u16string_view(exceptions).substr(pos, comma - pos));
      if (entry == u"*" || (!entry.empty() && serverUrl.find(entry) != std::u16string_view::npos)) enabled = false;
      pos = comma + 1;
    }
  } catch (...) {
    enabled = false;
    host.clear();
    port.clear();
    sslHost.clear();
    sslPort.clear();
  }
}
