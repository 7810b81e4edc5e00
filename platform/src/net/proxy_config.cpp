// The current user's proxy settings, which on this platform are the proxy variables of the
// emulated environment.
#include <cstring>
#include <string>

#include "kx/environment.h"
#include "kx/lasterror.h"
#include "kx/net/global_memory.h"
#include "kx/winhttp.h"

namespace {

std::u16string Variable(const char16_t* name) {
  char16_t buffer[2048];
  DWORD length = GetEnvironmentVariableW(name, buffer, 2048);
  // A value too long for the buffer counts as unset instead of being cut short.
  if (length == 0 || length >= 2048) return {};
  return std::u16string(buffer, length);
}

// "http://host:port/" -> "host:port"
std::u16string HostAndPort(std::u16string value) {
  size_t scheme = value.find(u"://");
  if (scheme != std::u16string::npos) value.erase(0, scheme + 3);
  size_t slash = value.find(u'/');
  if (slash != std::u16string::npos) value.erase(slash);
  size_t at = value.rfind(u'@');  // credentials in the variable are not a proxy name
  if (at != std::u16string::npos) value.erase(0, at + 1);
  return value;
}

// The caller owns the block and frees it with GlobalFree. An empty text becomes null, and the size
// counts the terminator.
LPWSTR Copy(const std::u16string& text) {
  if (text.empty()) return nullptr;
  auto* copy = static_cast<LPWSTR>(GlobalAlloc(GPTR, (text.size() + 1) * sizeof(char16_t)));
  if (copy) std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(char16_t));
  return copy;
}

}  // namespace

BOOL WinHttpGetIEProxyConfigForCurrentUser(WINHTTP_CURRENT_USER_IE_PROXY_CONFIG* config) {
  if (!config) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string http = HostAndPort(Variable(u"http_proxy"));
  std::u16string https = HostAndPort(Variable(u"https_proxy"));
  std::u16string bypass = Variable(u"no_proxy");
  if (http.empty() && https.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  std::u16string list;
  // One plain entry serves both schemes, also when just one variable is set. Two different values
  // become a list such as "http=a:80;https=b:81".
  if (http.empty() || https.empty() || http == https) {
    list = http.empty() ? https : http;
  } else {
    list = u"http=" + http + u";https=" + https;
  }
  for (char16_t& c : bypass)
    if (c == u',') c = u';';
  config->fAutoDetect = FALSE;
  config->lpszAutoConfigUrl = nullptr;
  config->lpszProxy = Copy(list);
  config->lpszProxyBypass = Copy(bypass);
  // The list is not empty here, so null means that the allocation failed. The bypass copy is
  // released so that a failed call leaves the caller nothing to free.
  if (!config->lpszProxy) {
    GlobalFree(config->lpszProxyBypass);
    config->lpszProxyBypass = nullptr;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
