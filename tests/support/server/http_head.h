// Request heads in, response heads out: the text side of the test server's HTTP/1.1.
#pragma once

#include <string>
#include <string_view>

#include "test_server.h"

namespace kxtest {

// Fills method, target, path, query, version and headers from a head (request line and header
// lines, CR LF separated, without the blank line). False with a reason on a malformed head.
bool ParseRequestHead(std::string_view head, HttpRequest& out, std::string& error);

// "OK", "Not Found", ...; "Unknown" for a status without a usual phrase.
std::string_view StatusPhrase(int status);

bool EqualsNoCase(std::string_view a, std::string_view b);
bool ContainsTokenNoCase(std::string_view list, std::string_view token);
std::string_view Trim(std::string_view text);

}  // namespace kxtest
