// The proxy fall-back used when neither the settings nor a caller chose a proxy. On this
// platform the browser's proxy settings are the standard environment variables: http_proxy
// (host and HTTP port, default "80"), https_proxy (secure host and port, default "443"; also
// taken for both when http_proxy is not set) and no_proxy (a comma list; a server URL holding
// an entry, or any URL for "*", gets no proxy). Any error gives "no proxy".
#pragma once

#include <string>
#include <string_view>

void GetBrowserProxy(std::u16string_view serverUrl, bool& enabled, std::u16string& host, std::u16string& sslPort,
                     std::u16string& sslHost, std::u16string& port);
