// gzip (RFC 1952) bodies for the test server and its tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kxtest {

std::string GzipCompress(std::string_view data);
// The inflated bytes; nullopt for a damaged or truncated stream.
std::optional<std::string> GzipDecompress(std::string_view data);

}  // namespace kxtest
