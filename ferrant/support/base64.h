// Base64 (RFC 4648 alphabet, "=" padding) for byte-array values of field records. Encoded texts
// are cut into lines of 76 characters joined by one line feed; the decoder skips exactly those
// line feeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

std::vector<uint8_t> Base64DecodeBytes(std::u16string_view text);
std::u16string Base64EncodeBytes(const uint8_t* bytes, size_t count);
