// Base64 (RFC 4648 alphabet, "=" padding) for byte-array values of field records. Encoded texts
// are cut into lines of 76 characters joined by one line feed; the decoder skips exactly those
// line feeds. The coding itself is the platform's (kx/base64.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct tagVARIANT;
typedef tagVARIANT VARIANT;

std::vector<uint8_t> Base64DecodeBytes(std::u16string_view text);
std::u16string Base64EncodeBytes(const uint8_t* bytes, size_t count);

// Decodes text into out as a one-dimensional byte array (VT_ARRAY | VT_UI1, lower bound 0); out is
// cleared first. Raises ETransportError on a text that is not Base64.
void Base64Decode(std::u16string_view text, VARIANT* out);
// The Base64 text of a byte array (VT_ARRAY | VT_UI1, also by reference); raises ETransportError
// for a value of any other type.
void Base64Encode(const VARIANT& value, std::u16string& out);
