// The base URL of a transport object: every request goes to it followed by
// "/KxAPI_GeneralWebTreatment".
#pragma once

#include <string>
#include <string_view>

// The setting "KxServletURL" of section "WEB" in the maker's ini file when it is not empty;
// otherwise the "Server" item of the initialisation record, cut before the first occurrence of the
// class's legacy DLL path, with the servlet path appended unless it occurs in it (both compared
// with letter case). A record that cannot be read raises EOleSysError.
std::u16string GetServletUrl(std::u16string_view initRecord, std::u16string_view legacyDllPath,
                             std::u16string_view servletPath);
// The address the cookie store is given: the base URL up to and including its first "/znbin"
// (found without regard to case); the whole base URL when it holds none.
std::u16string CookieBaseUrl(std::u16string_view baseUrl);
